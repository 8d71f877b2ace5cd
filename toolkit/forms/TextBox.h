// Text box: a single- or multi-line edit whose Text round-trips exactly, line breaks included.
#pragma once

#include "toolkit/core/Codes.h"
#include "toolkit/forms/Controls.h"

#include <QFont>

#include <optional>

class QPlainTextEdit;

namespace tk {

class TextBox : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);

    // The text exactly as set; carriage return and line feed count as two characters. Setting
    // it puts the caret at 0. A text that extends the current one only adds the new part to the
    // view.
    void setText(const QString& text);
    // The same as setText(Text() + text), at a cost that depends on `text` alone, however long
    // the box's text already is: a console that logs all evening stays as quick as at its start.
    void appendText(const QString& text);
    const QString& Text() const { return m_text; }
    // Caret position in characters of Text; the view scrolls to it.
    void setSelStart(int position);
    int SelStart() const { return m_selStart; }
    // A locked box is read-only and keeps no undo history.
    void setLocked(bool locked);
    bool Locked() const { return m_locked; }

    void setMultiLine(bool on) { m_multiLine = on; }
    void setScrollBars(int bars);                // ScrollBars::
    void setBackColor(OleColor color) { m_backColor = color; restyle(); }
    void setForeColor(OleColor color) { m_foreColor = color; restyle(); }
    void setFont(const FontChoice& font);

protected:
    void windowShown() override;

private:
    void makeEdit();
    // Gives the edit the font kept for it, if any; returns whether there was one.
    bool applyPendingFont(QPlainTextEdit* e);
    void restyle();
    void takeTypedText();
    void showText();
    void showAppended(qsizetype from);
    void showCaret();
    QPlainTextEdit* edit() const;

    QString m_text;
    // Carriage return and line feed pairs in m_text. The view shows each pair as one '\n' and
    // every other character as itself, so its text is this much shorter than m_text.
    qsizetype m_pairs = 0;
    bool m_updatingView = false;
    int m_selStart = 0;
    bool m_locked = false;
    bool m_multiLine = false;
    int m_scrollBars = 0;
    OleColor m_backColor = SystemColor::WindowBackground;
    OleColor m_foreColor = SystemColor::WindowText;
    // A font set while the window was not shown (or the edit not yet made), for when it is.
    std::optional<QFont> m_pendingFont;
};

} // namespace tk
