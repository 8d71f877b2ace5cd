// Screenshots of the stability tester under X: the generator after chosen images, the main and
// about windows, each cropped to its window and written as PNG by ImageMagick's import, and the
// message of a calculation error over the generator, made by a changed point in the first sweep.
// Usage: kestrom_screenshots <output-folder> [image counts...] (default 3 116)
#include "kestrom/frmAbout.h"
#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"

#include "toolkit/app/Program.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// A run that has not given its picture by then is stopped and the picture reported as failed, so
// that the program always ends: a sweep of levels 2 to 80 is 237 images.
constexpr int kImagesPerSweep = 237;
constexpr qint64 kTimeLimitMs = 120'000;

// Lets every pending paint reach the screen, then grabs the screen's `r`.
bool shootRect(const QRect& r, const QString& path)
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    const int status = QProcess::execute(QStringLiteral("import"), {"-window", "root", "-crop", crop, path});
    std::printf("%s %s\n", status == 0 ? "wrote" : "FAILED", qPrintable(path));
    return status == 0;
}

// The window with its frame: a window just shown gets its frame from the window manager a little
// later, so that is waited for (at most two seconds; without a window manager there is none).
bool shoot(QWidget* window, const QString& path)
{
    for (int i = 0; i < 100 && window->frameGeometry() == window->geometry(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return shootRect(window->frameGeometry(), path);
}

// The generator with one point of its first image changed in the first sweep: the second sweep
// finds the difference and shows its message above the generator. Without a message by the end
// of the second sweep, or within the time limit, the run is stopped.
bool shootCalculationError(kestrom::frmMain& main, const QString& path)
{
    auto& gen = tk::form<kestrom::frmFractal>();
    kestrom::testing::seams(gen).injectedFault = kestrom::testing::InjectedFault{1, 17, kestrom::FractalFunction::Sine, {205, 100}};
    bool ok = false, shot = false, gaveUp = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (shot || gaveUp)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shot = true;
            ok = shootRect(gen.window()->frameGeometry().united(box->frameGeometry()), path);
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (gen.IsLoaded() && (gen.lblNum.Caption().toInt() > 2 * kImagesPerSweep || clock.hasExpired(kTimeLimitMs))) {
            gaveUp = true;
            gen.cmdStop.click();
        }
    });
    poll.start();
    main.cmdBegin.click();
    kestrom::testing::seams(gen).injectedFault.reset();
    if (!shot)
        std::printf("FAILED %s: no message appeared%s\n", qPrintable(path),
                    gaveUp ? " by the end of the second sweep or the time limit" : "");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    tk::installDefaultFont();
    if (argc < 2) {
        std::fprintf(stderr, "usage: kestrom_screenshots <output-folder> [image counts...]\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    std::set<int> counts;
    for (int i = 2; i < argc; ++i) {
        bool number = false;
        const int n = QString::fromLocal8Bit(argv[i]).toInt(&number);
        if (!number || n < 1) {
            std::fprintf(stderr, "kestrom_screenshots: %s is not an image count (1 or more)\n", argv[i]);
            return 1;
        }
        counts.insert(n);
    }
    if (counts.empty())
        counts = {3, 116};
    const int last = *counts.rbegin();

    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    bool ok = true;
    std::set<int> taken;
    bool stopAsked = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // A sound run shows no message; one that does is answered so that the run can end.
            std::printf("FAILED: the run showed a message: %s\n", qPrintable(box->text()));
            ok = false;
            box->button(QMessageBox::Ok)->click();
            return;
        }
        if (!gen.IsLoaded() || stopAsked)
            return;
        const int n = gen.lblNum.Caption().toInt();
        if (counts.count(n) && !taken.count(n)) {
            taken.insert(n);
            ok &= shoot(gen.window(), folder.filePath(QStringLiteral("kestrom-image%1.png").arg(n)));
        }
        // Past the last count, or out of time, the run ends whether or not every picture was taken.
        if (n >= last || clock.hasExpired(kTimeLimitMs)) {
            stopAsked = true;
            gen.cmdStop.click();
        }
    });
    watcher.start();
    main.cmdBegin.click();
    watcher.stop();
    for (const int n : counts) {
        if (!taken.count(n)) {
            std::printf("FAILED kestrom-image%d.png: image %d was not seen\n", n, n);
            ok = false;
        }
    }

    ok &= shootCalculationError(main, folder.filePath(QStringLiteral("kestrom-calculation-error.png")));
    ok &= shoot(main.window(), folder.filePath(QStringLiteral("kestrom-main.png")));
    main.cmdAbout.click();
    ok &= shoot(tk::form<kestrom::frmAbout>().window(), folder.filePath(QStringLiteral("kestrom-about.png")));
    if (!ok)
        std::printf("FAILED: not every screenshot was taken\n");
    // Ends as tk::End does, with the outcome as the exit status.
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);
}
