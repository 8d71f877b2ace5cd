// The chat window.
#include "frmChat.h"

namespace vantorix3 {

void frmChat::Build()
{
    setCaption(QStringLiteral("Vantorix Chat"));
    setClientSize(8535, 4935);
    setStartUpPosition(2);
    setBorderStyle(3);
    setMinButton(false);
    setMaxButton(false);
    setShowInTaskbar(false);
}

} // namespace vantorix3
