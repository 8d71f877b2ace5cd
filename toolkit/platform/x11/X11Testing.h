// The X11 backend's test hooks: what tests on a real X server need of the backend itself.
#pragma once

#include <cstdint>

namespace tk::testing {

// Makes the X11 reader read `drawable` (any X id: a missing window, a pixmap of another depth)
// instead of the screen, so that tests see its failures on a real connection; 0 restores it.
void setX11ReadbackDrawable(std::uint32_t drawable);
// Returns when the X server has carried out every request made so far on the toolkit's connection.
void syncWithServer();

} // namespace tk::testing
