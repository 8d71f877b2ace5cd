// The control base and the simple controls.
#include "toolkit/forms/Controls.h"

#include "toolkit/core/Units.h"
#include "toolkit/forms/Accessibility.h"
#include "toolkit/runtime/Handlers.h"

#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cassert>

namespace tk {

namespace {

// Style sheets take the colour as "#rrggbb"; HexRgb leaves out any alpha.
QString cssColor(OleColor c)
{
    return toQColor(c).name(QColor::HexRgb);
}

// Draws one straight line across its own area.
class LineWidget : public QWidget {
public:
    using QWidget::QWidget;
    // Line::relayout() sets this and then asks for a repaint; painting only reads it.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), color);
    }
};

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both are tested.
bool isEnterKey(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Enter or keypad Enter with no modifier held.
bool isPlainEnter(const QKeyEvent* key)
{
    // The keypad's Enter carries KeypadModifier, which is masked out before the comparison.
    // Shift+Enter keeps its Shift bit and fails.
    return isEnterKey(key) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A command button that Enter and keypad Enter press while it has the focus, as Space does.
class ButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    bool event(QEvent* event) override
    {
        // A window's default button must not take Enter from the focused button.
        if (event->type() == QEvent::ShortcutOverride && isPlainEnter(static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key to this button as an ordinary key
            // press instead of trying it as a shortcut; keyPressEvent() then does the pressing.
            event->accept();
            return true;
        }
        return QPushButton::event(event);
    }

    void keyPressEvent(QKeyEvent* key) override
    {
        if (isPlainEnter(key)) {
            // Holding Enter down clicks once: the repeats are swallowed without a click.
            if (!key->isAutoRepeat())
                click();
            // An ignored key would travel up to the window, where WindowKeys could press the
            // default button as well.
            key->accept();
            return;
        }
        QPushButton::keyPressEvent(key);
    }
};

// Hears the keys that reach a window unused (the focused control did not take them) and presses
// the window's default button for Enter and its cancel button for Escape.
class WindowKeys : public QObject {
public:
    // The button is the parent, so the listener dies with it, and Qt then drops the event filter
    // too. The window is the one the button is in at this moment.
    explicit WindowKeys(QPushButton* button)
        : QObject(button)
        , m_button(button)
    {
        button->window()->installEventFilter(this);
    }
    void set(bool isDefault, bool isCancel)
    {
        m_default = isDefault;
        m_cancel = isCancel;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Key presses sent to the window itself are the ones no child took. Everything else passes
        // through untouched.
        if (event->type() != QEvent::KeyPress || watched != m_button->window())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Each button has its own listener on the window, so a key that is not this button's must
        // pass on. With a default and a cancel button, Escape gives false in the first one's
        // listener and true in the second's.
        const bool mine = (m_default && isEnterKey(key)) || (m_cancel && key->key() == Qt::Key_Escape);
        // A disabled or hidden button does not consume the key; returning false lets other filters
        // and the window have it.
        if (!mine || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_button->isEnabled()
            || !m_button->isVisible())
            return false;
        // Repeats of a held key are consumed but do not click again.
        if (!key->isAutoRepeat())
            m_button->click();
        return true;
    }

private:
    // A plain pointer is enough, because the listener is a child of this button and cannot outlive
    // it.
    QPushButton* m_button;
    bool m_default = false;
    bool m_cancel = false;
};

} // namespace

Control::Control(Form& form, const char* name)
    : m_form(form)
    , m_name(name)
{
    // The derived part of the control is not constructed yet, so a virtual call made from here
    // would reach Control's own version.
    form.registerControl(this);
}

Control::~Control()
{
    // Only the registration is undone; the widget belongs to its parent widget and is not deleted
    // here.
    m_form.unregisterControl(this);
}

void Control::attach(QWidget* widget, const Rect& rect)
{
    m_widget = widget;
    widget->setObjectName(QString::fromLatin1(m_name));
    // The control's own font, not one inherited from the application, which a platform theme
    // may change at any time; a font of the layout's own replaces it later.
    widget->setFont(defaultFont());
    // The rectangle is in twips whatever scale the form uses, so toPixels(), which follows the
    // form's scale, would be wrong here.
    widget->setGeometry(twipsToPixels(rect.left), twipsToPixels(rect.top), twipsToPixels(rect.width),
                        twipsToPixels(rect.height));
    // Applies a visibility chosen before the widget existed. A child added to a window already on
    // screen also stays hidden until told to show.
    widget->setVisible(m_visible);
}

// Everything is copied while the old widget still exists, and the old one is deleted last. It is
// deleted at once, so this must not run from inside one of its own event handlers.
void Control::replaceWidget(QWidget* widget)
{
    QWidget* old = m_widget;
    assert(old && widget->parentWidget() == old->parentWidget() && "a widget replaces an attached one in its container");
    widget->setObjectName(old->objectName());
    widget->setFont(old->font());
    widget->setGeometry(old->geometry());
    widget->setFocusPolicy(old->focusPolicy());
    if (!old->accessibleName().isEmpty())
        widget->setAccessibleName(old->accessibleName());
    // Directly beneath the old widget is the same place in the stacking once the old one is gone.
    // The tab order works likewise: the new widget follows the old one and moves up when that is
    // deleted.
    widget->stackUnder(old);
    QWidget::setTabOrder(old, widget);
    // Labels are searched through the whole window, since the label naming a control need not
    // share its container.
    for (QLabel* label : old->window()->findChildren<QLabel*>()) {
        if (label->buddy() == old)
            label->setBuddy(widget);
    }
    // The window's focusWidget() is asked rather than hasFocus(), so the focus is also carried
    // over while the window is inactive.
    const bool focused = old->window()->focusWidget() == old;
    // Switched before showing and focusing, so that code run by those events already finds the new
    // widget through widget().
    m_widget = widget;
    widget->setVisible(m_visible);
    if (focused)
        widget->setFocus(Qt::OtherFocusReason);
    delete old;
}

void Control::detach()
{
    // Only the pointer is dropped. Settings such as the visibility stay and apply to the next
    // widget attached.
    m_widget = nullptr;
}

void Control::setTabStop(bool on)
{
    m_tabStop = on;
    // A widget that takes no focus at all, such as a label, keeps NoFocus; without this test,
    // turning the tab stop on would make it focusable.
    if (m_widget && m_widget->focusPolicy() != Qt::NoFocus)
        m_widget->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void Control::setPictureName(const QString& name)
{
    assert(m_widget && "setPictureName needs the control created");
    if (!m_widget)
        return;
    // Marked first: naming it makes its accessible interface, which then stays.
    m_widget->setProperty(detail::kPictureProperty, true);
    m_widget->setAccessibleName(name);
}

void Control::setVisible(bool visible)
{
    // Recorded even without a widget, for attach() to apply later.
    m_visible = visible;
    if (m_widget)
        m_widget->setVisible(visible);
}

int Control::toPixels(double units) const
{
    return m_insideFrame ? twipsToPixels(units) : m_form.toPixels(units);
}

double Control::fromPixels(int pixels) const
{
    return m_insideFrame ? pixelsToTwips(pixels) : m_form.fromPixels(pixels);
}

void Control::Move(double left, double top)
{
    // Without a widget the move is not remembered; the rectangle given to create() decides the
    // place.
    if (m_widget)
        m_widget->move(toPixels(left), toPixels(top));
}

void Control::Move(double left, double top, double width, double height)
{
    if (m_widget)
        m_widget->setGeometry(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

// Read back from the widget's whole pixels, so the result can differ by rounding from the value
// passed to Move(). It is 0 while no widget is attached.
double Control::Left() const { return m_widget ? fromPixels(m_widget->x()) : 0.0; }
double Control::Top() const { return m_widget ? fromPixels(m_widget->y()) : 0.0; }

QWidget* containerOf(Form& form, Frame* frame)
{
    // A frame has to be created before its contents: one without a widget yields the form's window
    // instead.
    if (frame && frame->widget())
        return frame->widget();
    return form.window();
}

// ---- Label ----

void Label::create(const Rect& rect, Frame* frame)
{
    auto* label = new QLabel(containerOf(Parent(), frame));
    label->setFocusPolicy(Qt::NoFocus);
    // Without this, Qt could take a caption containing tags for rich text instead of showing it
    // literally.
    label->setTextFormat(Qt::PlainText);
    setInsideFrame(frame != nullptr);
    // Comes before restyle(), which does nothing until a widget is attached.
    attach(label, rect);
    label->setText(m_caption);
    restyle();
}

void Label::setCaption(const QString& caption)
{
    m_caption = caption;
    if (auto* label = static_cast<QLabel*>(widget())) {
        label->setText(caption);
        fit();
    }
}

// These setters store the value and call restyle(), which returns at once without a widget;
// create() then applies what was stored.
void Label::setAlignment(int alignment) { m_alignment = alignment; restyle(); }
void Label::setBackStyle(int style) { m_backStyle = style; restyle(); }
void Label::setForeColor(OleColor color) { m_foreColor = color; restyle(); }
void Label::setBackColor(OleColor color) { m_backColor = color; restyle(); }
void Label::setAutoSize(bool on) { m_autoSize = on; restyle(); }
void Label::setWordWrap(bool on) { m_wordWrap = on; restyle(); }
void Label::setBorderStyle(int style) { m_borderStyle = style; restyle(); }

void Label::setFont(const FontChoice& font)
{
    // The font is not stored, so it has to be set after create(), where attach() puts the default
    // font on the widget.
    if (widget())
        widget()->setFont(makeFont(font));
    fit();
}

void Label::setBuddy(Control& control)
{
    auto* label = static_cast<QLabel*>(widget());
    assert(label && control.widget() && "setBuddy needs the label and its control created");
    if (label && control.widget())
        label->setBuddy(control.widget());
}

void Label::restyle()
{
    auto* label = static_cast<QLabel*>(widget());
    if (!label)
        return;
    Qt::Alignment align = Qt::AlignTop;
    // Any value other than Center and RightJustify aligns left.
    align |= m_alignment == Alignment::Center         ? Qt::AlignHCenter
        : m_alignment == Alignment::RightJustify ? Qt::AlignRight
                                                 : Qt::AlignLeft;
    label->setAlignment(align);
    label->setWordWrap(m_wordWrap);
    if (m_borderStyle == BorderStyle::FixedSingle) {
        QString css = QStringLiteral("QLabel { color: %1; ").arg(cssColor(m_foreColor));
        css += m_backStyle == BackStyle::Transparent ? QStringLiteral("background: transparent; ")
                                : QStringLiteral("background-color: %1; ").arg(cssColor(m_backColor));
        css += QStringLiteral("border: 1px solid %1; }").arg(cssColor(SystemColor::WindowFrame));
        label->setStyleSheet(css);
    } else {
        // Without a border the colours are the palette's: drawn the same as by a style sheet,
        // without parsing and matching one for every change of a colour.
        if (!label->styleSheet().isEmpty())
            label->setStyleSheet(QString());
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toQColor(m_foreColor));
        palette.setColor(QPalette::Window, toQColor(m_backColor));
        label->setPalette(palette);
        // With a transparent back style the label fills nothing, and its container shows through.
        label->setAutoFillBackground(m_backStyle != BackStyle::Transparent);
    }
    // Last, because word wrap and the border change the size the label asks for.
    fit();
}

void Label::fit()
{
    auto* label = static_cast<QLabel*>(widget());
    if (!label || !m_autoSize)
        return;
    // The top left corner stays put, so even a right-aligned caption grows to the right and down.
    label->adjustSize();
}

// ---- CommandButton ----

void CommandButton::create(const Rect& rect)
{
    auto* button = new ButtonWidget(containerOf(Parent(), nullptr));
    button->setFocusPolicy(Qt::StrongFocus);
    attach(button, rect);
    button->setText(m_caption);
    // The handler is looked up at each click, so onClick() may be called before or after create().
    // With the button as context, the connection ends when the button does.
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (m_click)
            invokeHandler(m_click);
    });
    restyle();
}

void CommandButton::setCaption(const QString& caption)
{
    m_caption = caption;
    if (auto* button = static_cast<QPushButton*>(widget()))
        button->setText(caption);
}

void CommandButton::setFont(const FontChoice& font)
{
    if (widget())
        widget()->setFont(makeFont(font));
}

void CommandButton::click()
{
    // Goes through the widget, so a disabled button does nothing and an enabled one reaches the
    // handler by the same clicked signal as a mouse click.
    if (auto* button = static_cast<QPushButton*>(widget()))
        button->click();
}

void CommandButton::setDefault(bool on)
{
    m_default = on;
    listenToWindowKeys();
}

void CommandButton::setCancel(bool on)
{
    m_cancel = on;
    listenToWindowKeys();
}

void CommandButton::listenToWindowKeys()
{
    auto* button = static_cast<QPushButton*>(widget());
    assert(button && "Default and Cancel are set on a created button");
    if (!button)
        return;
    // One listener per button and window: a rebuilt window gets a new one.
    if (!m_windowKeys || m_windowKeys->parent() != button)
        m_windowKeys = new WindowKeys(button);
    // Both flags are passed each time, so setDefault(true) followed by setCancel(true) leaves one
    // listener answering Enter and Escape. The cast is sound because only a WindowKeys is ever
    // stored there.
    static_cast<WindowKeys*>(m_windowKeys.data())->set(m_default, m_cancel);
}

void CommandButton::restyle()
{
    auto* button = static_cast<QPushButton*>(widget());
    if (!button || m_style != ButtonStyle::Graphical)
        return;
    // Graphical style: the back colour fills the face; a raised edge keeps it looking like a button.
    const QColor face = toQColor(m_backColor);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 2px outset %2; }"
                                         "QPushButton:pressed { border-style: inset; }"
                                         "QPushButton:focus { outline: 1px dotted black; }")
                              .arg(face.name(), face.lighter(130).name()));
}

