// Forms: window objects that exist before they are loaded, with Load, Show and Unload.
//
// A form object is created once (see form<T>()) and reused; its window and controls exist only
// while it is loaded. Show() on an unloaded form builds the window, runs Form_Load inside the call
// and shows the window when the handler returns. Form_Load may Show and Unload its own form, and
// may pump events (tk::DoEvents), inside which any other handler can run nested, Show and Unload
// of this same form included. Unload() raises Form_Unload, removes the window at once and leaves
// the control objects detached, so that code still running in a handler of the unloaded window
// reads defaults and its writes go nowhere.
#pragma once

#include "toolkit/core/Codes.h"
#include "toolkit/core/Colors.h"
#include "toolkit/core/Units.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <memory>
#include <typeindex>
#include <vector>

namespace tk {

class Control;
class FormWindow;

class Form {
public:
    Form();
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Loads the form if needed (running Form_Load inside the call) and shows it; on a loaded form
    // it only shows it and brings it to the front. Fails when the form it loaded was unloaded
    // before its Load handler returned.
    void Show();
    // Raises Form_Unload and removes the window at once; does nothing on an unloaded form.
    void Unload();
    bool IsLoaded() const { return m_window != nullptr; }

    // Window properties; those set in Build() apply when the window is first shown.
    void setCaption(const QString& caption);
    QString Caption() const { return m_caption; }
    void setClientSize(int widthTwips, int heightTwips);
    // StartUpPosition::Manual (the client area's top-left corner at left/top twips) or CenterScreen.
    void setStartUpPosition(int position, int leftTwips = 0, int topTwips = 0);
    void setBorderStyle(int style) { m_borderStyle = style; } // BorderStyle::
    void setMinButton(bool on) { m_minButton = on; }
    void setMaxButton(bool on) { m_maxButton = on; }
    void setShowInTaskbar(bool on) { m_showInTaskbar = on; }
    void setBackColor(OleColor color);
    void setIcon(const QIcon& icon) { m_icon = icon; }

    // WindowState:: (Maximized: the whole screen, with or without a window manager).
    void setWindowState(int state);
    int WindowState() const;

    void setScaleMode(int mode) { m_scaleMode = static_cast<ScaleModeKind>(mode); }
    int ScaleMode() const { return static_cast<int>(m_scaleMode); }
    float ScaleLeft() const { return 0.0f; }
    float ScaleTop() const { return 0.0f; }
    float ScaleWidth() const
    {
        if (m_scaleMode == ScaleModeKind::Pixels && !m_deviceSize.isEmpty())
            return static_cast<float>(m_deviceSize.width()); // asked thousands of times in a row
        return scaleWidth();
    }
    float ScaleHeight() const
    {
        if (m_scaleMode == ScaleModeKind::Pixels && !m_deviceSize.isEmpty())
            return static_cast<float>(m_deviceSize.height());
        return scaleHeight();
    }

    // The native window handle (creating the native window if need be); 0 while unloaded.
    WId hwnd();
    // The window while loaded, else null.
    QWidget* window() const;

    // Scale units of this form to Qt's logical pixels and back: twips are 15 to a logical pixel,
    // and pixels (ScaleMode::Pixels) are device pixels of the screen, so a scaled screen makes them
    // smaller than logical ones.
    int toPixels(double units) const { return scale().toLogical(units); }
    double fromPixels(int pixels) const { return scale().fromLogical(pixels); }
    // Scale units to device pixels and back. In pixels they need no ratio, which motion loops
    // would otherwise ask for at every call.
    double toDevicePixels(double units) const { return inPixels() ? units : scale().toDevice(units); }
    double fromDevicePixels(double pixels) const { return inPixels() ? pixels : scale().fromDevice(pixels); }
    // The form's scale units at the ratio of the screen the window is on now.
    Scale scale() const { return Scale(m_scaleMode, devicePixelRatio()); }
    // Device pixels per logical pixel on the screen the window is (or would be) on.
    double devicePixelRatio() const;
    // The client area in device pixels, as the window system has it.
    QSize deviceClientSize() const;

protected:
    // Creates the controls of a freshly built window: positions, captions, fonts, handlers.
    virtual void Build() = 0;
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    virtual void Form_Resize() {}

private:
    friend class Control;
    friend class FormWindow;

    bool inPixels() const { return m_scaleMode == ScaleModeKind::Pixels; }
    float scaleWidth() const;
    float scaleHeight() const;
    void createWindow();
    void removeWindow();
    void applyWindowFlags();
    void placeWindow();
    void showWindow();
    void registerControl(Control* control);
    void unregisterControl(Control* control);
    void applyTabOrder();

    std::vector<Control*> m_controls;
    FormWindow* m_window = nullptr;
    std::uint64_t m_loadGeneration = 0;
    bool m_placed = false;
    mutable QSize m_deviceSize; // cached until the window's size may have changed

    QString m_caption;
    int m_clientWidthTwips = 4800;
    int m_clientHeightTwips = 3600;
    int m_startUpPosition = StartUpPosition::CenterScreen;
    int m_leftTwips = 0;
    int m_topTwips = 0;
    int m_borderStyle = BorderStyle::Sizable;
    bool m_minButton = true;
    bool m_maxButton = true;
    bool m_showInTaskbar = true;
    bool m_hasBackColor = false;
    OleColor m_backColor = SystemColor::ButtonFace;
    QIcon m_icon;
    int m_windowState = WindowState::Normal;
    ScaleModeKind m_scaleMode = ScaleModeKind::Twips;
};

// The window widget of a loaded form.
class FormWindow : public QWidget {
public:
    explicit FormWindow(Form& form);
    Form& form() const { return m_form; }
    void detach() { m_attached = false; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Form& m_form;
    bool m_attached = true;
};

namespace detail {
// True while the program's event loop runs; unloading the last form then ends it.
bool& programRunning();
Form* findForm(std::type_index type);
void storeForm(std::type_index type, std::unique_ptr<Form> form);
} // namespace detail

// The single object of form class T, created on first reference and reused afterwards.
template <class T>
T& form()
{
    if (Form* f = detail::findForm(typeid(T)))
        return static_cast<T&>(*f);
    auto created = std::make_unique<T>();
    T& ref = *created;
    detail::storeForm(typeid(T), std::move(created));
    return ref;
}

// Number of loaded forms; the program ends when it drops to zero.
int loadedFormCount();

namespace testing {
// Destroys every form object and its window, without Unload handlers, so that a test starts
// from fresh objects.
void resetForms();
} // namespace testing

} // namespace tk
