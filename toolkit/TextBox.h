// Text box: a single- or multi-line edit whose Text round-trips exactly, line breaks included.
#pragma once

#include "Controls.h"

class QPlainTextEdit;

namespace tk {

class TextBox : public Control {
public:
    using Control::Control;
    void create(const Rect& rect);

    // The text exactly as set; carriage return and line feed count as two characters.
    void setText(const QString& text);
    const QString& Text() const { return m_text; }
    // Caret position in characters of Text; the view scrolls to it.
    void setSelStart(int position);
    int SelStart() const { return m_selStart; }
    void setLocked(bool locked);
    bool Locked() const { return m_locked; }

    void setMultiLine(bool on) { m_multiLine = on; }
    void setScrollBars(int bars);                // 0 none, 2 vertical
    void setBackColor(OleColor color) { m_backColor = color; restyle(); }
    void setForeColor(OleColor color) { m_foreColor = color; restyle(); }
    void setFont(const FontSpec& font);

private:
    void restyle();
    void showText();
    void showCaret();
    QPlainTextEdit* edit() const;

    QString m_text;
    QString m_shown;  // the text as the view holds it, one '\n' per line break
    int m_selStart = 0;
    bool m_locked = false;
    bool m_multiLine = false;
    int m_scrollBars = 0;
    OleColor m_backColor = 0x80000005u;
    OleColor m_foreColor = 0x80000008u;
};

} // namespace tk
