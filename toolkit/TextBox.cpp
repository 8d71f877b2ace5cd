// Text box over a plain-text edit; the exact text is kept here, the view shows its lines.
#include "TextBox.h"

#include "Display.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace tk {

namespace {

// Keeps a text box's exact string in m_text and a copy with single line feeds in m_shown, which is
// what the edit widget holds. Program changes go from m_text through showText to the view; the
// user's typing comes back through the textChanged handler. Setters called before create only
// store their values, and create applies them once the widget is attached.
QString toShown(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace

void TextBox::create(const Rect& rect)
{
    auto* edit = new QPlainTextEdit(containerOf(Parent(), nullptr));
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->setLineWrapMode(m_multiLine ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setFrameShape(QFrame::Box);
    attach(edit, rect);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] {
        // Typing by the user; our own updates keep m_shown equal to the view's text.
        auto* e = this->edit();
        // Program updates set m_shown before they touch the view, so they stop here and m_text
        // keeps its exact line breaks.
        if (!e || e->toPlainText() == m_shown)
            return;
        m_shown = e->toPlainText();
        m_text = m_shown;
        // After typing, every line break becomes a pair: a text set as "a\nb" reads "a\r\nb" once
        // edited.
        m_text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    });
    setScrollBars(m_scrollBars);
    setLocked(m_locked);
    restyle();
    // A new widget starts empty, so what an earlier one showed must not count as already present.
    m_shown.clear();
    showText();
}

QPlainTextEdit* TextBox::edit() const
{
    return static_cast<QPlainTextEdit*>(widget());
}

void TextBox::setText(const QString& text)
{
    m_text = text;
    m_selStart = 0;
    showText();
    touchDisplay();
}

void TextBox::showText()
{
    auto* e = edit();
    if (!e)
        return;
    const QString shown = toShown(m_text);
    if (shown.startsWith(m_shown) && shown.size() > m_shown.size() && !m_shown.isEmpty()) {
        // Appending is the common case (a console): add only the new part.
        const QString added = shown.mid(m_shown.size());
        // Set before the insertion, because insertText raises textChanged and the handler compares
        // the view with m_shown.
        m_shown = shown;
        QTextCursor cursor(e->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(added);
    } else if (shown != m_shown || e->toPlainText() != shown) {
        m_shown = shown;
        e->setPlainText(shown);
    }
    showCaret();
}

void TextBox::setSelStart(int position)
{
    m_selStart = std::clamp(position, 0, static_cast<int>(m_text.size()));
    showCaret();
}

void TextBox::showCaret()
{
    auto* e = edit();
    if (!e)
        return;
    // A carriage return and line feed are two characters of Text and one line break in the view.
    int shownPos = m_selStart;
    // Takes off one for each pair wholly before the caret: in "a\r\nb", position 3 becomes 2, just
    // before the b.
    for (int i = 0; i + 1 < m_selStart; ++i) {
        if (m_text.at(i) == QLatin1Char('\r') && m_text.at(i + 1) == QLatin1Char('\n'))
            --shownPos;
    }
    QTextCursor cursor = e->textCursor();
    cursor.setPosition(std::clamp(shownPos, 0, static_cast<int>(m_shown.size())));
    e->setTextCursor(cursor);
    e->ensureCursorVisible();
}

void TextBox::setLocked(bool locked)
{
    m_locked = locked;
    if (auto* e = edit()) {
        e->setReadOnly(locked);
        // setReadOnly alone leaves only mouse selection; this adds selecting by keyboard.
        if (locked)
            e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
}

void TextBox::setScrollBars(int bars)
{
    m_scrollBars = bars;
    if (auto* e = edit()) {
        const bool vertical = bars == 2 || bars == 3;
        const bool horizontal = bars == 1 || bars == 3;
        e->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        e->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

void TextBox::setFont(const FontSpec& font)
{
    if (auto* e = edit())
        e->setFont(makeFont(font));
}

void TextBox::restyle()
{
    auto* e = edit();
    if (!e)
        return;
    QPalette palette = e->palette();
    palette.setColor(QPalette::Base, toQColor(m_backColor));
    palette.setColor(QPalette::Text, toQColor(m_foreColor));
    e->setPalette(palette);
}

} // namespace tk
