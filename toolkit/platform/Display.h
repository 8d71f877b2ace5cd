// Reading back what the display shows, behind one small interface.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace tk {

// Another program's window over the rect read: what the screen shows there is that window, not
// the display's rendering of ours.
struct CoveringWindow {
    QString name; // its title, or empty where it has none
    QRect rect;   // where it is on the screen, in device pixels
};

// What a readback gives: every pixel of the rect, or the reason why the screen could not be read.
struct Readback {
    Readback() = default;
    Readback(QImage shown, QString why, std::optional<CoveringWindow> over = std::nullopt)
        : image(std::move(shown))
        , failure(std::move(why))
        , covering(std::move(over))
    {
    }
    QImage image;    // the rect's size, Format_RGB32, when ok()
    QString failure; // why not, in words for the user, when not ok()
    // Set when the reason is another program's window over the rect (the failure then says so);
    // such a readback has no pixels to count.
    std::optional<CoveringWindow> covering;
    bool ok() const { return failure.isEmpty(); }
};
// The failed readback of a rect that `window` covers, in the words a user reads.
Readback coveredBy(const CoveringWindow& window);

// Another program's window that meets a rect, and whether the window system stacks it above ours.
struct OtherWindow {
    CoveringWindow window;
    bool above = false;
};

class DisplayReader {
public:
    virtual ~DisplayReader() = default;
    // What the display shows now in `rect`, given in device pixels of the top-level window
    // `window`'s client area. Every request made before the call has been carried out when the
    // pixels are read. A pixel that cannot be read (off the screen, a refused request, a depth
    // the reader does not know) makes the whole readback fail: no pixel is ever made up.
    virtual Readback read(QWidget* window, const QRect& rect) = 0;
    // Whether other programs' windows over ours show in a readback (not where only our own
    // window's pixels can be read, as on a rootless Xwayland).
    virtual bool seesOtherWindows() { return true; }
    // Every mapped window of another program that meets `rect` of `window` (as read()), topmost
    // first, above ours in the window system's stacking order or below it: where a compositor
    // draws the windows in an order of its own, one below ours may be what the screen shows.
    // Empty where the reader knows no windows of other programs.
    virtual std::vector<OtherWindow> otherWindows(QWidget* window, const QRect& rect)
    {
        (void)window;
        (void)rect;
        return {};
    }
    // Called when a test run begins, before its window shows: a reader that needs the desktop's
    // leave to see the screen asks for it here (once per program run). Returns a line for the
    // user when the screen will be read otherwise than the reader's usual way, and why.
    virtual QString beginRun() { return {}; }
    // Called with the picture at rest at `rect` of `window` (as read()), before the run moves it;
    // returns a line for the user when the screen cannot be compared as begun, and from then on
    // the run reads what it can compare.
    virtual QString checkAtRest(QWidget* window, const QRect& rect)
    {
        (void)window;
        (void)rect;
        return {};
    }
};

// The top of the reader stack (Display.cpp, readerStack(), which says where a new reader goes):
// the platform's own reader (X11: what the X server shows on screen, or only the window's own
// pixels where the server keeps no picture of the whole screen, as a rootless Xwayland; Win32,
// offscreen and others: the platform's own screen grab), the screen cast in front of it in a
// Wayland session, and the test hooks above them. Made when first asked, which must be with the
// application running: the platform's reader depends on its platform plugin. The program reaches
// it through the picture box; tests may read it directly.
DisplayReader& displayReader();

// Anything that may change what the screen shows (drawing, moves, showing, pumped events) advances
// this count, so that a readback snapshot is known to be still true while it stays the same.
namespace detail {
inline std::uint64_t displayEpoch = 1;
} // namespace detail
inline std::uint64_t displayEpoch() { return detail::displayEpoch; }
inline void touchDisplay() { ++detail::displayEpoch; }


namespace testing {
// A display fault: called with every successful readback before it is returned, with the
// top-level window and the rect read; it may change pixels of `image`. Pass an empty function to
// remove it.
using DisplayFault = std::function<void(QWidget* window, const QRect& rect, QImage& image)>;
void setDisplayFault(DisplayFault fault);
// Replaces every reader below the test fault (null restores them). The X11 backend's own hooks
// are in platform/x11/X11Testing.h.
void setDisplayReader(std::unique_ptr<DisplayReader> reader);
} // namespace testing

} // namespace tk
