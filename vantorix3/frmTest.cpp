// The test window and the artifact test run.
#include "frmTest.h"

#include "frmMain.h"

#include "toolkit/Runtime.h"

namespace vantorix3 {

void frmTest::Build()
{
    setCaption(QString());
    setClientSize(6900, 6030);
    setWindowState(2);
    setBorderStyle(0);
    setShowInTaskbar(false);
    setStartUpPosition(2);
    setBackColor(tk::RGB(0, 0, 0));

    // Its own X window, so that every change of place is a window move carried out on screen.
    pctTest.setNativeWindow(true);
    pctTest.setVisible(false);
    pctTest.create({1800, 1440, 4335, 3495});
    pctTest.setBackColor(0x80000005u);
    pctTest.setForeColor(0x80000008u);
    pctTest.setTabIndex(0);

    lblStatus.create({0, 0, 720, 510});
    lblStatus.setCaption(QStringLiteral("$$$"));
    lblStatus.setForeColor(tk::RGB(0, 255, 0));
    lblStatus.setBackStyle(0);
    lblStatus.setFont({QStringLiteral("Arial"), 21.75, true});
    lblStatus.setAutoSize(true);
    lblStatus.setTabIndex(1);
}

void frmTest::Form_Load()
{
    std::int16_t failing = -1; // the bitmap whose cycle is running, for the failure line
    try {
        engine().SetTestObject(pctTest);
        engine().ConsoleTextAdd(QStringLiteral("Set quarnvell test object successful."));
        Show();
        tk::DoEvents();
        pctTest.setVisible(true);
        const auto [left, top] = firstPlacement(ScaleWidth(), ScaleHeight());
        pctTest.Move(left, top);

        const std::int16_t lastIndex = tk::CInt(engine().GetBitmapCount());
        std::int32_t TotalScore = 0;
        for (std::int16_t BitmapIndex = 0; BitmapIndex <= lastIndex; ++BitmapIndex) {
            failing = BitmapIndex;
            const QString i = tk::CStr(BitmapIndex);
            engine().ConsoleTextAdd(QStringLiteral("Loading bitmap") + i);
            engine().LoadBitmap(BitmapIndex);
            engine().ConsoleTextAdd(QStringLiteral("Recording pixels for bitmap") + i);
            lblStatus.setCaption(QStringLiteral("Recording original pixel data..."));
            engine().RecordPixels();
            engine().ConsoleTextAdd(QStringLiteral("Testing bitmap") + i);
            lblStatus.setCaption(QStringLiteral("Testing..."));

            clsQuarnvell& quarnvell = engine();
            runMotionLoop([this] { return std::pair{ScaleWidth(), pctTest.ScaleWidth()}; },
                          [this] { return std::pair{ScaleHeight(), pctTest.ScaleHeight()}; },
                          [&quarnvell](std::int32_t PicLeft, std::int32_t PicTop) { quarnvell.MoveTestObject(PicLeft, PicTop); });

            tk::DoEvents();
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

} // namespace vantorix3
