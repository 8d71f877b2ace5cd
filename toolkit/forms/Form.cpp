// Forms: loading, showing, unloading and the window that a loaded form has.
#include "toolkit/forms/Form.h"

#include "toolkit/core/Error.h"
#include "toolkit/core/Units.h"
#include "toolkit/forms/Accessibility.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/platform/CpuState.h"
#include "toolkit/platform/Display.h"
#include "toolkit/platform/FontSetup.h"
#include "toolkit/platform/Platform.h"
#include "toolkit/runtime/Handlers.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <map>

namespace tk {

namespace {

int& loadedForms()
{
    static int count = 0;
    return count;
}

std::map<std::type_index, std::unique_ptr<Form>>& formRegistry()
{
    static std::map<std::type_index, std::unique_ptr<Form>> forms;
    return forms;
}

} // namespace

int loadedFormCount()
{
    return loadedForms();
}

namespace detail {

bool& programRunning()
{
    static bool running = false;
    return running;
}

Form* findForm(std::type_index type)
{
    auto& forms = formRegistry();
    auto it = forms.find(type);
    return it == forms.end() ? nullptr : it->second.get();
}

void storeForm(std::type_index type, std::unique_ptr<Form> form)
{
    formRegistry()[type] = std::move(form);
}

} // namespace detail

namespace testing {

void resetForms()
{
    // Destroying the objects takes their windows without raising Unload: a handler of the
    // program's own (one that ends the program, say) must not run between two tests.
    auto& forms = formRegistry();
    forms.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testing

Form::Form() = default;

Form::~Form()
{
    // Destroying a loaded form's object takes its window with it, without Form_Unload.
    if (m_window)
        removeWindow();
}

void Form::removeWindow()
{
    // The window may be in the middle of delivering the event that unloads it: it goes at once
    // from the screen and from the controls, and is deleted when the event loop next gets to it.
    FormWindow* window = m_window;
    m_window = nullptr;
    for (Control* c : m_controls)
        c->detach();
    window->detach();
    window->hide();
    window->deleteLater();
    m_placed = false;
    m_deviceSize = QSize();
    platform::clearUpperVectorState();
    touchDisplay();
    --loadedForms();
}

void Form::Show()
{
    if (IsLoaded()) {
        showWindow();
        return;
    }
    const std::uint64_t generation = ++m_loadGeneration;
    createWindow();
    Form_Load();
    if (!IsLoaded() || m_loadGeneration != generation)
        throw Error(ErrorNumber::ObjectUnloaded, QStringLiteral("Object was unloaded"));
    showWindow();
}

void Form::Unload()
{
    if (!IsLoaded())
        return;
    Form_Unload();
    if (!IsLoaded())
        return; // the handler unloaded the form itself
    removeWindow();
    if (loadedForms() == 0 && detail::programRunning())
        QCoreApplication::exit(0);
}

void Form::createWindow()
{
    detail::installAccessibleFactory();
    m_window = new FormWindow(*this);
    ++loadedForms();
    m_placed = false;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    Build();
    applyWindowFlags();
    m_window->setWindowTitle(m_caption);
    if (!m_icon.isNull())
        m_window->setWindowIcon(m_icon);
    if (m_hasBackColor) {
        QPalette palette = m_window->palette();
        palette.setColor(QPalette::Window, toQColor(m_backColor));
        m_window->setPalette(palette);
        m_window->setAutoFillBackground(true);
    }
    const QSize client(twipsToPixels(m_clientWidthTwips), twipsToPixels(m_clientHeightTwips));
    if (m_borderStyle == BorderStyle::Sizable || m_borderStyle == BorderStyle::None)
        m_window->resize(client);
    else
        m_window->setFixedSize(client);
    applyTabOrder();
}

void Form::applyWindowFlags()
{
    Qt::WindowFlags flags;
    switch (m_borderStyle) {
    case BorderStyle::None:
        flags = Qt::Window | Qt::FramelessWindowHint;
        break;
    case BorderStyle::FixedDialog:
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
        break;
    case BorderStyle::FixedToolWindow:
        flags = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case BorderStyle::FixedSingle:
        flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
        break;
    default:
        flags = Qt::Window;
        break;
    }
    if (m_borderStyle != BorderStyle::None && m_borderStyle != BorderStyle::FixedToolWindow) {
        if (m_minButton)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_maxButton)
            flags |= Qt::WindowMaximizeButtonHint;
    }
    m_window->setWindowFlags(flags);
}

void Form::placeWindow()
{
    // Windows centred on the screen are centred on all of it, and a window is moved only when a
    // part of it would be off its screen; a panel or task bar may cover either.
    const QSize size = m_window->size();
    QPoint topLeft;
    QScreen* screen = screenOf(m_window);
    if (m_startUpPosition == StartUpPosition::Manual) {
        topLeft = QPoint(twipsToPixels(m_leftTwips), twipsToPixels(m_topTwips));
        if (QScreen* at = QGuiApplication::screenAt(topLeft))
            screen = at;
    } else {
        // The window with its frame, where the window manager tells the frame before the window
        // is mapped: the client area sits the frame's left and top inside it.
        const QMargins frame = m_borderStyle == 0 ? QMargins() : platform::frameExtents(m_window);
        const QSize framed = size.grownBy(frame);
        const QRect logical = screen->geometry();
        topLeft = logical.topLeft()
            + QPoint((logical.width() - framed.width()) / 2 + frame.left(),
                     (logical.height() - framed.height()) / 2 + frame.top());
    }
    topLeft = fitOnScreen(QRect(topLeft, size), platform::screenDeviceGeometry(screen), screen->devicePixelRatio());
    m_window->setGeometry(QRect(topLeft, size));
    m_placed = true;
}

void Form::showWindow()
{
    if (!m_placed) {
        placeWindow();
        // Set on the native window that will be mapped; the window's flags may have rebuilt it.
        if (!m_showInTaskbar && m_borderStyle != BorderStyle::FixedToolWindow) {
            m_window->winId();
            platform::setSkipTaskbar(m_window);
        }
    }
    switch (m_windowState) {
    case WindowState::Maximized:
        // Maximised means the whole screen, also where no window manager acts on the request.
        m_window->setGeometry(screenOf(m_window)->geometry());
        if (m_borderStyle == BorderStyle::None) {
            m_window->showFullScreen();
            // Qt's logical size, rounded on a fractional scale, can miss the screen by a device
            // pixel; a full screen covers it exactly.
            platform::coverScreen(m_window, screenOf(m_window));
        } else {
            m_window->showMaximized();
        }
        break;
    case WindowState::Minimized:
        m_window->showMinimized();
        break;
    default:
        m_window->show();
        break;
    }
    m_deviceSize = QSize();
    if (m_windowState != WindowState::Minimized) {
        if (platform::hasStackingOrder())
            m_window->raise();
        m_window->activateWindow();
    }
    // What the controls put off until now lays out text, and so does the first paint.
    platform::endFontSetup();
    for (Control* c : m_controls) {
        if (c->isAttached())
            c->windowShown();
    }
    platform::clearUpperVectorState();
    touchDisplay();
}

void Form::registerControl(Control* control)
{
    m_controls.push_back(control);
}

void Form::unregisterControl(Control* control)
{
    m_controls.erase(std::remove(m_controls.begin(), m_controls.end(), control), m_controls.end());
}

void Form::applyTabOrder()
{
    std::vector<Control*> ordered;
    for (Control* c : m_controls) {
        if (c->TabIndex() >= 0 && c->widget() && (c->widget()->focusPolicy() & Qt::TabFocus))
            ordered.push_back(c);
    }
    std::sort(ordered.begin(), ordered.end(), [](Control* a, Control* b) { return a->TabIndex() < b->TabIndex(); });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1]->widget(), ordered[i]->widget());
    if (!ordered.empty())
        ordered.front()->widget()->setFocus(Qt::OtherFocusReason);
}

