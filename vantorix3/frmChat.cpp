// The chat window.
#include "frmChat.h"

#include "frmMain.h"

#include "toolkit/core/Codes.h"
#include "toolkit/core/Error.h"

namespace vantorix3 {

void frmChat::Build()
{
    setCaption(QStringLiteral("Vantorix Chat"));
    setClientSize(8535, 4935);
    setStartUpPosition(tk::StartUpPosition::CenterScreen);
    setBorderStyle(tk::BorderStyle::FixedDialog);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);

    wbChat.create({0, 0, 8415, 4815});
    wbChat.setTabIndex(0);
}

void frmChat::Form_Load()
{
    // Continue after errors: without an engine or a main window the statement is abandoned and
    // the window opens with an empty view.
    tk::Resume([this] { wbChat.Navigate(engine().GetPath() + QStringLiteral("chat.htm")); });
}

void frmChat::Form_Resize()
{
    const float left = ScaleLeft();
    const float top = ScaleTop();
    const float width = ScaleWidth();
    const float height = ScaleHeight();
    wbChat.Move(left, top, width, height);
}

} // namespace vantorix3
