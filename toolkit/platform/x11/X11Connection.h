// The X11 backend's own helpers over Qt's xcb connection, shared by its window calls, its picture
// window and its reader.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>

namespace tk::platform::x11 {

// Qt's connection to the X server; null where the application does not run on X11.
xcb_connection_t* connection();
// Qt's connection where the application runs on X11 and `window` has a window of the server's
// own; null otherwise.
xcb_connection_t* connectionFor(const QWidget* window);
xcb_window_t xcbId(const QWidget* window);
xcb_screen_t* rootScreen(xcb_connection_t* c);
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);
// An X error code by its protocol name ("BadMatch").
QString xErrorName(int code);
// Whether the server announces itself as an Xwayland.
bool announcesXwayland(xcb_connection_t* c);
// The size of a window as the server has it; an empty size when it is gone.
QSize windowSize(xcb_connection_t* c, xcb_window_t id);
// The drawable a test has the reader read instead of the screen (0: none).
std::uint32_t& readbackDrawableOverride();

} // namespace tk::platform::x11