void Form::setCaption(const QString& caption)
{
    m_caption = caption;
    if (m_window)
        m_window->setWindowTitle(caption);
}

void Form::setClientSize(int widthTwips, int heightTwips)
{
    m_clientWidthTwips = widthTwips;
    m_clientHeightTwips = heightTwips;
}

void Form::setStartUpPosition(int position, int leftTwips, int topTwips)
{
    m_startUpPosition = position;
    m_leftTwips = leftTwips;
    m_topTwips = topTwips;
}

void Form::setBackColor(OleColor color)
{
    m_hasBackColor = true;
    m_backColor = color;
}

void Form::setWindowState(int state)
{
    m_windowState = state;
    if (!m_window || !m_window->isVisible())
        return;
    if (state == WindowState::Minimized)
        m_window->showMinimized();
    else if (state == WindowState::Maximized)
        showWindow();
    else
        m_window->showNormal();
    touchDisplay();
}

int Form::WindowState() const
{
    if (m_window && m_window->isVisible()) {
        const Qt::WindowStates s = m_window->windowState();
        if (s & Qt::WindowMinimized)
            return WindowState::Minimized;
        if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return WindowState::Maximized;
        return WindowState::Normal;
    }
    return m_windowState;
}

float Form::scaleWidth() const
{
    if (m_scaleMode == ScaleModeKind::Pixels)
        return static_cast<float>(deviceClientSize().width());
    const int px = m_window ? m_window->width() : twipsToPixels(m_clientWidthTwips);
    return static_cast<float>(fromPixels(px));
}

float Form::scaleHeight() const
{
    if (m_scaleMode == ScaleModeKind::Pixels)
        return static_cast<float>(deviceClientSize().height());
    const int px = m_window ? m_window->height() : twipsToPixels(m_clientHeightTwips);
    return static_cast<float>(fromPixels(px));
}

double Form::devicePixelRatio() const
{
    return devicePixelRatioOf(m_window);
}

QSize Form::deviceClientSize() const
{
    // The logical size in device pixels, where the window system cannot tell.
    if (!m_window)
        return deviceSize(QSize(twipsToPixels(m_clientWidthTwips), twipsToPixels(m_clientHeightTwips)), devicePixelRatio());
    // Asked of the window system once per change of size: Qt's logical size, rounded from it,
    // would not give the device size back on every scale.
    if (m_deviceSize.isEmpty()) {
        m_deviceSize = platform::nativeClientSize(m_window);
        if (m_deviceSize.isEmpty())
            m_deviceSize = deviceSize(m_window->size(), devicePixelRatio());
    }
    return m_deviceSize;
}

WId Form::hwnd()
{
    return m_window ? m_window->winId() : 0;
}

QWidget* Form::window() const
{
    return m_window;
}

FormWindow::FormWindow(Form& form)
    : m_form(form)
{
}

bool FormWindow::event(QEvent* event)
{
    // On a screen of another scale the window keeps its logical size and takes other device
    // pixels.
    if (event->type() == QEvent::ScreenChangeInternal) {
        m_form.m_deviceSize = QSize();
    }
    return QWidget::event(event);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // The close box unloads the form; the window goes when Unload removes it.
    event->ignore();
    if (m_attached)
        invokeHandler([this] { m_form.Unload(); });
}

void FormWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_form.m_deviceSize = QSize();
    if (m_attached)
        invokeHandler([this] { m_form.Form_Resize(); });
}

} // namespace tk