// ---- Frame ----

void Frame::create(const Rect& rect)
{
    auto* box = new QGroupBox(containerOf(Parent(), nullptr));
    box->setFocusPolicy(Qt::NoFocus);
    attach(box, rect);
    box->setTitle(m_caption);
    restyle();
}

void Frame::setCaption(const QString& caption)
{
    m_caption = caption;
    if (auto* box = static_cast<QGroupBox*>(widget()))
        box->setTitle(caption);
}

void Frame::restyle()
{
    auto* box = static_cast<QGroupBox*>(widget());
    if (!box)
        return;
    // The top margin makes room for the title, which is placed in it. Placeholders go by number,
    // not by position: the border's %3 takes the third colour. The QGroupBox selectors keep the
    // rules off labels inside the frame.
    box->setStyleSheet(QStringLiteral("QGroupBox { background-color: %1; border: 1px solid %3; margin-top: 6px; }"
                                      "QGroupBox::title { color: %2; subcontrol-origin: margin; left: 6px; padding: 0 2px; }")
                           .arg(cssColor(m_backColor), cssColor(m_foreColor), cssColor(SystemColor::ButtonShadow)));
}

// ---- Line ----

void Line::create(int x1, int y1, int x2, int y2)
{
    // Kept in twips so that relayout() can work out the geometry again when the width changes.
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    auto* line = new LineWidget(containerOf(Parent(), nullptr));
    line->setFocusPolicy(Qt::NoFocus);
    // Clicks on the line go to whatever lies beneath it.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The empty rectangle is a placeholder; relayout() sets the real geometry.
    attach(line, {});
    relayout();
}

