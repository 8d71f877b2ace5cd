// The reader of a Wayland session: what the compositor shows, from the desktop's screen cast.
#pragma once

#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"
#include "toolkit/platform/screencast/FrameMapping.h"
#include "toolkit/platform/screencast/ScreenCast.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tk::screencast {

// Stands in front of the platform's reader (`inner`). Where that reader sees only our own
// window's pixels (a rootless Xwayland) and a Wayland compositor runs, a test run reads the
// monitor's frames from the screen-cast portal instead, when the desktop allows it and the frames
// show the X server's pixels one to one (or in whole blocks); otherwise, and everywhere else, it
// reads through `inner` as that reader always does. The portal is asked once per program run, at
// the first run that needs it; elsewhere the module is never loaded.
class ScreenCastReader final : public DisplayReader {
public:
    // How the mark is made and where the window's client area ends: the platform's native child
    // and its size of the window unless given (tests give their own).
    struct MarkMaker {
        std::function<std::unique_ptr<platform::NativeChild>(QWidget* window)> make;
        std::function<QSize(QWidget* window)> clientSize;
    };
    explicit ScreenCastReader(std::unique_ptr<DisplayReader> inner, MarkMaker marks = {});
    ~ScreenCastReader() override;

    Readback read(QWidget* window, const QRect& rect) override;
    bool seesOtherWindows() override;
    QString beginRun() override;
    QString checkAtRest(QWidget* window, const QRect& rect) override;

    // How long a read waits for the frame that shows its mark. A compositor shows a change within
    // two frames (about 35 ms at 60 Hz, measured, and some hundreds on a machine loaded with
    // software rendering); the picture at rest right after the window shows may also wait out the
    // desktop's animation of a new window.
    static constexpr std::chrono::milliseconds kMarkBound{2000};
    static constexpr std::chrono::milliseconds kRestBound{3000};

private:
    enum class Mode { Inner, Cast };
    // Where the pixels at `rect` of `window` lie on the X root; empty when that cannot be told.
    static QRect onRoot(QWidget* window, const QRect& rect);
    FrameMapping mappingFor(const Frame& frame) const;
    // Shows the mark, one pixel of our own on the test window next to the picture at `rect` (a
    // little below it, or where that is off the window, above, left or right of it: near the
    // screen's middle, where desktops put no panel), in its next shade; false where no mark can be
    // had. The mark's change reaches the compositor in the same update of the window as every
    // change made before it (the picture's moves among them), so the first frame after the change
    // that shows the new shade shows everything that came before. The mark is there only while a
    // read waits for its frame: it never lies over the picture as the picture moves.
    bool changeMark(QWidget* window, const QRect& rect);
    void hideMark();
    // The first frame that came after the mark's last change and shows its present shade, waiting
    // up to `bound`; invalid when none came by then.
    Frame frameShowingMark(QWidget* window, std::chrono::milliseconds bound);
    // Gives up a cast whose stream stopped: every later run reads through `inner` and says why in
    // its one line.
    QString castStopped(const QString& why);
    // The window of another program that the frame shows over the picture at `root`, if any: one
    // the window system stacks above ours, or one below ours inside which the frame differs from
    // the X server's pixels (a compositor may draw an X window above ours whatever the X server's
    // order). Asked after the frame came, so that a window which appeared before it is known.
    std::optional<CoveringWindow> coveringInFrame(QWidget* window, const QRect& rect, const QRect& root, const QImage& shown,
                                                  const QImage& held);

    // Ends the cast and takes the mark away while the application and its bus connection are
    // still there (the reader itself outlives them: it goes with the program's statics).
    void release();

    std::unique_ptr<DisplayReader> m_inner;
    MarkMaker m_marks;
    std::unique_ptr<ScreenCast> m_cast; // kept for the program run once asked
    QPointer<QObject> m_releaser;       // a child of the application that calls release() as it goes
    bool m_asked = false;
    QString m_refusal; // why the cast cannot be had in this program run
    Mode m_mode = Mode::Inner;
    std::unique_ptr<platform::NativeChild> m_mark;
    QRect m_markRect;     // in device pixels of the window
    QRgb m_markBase = 0;  // the window's own colour there
    QRgb m_markShade = 0; // what the mark shows now: a shade off the base
    int m_markStep = 0;
    Clock::time_point m_markChanged{}; // when the mark last changed: no frame before shows it
};

} // namespace tk::screencast
