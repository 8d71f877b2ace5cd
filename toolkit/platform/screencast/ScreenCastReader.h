// The reader of a Wayland session: what the compositor shows, from the desktop's screen cast.
#pragma once

#include "toolkit/platform/Display.h"
#include "toolkit/platform/Platform.h"
#include "toolkit/platform/screencast/FrameMapping.h"
#include "toolkit/platform/screencast/ScreenCast.h"

#include <QPointer>

#include <chrono>
#include <memory>

namespace tk::screencast {

// Stands in front of the platform's reader (`inner`). Where that reader sees only our own
// window's pixels (a rootless Xwayland) and a Wayland compositor runs, a test run reads the
// monitor's frames from the screen-cast portal instead, when the desktop allows it and the frames
// show the X server's pixels one to one (or in whole blocks); otherwise, and everywhere else, it
// reads through `inner` as that reader always does. The portal is asked once per program run, at
// the first run that needs it; elsewhere the module is never loaded.
class ScreenCastReader final : public DisplayReader {
public:
    explicit ScreenCastReader(std::unique_ptr<DisplayReader> inner);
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
    // Changes the mark, one pixel of our own in the window's bottom-right corner, to its next
    // shade; false where no mark can be had. The mark's change reaches the compositor in the same
    // update of the window as every change made before it (the picture's moves among them), so
    // the first frame that shows the new shade shows everything that came before.
    bool changeMark(QWidget* window);
    // The first frame that shows the mark's present shade, waiting up to `bound`; invalid when
    // none came by then.
    Frame frameShowingMark(QWidget* window, std::chrono::milliseconds bound);

    // Ends the cast and takes the mark away while the application and its bus connection are
    // still there (the reader itself outlives them: it goes with the program's statics).
    void release();

    std::unique_ptr<DisplayReader> m_inner;
    std::unique_ptr<ScreenCast> m_cast; // kept for the program run once asked
    QPointer<QObject> m_releaser;       // a child of the application that calls release() as it goes
    bool m_asked = false;
    QString m_refusal; // why the cast cannot be had in this program run
    Mode m_mode = Mode::Inner;
    std::unique_ptr<platform::NativeChild> m_mark;
    QRect m_markRect;     // in device pixels of the window
    QRgb m_markBase = 0;  // the window's own colour there
    QRgb m_markShade = 0; // what the mark shows now: the base, or a shade off it
    int m_markStep = 0;
};

} // namespace tk::screencast
