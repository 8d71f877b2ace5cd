// What assistive technology is told about the toolkit's windows.
#pragma once

namespace tk::detail {

// Makes a form's window known to assistive technology as a frame (a dialog where its border is a
// dialog's), named by its caption. Installed once, before the first window exists.
void installAccessibleFactory();

} // namespace tk::detail
