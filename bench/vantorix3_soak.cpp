// Soak: many consecutive test runs in one video tester, sampling resident memory, which must stay
// flat apart from the console's own growth. Run under X: bench/vantorix3_soak.sh [runs].
#include "support/Stage.h"

#include "vantorix3/frmMain.h"

#include "toolkit/Form.h"
#include "toolkit/Runtime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>


int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "this soak needs an X display (run bench/vantorix3_soak.sh)\n");
        return 1;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
    tk::installDefaultFont();
    tk::testing::setAppPath(QStringLiteral(PROGRAM_DIR));
    auto& main = tk::form<vantorix3::frmMain>();
    main.Show();
    const int bitmaps = main.Quarnvell->GetBitmapCount() + 1;

    std::printf("%d test runs of %d bitmaps each\n%6s %12s %14s %10s\n", runs, bitmaps, "run", "VmRSS (kB)",
                "console chars", "run (ms)");
    const long first = testsupport::processMemoryKb("VmRSS");
    long afterFirst = 0;
    long last = 0;
    int run = 0;
    QElapsedTimer timer;
    // Each click comes from the event loop, as a user's does, so that what the loop does between
    // clicks (deleting closed windows among it) happens here too.
    std::function<void()> next = [&] {
        if (run == runs) {
            QCoreApplication::quit();
            return;
        }
        ++run;
        timer.start();
        main.cmdBeginTest.click();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        last = testsupport::processMemoryKb("VmRSS");
        if (run == 1)
            afterFirst = last;
        if (run == 1 || run % 10 == 0)
            std::printf("%6d %12ld %14lld %10.1f\n", run, last, static_cast<long long>(main.txtConsole.Text().size()), ms);
        QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    QApplication::exec();
    std::printf("before the first run %ld kB; after it %ld kB; after run %d %ld kB: %+ld kB over %d runs\n", first,
                afterFirst, runs, last, last - afterFirst, runs - 1);
    std::printf("score of the last run: %s\n", qPrintable(main.Quarnvell ? main.lblScore.Caption() : QString()));
    return 0;
}
