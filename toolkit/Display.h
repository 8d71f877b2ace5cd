// Reading back what the display shows, behind one small interface.
#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace tk {

class DisplayReader {
public:
    virtual ~DisplayReader() = default;
    // What the display shows now in `rect`, given in coordinates of the top-level window `window`.
    // The result has the rect's size, Format_ARGB32; a pixel with alpha 0 is not on the screen.
    // Every request made before the call has been carried out when the pixels are read.
    virtual QImage read(QWidget* window, const QRect& rect) = 0;
};

// The reader for the platform the application runs on (X11: the X server's root window;
// offscreen and others: the platform's own screen grab).
DisplayReader& displayReader();

// Anything that may change what the screen shows (drawing, moves, showing, pumped events) advances
// this count, so that a readback snapshot is known to be still true while it stays the same.
namespace detail {
inline std::uint64_t displayEpoch = 1;
} // namespace detail
inline std::uint64_t displayEpoch() { return detail::displayEpoch; }
inline void touchDisplay() { ++detail::displayEpoch; }

namespace testing {
// A display fault: called with every readback before it is returned, with the top-level window
// and the rect read; it may change pixels of `image`. Pass an empty function to remove it.
using DisplayFault = std::function<void(QWidget* window, const QRect& rect, QImage& image)>;
void setDisplayFault(DisplayFault fault);
// Replaces the platform's reader (null restores it).
void setDisplayReader(std::unique_ptr<DisplayReader> reader);
} // namespace testing

} // namespace tk
