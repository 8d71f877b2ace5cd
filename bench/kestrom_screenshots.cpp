// Screenshots of the stability tester under X: the generator after chosen images, the main and
// about windows, each cropped to its window and written as PNG by ImageMagick's import, and the
// message of a calculation error over the generator, made by a changed point in the first sweep.
// Usage: kestrom_screenshots <output-folder> [image counts...] (default 3 116)
#include "kestrom/frmAbout.h"
#include "kestrom/frmFractal.h"
#include "kestrom/frmMain.h"

#include "toolkit/Runtime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <set>

namespace {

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

bool shoot(QWidget* window, const QString& path)
{
    return shootRect(window->frameGeometry(), path);
}

// The generator with one point of its first image changed in the first sweep: the second sweep
// finds the difference and shows its message above the generator.
bool shootCalculationError(kestrom::frmMain& main, const QString& path)
{
    auto& gen = tk::form<kestrom::frmFractal>();
    gen.injectedFault = kestrom::frmFractal::InjectedFault{1, 17, kestrom::FractalFunction::Sine, {205, 100}};
    bool ok = false, shot = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || shot)
            return;
        shot = true;
        ok = shootRect(gen.window()->frameGeometry().united(box->frameGeometry()), path);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    main.cmdBegin.click();
    gen.injectedFault.reset();
    if (!shot)
        std::printf("FAILED %s: no message appeared\n", qPrintable(path));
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
    for (int i = 2; i < argc; ++i)
        counts.insert(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.empty())
        counts = {3, 116};
    const int last = *counts.rbegin();

    auto& main = tk::form<kestrom::frmMain>();
    main.Show();
    auto& gen = tk::form<kestrom::frmFractal>();
    bool ok = true;
    std::set<int> taken;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, &watcher, [&] {
        if (!gen.IsLoaded())
            return;
        const int n = gen.lblNum.Caption().toInt();
        if (!counts.count(n) || taken.count(n))
            return;
        taken.insert(n);
        ok &= shoot(gen.window(), folder.filePath(QStringLiteral("kestrom-image%1.png").arg(n)));
        if (n == last)
            gen.cmdStop.click();
    });
    watcher.start();
    main.cmdBegin.click();
    watcher.stop();

    ok &= shootCalculationError(main, folder.filePath(QStringLiteral("kestrom-calculation-error.png")));
    ok &= shoot(main.window(), folder.filePath(QStringLiteral("kestrom-main.png")));
    main.cmdAbout.click();
    ok &= shoot(tk::form<kestrom::frmAbout>().window(), folder.filePath(QStringLiteral("kestrom-about.png")));
    std::fflush(stdout);
    tk::End();
}