void Line::setBorderColor(OleColor color)
{
    m_color = color;
    relayout();
}

void Line::setBorderWidth(int pixels)
{
    m_width = pixels;
    relayout();
}

void Line::relayout()
{
    auto* line = static_cast<LineWidget*>(widget());
    if (!line)
        return;
    line->color = toQColor(m_color);
    // Horizontal and vertical lines are all the layouts use; a wider pen grows down and right.
    const int x1 = twipsToPixels(std::min(m_x1, m_x2));
    // Taking the smaller and larger coordinates lets the end points come in either order.
    const int y1 = twipsToPixels(std::min(m_y1, m_y2));
    const int x2 = twipsToPixels(std::max(m_x1, m_x2));
    const int y2 = twipsToPixels(std::max(m_y1, m_y2));
    // The width stands in for the side that has no extent: from pixel (10, 20) to (110, 20) with
    // width 2, the widget is 100 by 2.
    line->setGeometry(x1, y1, std::max(x2 - x1, m_width), std::max(y2 - y1, m_width));
    // A new colour alone leaves the geometry unchanged, which would cause no repaint.
    line->update();
}

// ---- Image ----

void Image::create(const Rect& rect)
{
    auto* label = new QLabel(containerOf(Parent(), nullptr));
    label->setFocusPolicy(Qt::NoFocus);
    // The picture starts at the top left corner and is not scaled; what exceeds the rectangle is
    // cut off.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    attach(label, rect);
    label->setPixmap(m_picture);
}

void Image::setPicture(const QPixmap& picture)
{
    // Kept so that a picture set before create(), or a window built again, still shows it.
    m_picture = picture;
    if (auto* label = static_cast<QLabel*>(widget()))
        label->setPixmap(picture);
}

} // namespace tk
