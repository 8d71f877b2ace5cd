// What assistive technology is told about the toolkit's windows.
#pragma once

namespace tk::detail {

// Makes a form's window known to assistive technology as a frame (a dialog where its border is a
// dialog's), named by its caption. Installed once, before the first window exists.
void installAccessibleFactory();

// The property that marks a control's widget as a picture: a widget of no kind of Qt's own, such
// as a picture box, then reads as an image rather than as a nameless filler.
inline constexpr const char* kPictureProperty = "tkPicture";

} // namespace tk::detail
