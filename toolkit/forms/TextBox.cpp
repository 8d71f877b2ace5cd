// Text box over a plain-text edit; the exact text is kept here, the view shows its lines.
#include "toolkit/forms/TextBox.h"


#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace tk {

namespace {

// The view's form of a text: a carriage return and line feed, a lone carriage return and a lone
// line feed each end one line.
QString toShown(QStringView text)
{
    QString shown = text.toString();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

qsizetype countPairs(QStringView text)
{
    return text.count(u"\r\n");
}

} // namespace

void TextBox::create(const Rect& rect)
{
    m_pendingFont.reset();
    // Making the edit lays out its empty text at once, and the first layout of a program loads the
    // font database and a font: milliseconds that nothing before the window is shown needs. Until
    // then a plain widget holds the box's place, its focus and its label; the edit takes them over
    // when the window has been shown, before anything is painted. The text, caret, colours, lock
    // and font set meanwhile are kept here and given to the edit as it is made.
    auto* standIn = new QWidget(containerOf(Parent(), nullptr));
    standIn->setFocusPolicy(Qt::StrongFocus);
    attach(standIn, rect);
    if (standIn->window()->isVisible())
        makeEdit();
}

void TextBox::makeEdit()
{
    auto* edit = new QPlainTextEdit(widget()->parentWidget());
    edit->setLineWrapMode(m_multiLine ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setFrameShape(QFrame::Box);
    replaceWidget(edit);
    applyPendingFont(edit);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this] {
        // Only typing by the user changes the text here; our own updates say so while they run.
        if (!m_updatingView)
            takeTypedText();
    });
    setScrollBars(m_scrollBars);
    setLocked(m_locked);
    restyle();
    showText();
}

QPlainTextEdit* TextBox::edit() const
{
    // Null while the stand-in holds the place.
    return qobject_cast<QPlainTextEdit*>(widget());
}

void TextBox::takeTypedText()
{
    const QString typed = edit()->toPlainText();
    m_text = typed;
    m_text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    m_pairs = typed.count(QLatin1Char('\n'));
}

void TextBox::setText(const QString& text)
{
    if (text.startsWith(m_text)) {
        appendText(text.sliced(m_text.size()));
        return;
    }
    m_text = text;
    m_pairs = countPairs(m_text);
    m_selStart = 0;
    showText();
}

void TextBox::appendText(const QString& text)
{
    const qsizetype from = m_text.size();
    if (m_text.endsWith(QLatin1Char('\r')) && text.startsWith(QLatin1Char('\n')))
        ++m_pairs; // a line break split across the two parts
    m_pairs += countPairs(text);
    m_text += text;
    m_selStart = 0;
    showAppended(from);
}

void TextBox::showText()
{
    auto* e = edit();
    if (!e)
        return;
    {
        const QScopedValueRollback updating(m_updatingView, true);
        e->setPlainText(toShown(m_text));
    }
    showCaret();
}

void TextBox::showAppended(qsizetype from)
{
    auto* e = edit();
    if (!e)
        return;
    QStringView added = QStringView(m_text).sliced(from);
    // A line feed that completes a carriage return already shown as a line break adds nothing.
    if (from > 0 && m_text.at(from - 1) == QLatin1Char('\r') && added.startsWith(QLatin1Char('\n')))
        added = added.sliced(1);
    if (!added.isEmpty()) {
        const QScopedValueRollback updating(m_updatingView, true);
        QTextCursor cursor(e->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(toShown(added));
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
    qsizetype shownPos = m_selStart;
    if (m_selStart == m_text.size()) {
        shownPos -= m_pairs;
    } else {
        for (int i = 0; i + 1 < m_selStart; ++i) {
            if (m_text.at(i) == QLatin1Char('\r') && m_text.at(i + 1) == QLatin1Char('\n'))
                --shownPos;
        }
    }
    QTextCursor cursor = e->textCursor();
    cursor.setPosition(static_cast<int>(shownPos));
    e->setTextCursor(cursor);
    e->ensureCursorVisible();
}

void TextBox::setLocked(bool locked)
{
    m_locked = locked;
    if (auto* e = edit()) {
        e->setReadOnly(locked);
        // Nobody can undo in a locked box, and a console that is written all evening would keep
        // every line a second time for it; turning undo off drops the history kept so far.
        e->document()->setUndoRedoEnabled(!locked);
        if (locked)
            e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
}

void TextBox::setScrollBars(int bars)
{
    m_scrollBars = bars;
    if (auto* e = edit()) {
        const bool vertical = bars == ScrollBars::Vertical || bars == ScrollBars::Both;
        const bool horizontal = bars == ScrollBars::Horizontal || bars == ScrollBars::Both;
        e->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        e->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}

void TextBox::setFont(const FontChoice& font)
{
    if (!widget())
        return;
    // A new font lays the whole text out again at once, and the first use of a face loads it.
    // Until the window is shown nothing of it can be seen, so it waits for the show: the window is
    // mapped without that work, and painted with the font as if it had been set here.
    auto* e = edit();
    if (!e || !e->window()->isVisible()) {
        m_pendingFont = makeFont(font);
        return;
    }
    m_pendingFont.reset();
    e->setFont(makeFont(font));
}

void TextBox::windowShown()
{
    if (!widget())
        return;
    auto* e = edit();
    if (!e) {
        makeEdit();
        return;
    }
    // The caret's place, kept in view, as it would have been laid out with this font.
    if (applyPendingFont(e))
        showCaret();
}

bool TextBox::applyPendingFont(QPlainTextEdit* e)
{
    if (!m_pendingFont)
        return false;
    e->setFont(*m_pendingFont);
    m_pendingFont.reset();
    return true;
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
