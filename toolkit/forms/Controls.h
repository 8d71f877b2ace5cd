// Controls of a form: the common base and the simple kinds (label, button, frame, line, image).
//
// What a control shows, and readbacks. A picture box keeps its last readback of the screen while
// the display epoch (platform/Display.h) stays the same. What Qt draws reaches the screen only when
// it paints, and every event the application handles (a paint, a move, a resize, a show or a hide)
// advances the epoch, as does every pump (DoEvents). So a setter that changes a widget does nothing
// of its own for readbacks: it sets the widget's property and Qt repaints. Only a change that
// reaches the screen without a Qt event calls touchDisplay() where it is made: a native window of
// our own moved, shown or given a new face (PictureMotion.cpp), and a window the window system is
// asked to show, hide or minimize (Form.cpp), whose effect on the screen comes before any event of
// ours. DisplayChange_test holds every setter to this.
#pragma once

#include "toolkit/core/Codes.h"
#include "toolkit/forms/Form.h"
#include "toolkit/runtime/Fonts.h"

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QGroupBox;

namespace tk {

// Where a control is placed and how large it is, in twips of its container.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

class Control {
public:
    Control(Form& form, const char* name);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Form& Parent() const { return m_form; }
    const char* name() const { return m_name; }
    QWidget* widget() const { return m_widget; }
    bool isAttached() const { return m_widget != nullptr; }

    bool Visible() const { return m_visible; }
    virtual void setVisible(bool visible);
    void setTabIndex(int index) { m_tabIndex = index; }
    int TabIndex() const { return m_tabIndex; }
    // False keeps the control out of the tab order and from the window's first focus; a click
    // still gives it the focus.
    void setTabStop(bool on);
    bool TabStop() const { return m_tabStop; }
    // For a control that shows a picture: assistive technology reads it as an image of this
    // name. Set after create().
    void setPictureName(const QString& name);

    // Position and size in the container's scale units.
    virtual void Move(double left, double top);
    virtual void Move(double left, double top, double width, double height);
    virtual double Left() const;
    virtual double Top() const;

protected:
    // Binds the control to the widget made for it in a freshly built window. `container` is the
    // form's window or a frame; `rect` is in twips of that container.
    void attach(QWidget* widget, const Rect& rect);
    // Puts `widget`, a new child of the same container, in the place of the attached one, which
    // goes: its geometry, font, visibility, place in the stacking and the tab order, the focus
    // and a label naming it all pass to the new widget.
    void replaceWidget(QWidget* widget);
    // The form is unloading: the widget goes with the window.
    virtual void detach();
    // The form's window has just been shown: mapped, not yet painted (that waits for the event
    // loop). What a control put off until its window is shown is done here.
    virtual void windowShown() {}
    // The scale the control's position is given in (the form's, or twips inside a frame).
    int toPixels(double units) const;
    double fromPixels(int pixels) const;
    void setInsideFrame(bool inside) { m_insideFrame = inside; }
    bool isInsideFrame() const { return m_insideFrame; }
    // Records the Visible property for a control that shows itself its own way.
    void setVisibleFlag(bool visible) { m_visible = visible; }

private:
    friend class Form;

    Form& m_form;
    const char* m_name;
    QPointer<QWidget> m_widget;
    bool m_visible = true;
    bool m_insideFrame = false;
    int m_tabIndex = -1;
    bool m_tabStop = true;
};

class Frame;

// Container for a new control: the form's window, or a frame on it.
QWidget* containerOf(Form& form, Frame* frame);

class Label : public Control {
public:
    using Control::Control;
    void create(const Rect& rect, Frame* frame = nullptr);

    void setCaption(const QString& caption);
    QString Caption() const { return m_caption; }
    void setAlignment(int alignment);            // Alignment::
    void setBackStyle(int style);                // BackStyle::
    void setForeColor(OleColor color);
    void setBackColor(OleColor color);
    void setFont(const FontChoice& font);
    void setAutoSize(bool on);
    void setWordWrap(bool on);
    void setBorderStyle(int style);              // BorderStyle::None or FixedSingle (a line)
    // Makes this label the label of `control` for assistive technology: the caption becomes the
    // control's accessible name (where it has none of its own), and each is reported as related
    // to the other. Both must be created; the link goes with the window.
    void setBuddy(Control& control);

private:
    void restyle();
    void fit();

    QString m_caption;
    int m_alignment = Alignment::LeftJustify;
    int m_backStyle = BackStyle::Opaque;
    OleColor m_foreColor = SystemColor::ButtonText;
    OleColor m_backColor = SystemColor::ButtonFace;
    bool m_autoSize = false;
    bool m_wordWrap = false;
    int m_borderStyle = BorderStyle::None;
};

class CommandButton : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);

    void setCaption(const QString& caption);
    QString Caption() const { return m_caption; }
    void setStyle(int style) { m_style = style; restyle(); } // ButtonStyle::
    void setBackColor(OleColor color) { m_backColor = color; restyle(); }
    void setFont(const FontChoice& font);
    // The Click handler; the toolkit runs it like every handler (see invokeHandler).
    void onClick(std::function<void()> handler) { m_click = std::move(handler); }
    // Presses the button as a user would (the widget must be attached).
    void click();
    // Enter anywhere in the window presses the default button, unless the focus is on another
    // button, which Enter then presses; Escape presses the cancel button. Set after create().
    void setDefault(bool on);
    bool Default() const { return m_default; }
    void setCancel(bool on);
    bool Cancel() const { return m_cancel; }

private:
    void restyle();
    void listenToWindowKeys();

    QString m_caption;
    bool m_default = false;
    bool m_cancel = false;
    QPointer<QObject> m_windowKeys;
    int m_style = ButtonStyle::Standard;
    OleColor m_backColor = SystemColor::ButtonFace;
    std::function<void()> m_click;
};

class Frame : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);

    void setCaption(const QString& caption);
    void setBackColor(OleColor color) { m_backColor = color; restyle(); }
    void setForeColor(OleColor color) { m_foreColor = color; restyle(); }

private:
    void restyle();

    QString m_caption;
    OleColor m_backColor = SystemColor::ButtonFace;
    OleColor m_foreColor = SystemColor::ButtonText;
};

class Line : public Control {
public:
    using Control::Control;
    // From (x1, y1) to (x2, y2) in twips of the form.
    void create(int x1, int y1, int x2, int y2);
    void setBorderColor(OleColor color);
    void setBorderWidth(int pixels);

private:
    OleColor m_color = SystemColor::WindowText;
    int m_width = 1;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    void relayout();
};

// Shows a picture at its natural size, not stretched.
class Image : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);
    void setPicture(const QPixmap& picture);

private:
    QPixmap m_picture;
};

} // namespace tk
