// The test window: the whole artifact test run lives in its Form_Load.
#pragma once

#include "toolkit/core/Error.h"
#include "toolkit/forms/Controls.h"
#include "toolkit/forms/Form.h"
#include "toolkit/forms/PictureBox.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

namespace vantorix3 {

class frmTest : public tk::Form {
public:
    tk::PictureBox pctTest{*this, "pctTest"};
    tk::Label lblStatus{*this, "lblStatus"};

protected:
    void Build() override;
    void Form_Load() override;

private:
    // Pumps events once; the user may close the window in there.
    void pump();
    // Whether the run's window is still open; when not, says so on the console.
    bool stillOpen();
    // Fails when the picture would leave the screen somewhere on its path.
    void checkPictureFits(double w, double h);

    bool m_running = false;
};

namespace testing {
// Runs `hook` at the start of each of the run's pumps (an empty function removes it).
void setPumpHook(std::function<void()> hook);
} // namespace testing

// Where the picture first goes, before any bitmap is loaded: Left is half the window's height and
// Top half its width (the motion loop pairs them the other way round).
inline std::pair<float, float> firstPlacement(float ScaleWidth, float ScaleHeight)
{
    return {ScaleHeight / 2, ScaleWidth / 2};
}

// The motion loop: moves the picture's top-left corner 71,901 times along an ellipse of half-axes
// 50 and 30 pixels around the place that centres it. `widths()` and `heights()` return the
// window's and the picture's current size ({W, w} and {H, h}) and are asked on every pass;
// `moveTo(left, top)` is called on every pass, also when the place did not change.
template <class Widths, class Heights, class MoveTo>
void runMotionLoop(Widths&& widths, Heights&& heights, MoveTo&& moveTo)
{
    constexpr double kRadiansPerDegree = 3.1415 / 180;
    for (double Angle = 1; Angle <= 720; Angle += 0.01) {
        const double r = Angle * kRadiansPerDegree;
        std::int32_t PicLeft = tk::CLng(std::cos(r) * 50);
        std::int32_t PicTop = tk::CLng(-std::sin(r) * 30);
        const std::pair<float, float> across = widths();
        PicLeft = tk::CLng(PicLeft + static_cast<double>(across.first) / 2 - static_cast<double>(across.second) / 2);
        const std::pair<float, float> down = heights();
        PicTop = tk::CLng(PicTop + static_cast<double>(down.first) / 2 - static_cast<double>(down.second) / 2);
        moveTo(PicLeft, PicTop);
    }
}

} // namespace vantorix3
