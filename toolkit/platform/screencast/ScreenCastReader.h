// The reader of a Wayland session: what the compositor shows, from the desktop's screen cast.
#pragma once

#include "toolkit/platform/Display.h"
#include "toolkit/platform/screencast/FrameMapping.h"
#include "toolkit/platform/screencast/ScreenCast.h"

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

    // How long a read waits for the first frame after the last change, and then, while the frame
    // does not show the X server's pixels, for a later one (a frame may have been made just before
    // the compositor had the last change).
    static constexpr std::chrono::milliseconds kFirstFrameBound{1000};
    static constexpr std::chrono::milliseconds kSettleBound{120};

private:
    enum class Mode { Inner, Cast };
    // Where the pixels at `rect` of `window` lie on the X root; empty when that cannot be told.
    static QRect onRoot(QWidget* window, const QRect& rect);
    FrameMapping mappingFor(const Frame& frame) const;

    std::unique_ptr<DisplayReader> m_inner;
    std::unique_ptr<ScreenCast> m_cast; // kept for the program run once asked
    bool m_asked = false;
    QString m_refusal; // why the cast cannot be had in this program run
    Mode m_mode = Mode::Inner;
};

} // namespace tk::screencast
