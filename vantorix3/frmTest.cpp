// The test window and the artifact test run.
#include "frmTest.h"

#include "frmMain.h"

#include "toolkit/core/Codes.h"
#include "toolkit/app/Program.h"
#include "toolkit/picture/PictureLoader.h"

#include <functional>

namespace vantorix3 {

void frmTest::Build()
{
    setCaption(QString());
    setClientSize(6900, 6030);
    setWindowState(tk::WindowState::Maximized);
    setBorderStyle(tk::BorderStyle::None);
    setShowInTaskbar(false);
    setStartUpPosition(tk::StartUpPosition::CenterScreen);
    setBackColor(tk::RGB(0, 0, 0));

    // Its own X window, so that every change of place is a window move carried out on screen.
    pctTest.setNativeWindow(true);
    pctTest.setVisible(false);
    pctTest.create({1800, 1440, 4335, 3495});
    pctTest.setBackColor(tk::SystemColor::WindowBackground);
    pctTest.setForeColor(tk::SystemColor::WindowText);
    pctTest.setTabIndex(0);

    lblStatus.create({0, 0, 720, 510});
    lblStatus.setCaption(QStringLiteral("$$$"));
    lblStatus.setForeColor(tk::RGB(0, 255, 0));
    lblStatus.setBackStyle(tk::BackStyle::Transparent);
    lblStatus.setFont({QStringLiteral("Arial"), 21.75, true});
    lblStatus.setAutoSize(true);
    lblStatus.setTabIndex(1);
}

namespace {

// The pump of the run; tests reach into it to act as the user does there.
std::function<void()>& pumpHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void frmTest::pump()
{
    if (pumpHook())
        pumpHook()();
    tk::DoEvents();
}

bool frmTest::stillOpen()
{
    if (IsLoaded())
        return true;
    engine().ConsoleTextAdd(QStringLiteral("Test run stopped: the test window was closed."));
    return false;
}

void frmTest::checkPictureFits(double w, double h)
{
    // The check compares what the screen shows, so the picture, w x h pixels, must be on the
    // screen wherever its path takes it: its interior at the ellipse's leftmost and rightmost,
    // top and bottom.
    const double W = ScaleWidth();
    const double H = ScaleHeight();
    const int b = pctTest.borderPixels();
    const std::int32_t left = tk::CLng(-50 + W / 2 - w / 2) + b;
    const std::int32_t right = tk::CLng(50 + W / 2 - w / 2) + b + static_cast<std::int32_t>(w);
    const std::int32_t top = tk::CLng(-30 + H / 2 - h / 2) + b;
    const std::int32_t bottom = tk::CLng(30 + H / 2 - h / 2) + b + static_cast<std::int32_t>(h);
    if (left < 0 || top < 0 || right > W || bottom > H)
        throw tk::Error(tk::ErrorNumber::InvalidPicture,
                        QStringLiteral("the picture, %1 x %2 pixels, does not fit on the %3 x %4 screen along its whole path")
                            .arg(w).arg(h).arg(W).arg(H));
}

void frmTest::Form_Load()
{
    // One run at a time: a Begin Test clicked while a run whose window was closed is still on
    // the stack starts nothing (the window it loaded goes at once); that run ends at its next step.
    if (m_running) {
        Unload();
        return;
    }
    m_running = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{m_running};

    std::int16_t failing = -1; // the bitmap whose cycle is running, for the failure line
    try {
        engine().SetTestObject(pctTest);
        engine().ConsoleTextAdd(QStringLiteral("Set quarnvell test object successful."));
        // Where the screen can be seen only with the desktop's leave, it is asked for before the
        // test window covers the screen; how the screen will be read, when not as usual, is said.
        if (const QString reading = pctTest.beginScreenRun(); !reading.isEmpty())
            engine().ConsoleTextAdd(reading);
        Show();
        pump();
        if (!stillOpen())
            return;
        pctTest.setVisible(true);
        const auto [left, top] = firstPlacement(ScaleWidth(), ScaleHeight());
        pctTest.Move(left, top);

        const std::int16_t lastIndex = tk::CInt(engine().GetBitmapCount());
        std::int32_t TotalScore = 0;
        for (std::int16_t BitmapIndex = 0; BitmapIndex <= lastIndex; ++BitmapIndex) {
            failing = BitmapIndex;
            const QString i = tk::CStr(BitmapIndex);
            engine().ConsoleTextAdd(QStringLiteral("Loading bitmap") + i);
            // A picture too large for its path is refused from its file's header, before it is
            // decoded; the decoded size is checked again.
            if (const QSize size = tk::pictureSize(engine().bitmapPath(BitmapIndex)); size.isValid())
                checkPictureFits(size.width(), size.height());
            engine().LoadBitmap(BitmapIndex);
            checkPictureFits(pctTest.ScaleWidth(), pctTest.ScaleHeight());
            engine().ConsoleTextAdd(QStringLiteral("Recording pixels for bitmap") + i);
            lblStatus.setCaption(QStringLiteral("Recording original pixel data..."));
            engine().RecordPixels();
            // The first picture at rest tells whether the screen shows it as the X server holds it.
            if (BitmapIndex == 0) {
                if (const QString reading = pctTest.checkScreenAtRest(); !reading.isEmpty())
                    engine().ConsoleTextAdd(reading);
            }
            engine().ConsoleTextAdd(QStringLiteral("Testing bitmap") + i);
            lblStatus.setCaption(QStringLiteral("Testing..."));

            clsQuarnvell& quarnvell = engine();
            runMotionLoop([this] { return std::pair{ScaleWidth(), pctTest.ScaleWidth()}; },
                          [this] { return std::pair{ScaleHeight(), pctTest.ScaleHeight()}; },
                          [&quarnvell](std::int32_t PicLeft, std::int32_t PicTop) { quarnvell.MoveTestObject(PicLeft, PicTop); });

            pump();
            if (!stillOpen())
                return;
            engine().ConsoleTextAdd(QStringLiteral("Checking bitmap") + i);
            lblStatus.setCaption(QStringLiteral("Checking for corruption..."));
            engine().TestPixels(BitmapIndex);
            engine().ConsoleTextAdd(QStringLiteral("Bitmap") + i + QStringLiteral(" reported ")
                                    + tk::CStr(engine().GetScore(BitmapIndex)) + QStringLiteral(" artifacts."));
            TotalScore = tk::addChecked(TotalScore, engine().GetScore(BitmapIndex));
            if (BitmapIndex == 32767)
                break; // the 16-bit index cannot go further
        }
        failing = -1;

        engine().ConsoleTextAdd(QString());
        engine().ConsoleTextAdd(QStringLiteral("Score is ") + tk::CStr(TotalScore) + QStringLiteral(" RazareziDedad"));
        tk::form<frmMain>().lblScore.setCaption(tk::CStr(TotalScore) + QStringLiteral(" RazareziDedad"));
        if (TotalScore != 0)
            engine().ConsoleTextAdd(QStringLiteral("You have artifacts...lower your video settings"));
        else
            engine().ConsoleTextAdd(QStringLiteral("You have no artifacts...overclock some more!"));
        Unload();
    } catch (const tk::Error& e) {
        // A failed run closes its window instead of leaving a topmost black screen behind, and
        // says in one line what went wrong; the next Begin Test starts a complete new run.
        const QString what = failing >= 0 ? QStringLiteral("Bitmap") + tk::CStr(failing) + QStringLiteral(" failed: ")
                                              : QStringLiteral("Test run failed: ");
        tk::Resume([&] { engine().ConsoleTextAdd(what + e.Description()); });
        Unload();
        throw;
    }
}

namespace testing {

void setPumpHook(std::function<void()> hook)
{
    pumpHook() = std::move(hook);
}

} // namespace testing

} // namespace vantorix3
