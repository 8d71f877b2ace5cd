// Soak: many consecutive test runs in one video tester, timing each run and sampling resident
// memory, and the cost of one console line against the length of the console.
// Run under X through bench/vantorix3_soak.sh, which runs it once per console kind and sets the
// results side by side.
//
//   vantorix3_soak [--whole-text] [--folder DIR] [RUNS]     RUNS test runs (default 1000)
//   vantorix3_soak --line-cost                               line cost, both console kinds
//
// --whole-text makes the console do again, on every line, the work over its whole text that
// writing the whole text back did before appending became cheap: the reference.
#include "Spread.h"

#include "support/Stage.h"

#include "vantorix3/frmMain.h"

#include "toolkit/app/Program.h"
#include "toolkit/forms/Form.h"
#include "toolkit/forms/TextBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <time.h>

namespace {

using bench::Spread;
using bench::spread;

// Labels take the first 38 columns and values the next 38, so that the script can set the
// columns of two runs side by side.
void row(const char* label, const QString& value)
{
    std::printf("%-38s%-38s\n", label, qPrintable(value));
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The console as it was before appending became cheap, kept here as the reference: a line then
// went through setting the box's whole text, which copied and scanned it for line breaks,
// converted it to the view's form, compared that with the form last shown, had the view's change
// compared against its whole text, and walked it again to place the caret at the end. The box
// itself now only appends; on every change of its view this repeats that work over the whole
// text, so that each line costs what it cost then.
class WholeTextReference {
public:
    explicit WholeTextReference(tk::TextBox& box)
        : m_box(box)
    {
        auto* edit = static_cast<QPlainTextEdit*>(box.widget());
        m_connection = QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit] { redo(*edit); });
    }
    ~WholeTextReference() { QObject::disconnect(m_connection); }
    WholeTextReference(const WholeTextReference&) = delete;
    WholeTextReference& operator=(const WholeTextReference&) = delete;

private:
    void redo(const QPlainTextEdit& edit)
    {
        const QString text(m_box.Text().constData(), m_box.Text().size()); // the copy that joining made
        const qsizetype pairs = text.count(u"\r\n");
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const bool extends = shown.startsWith(m_shown);
        m_shown = shown;
        const bool ours = edit.toPlainText() == m_shown;
        qsizetype caret = text.size();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n'))
                --caret;
        }
        // Kept where the compiler cannot drop the work.
        m_sink = m_sink + pairs + (extends ? 1 : 0) + (ours ? 1 : 0) + caret;
    }

    tk::TextBox& m_box;
    QMetaObject::Connection m_connection;
    QString m_shown;
    volatile qsizetype m_sink = 0;
};

QString spreadText(const Spread& s)
{
    if (!s.measured())
        return QStringLiteral("FAILED: not measured");
    QString text = QString::asprintf("%.1f / %.1f / %.1f", s.min, s.median, s.max);
    if (s.notMeasured != 0)
        text += QStringLiteral(" (%1 failed)").arg(s.notMeasured);
    return text;
}

int soak(int runs, const QString& folder, bool wholeText)
{
    tk::testing::setAppPath(folder);
    auto& main = tk::form<vantorix3::frmMain>();
    main.Show();
    std::unique_ptr<WholeTextReference> reference;
    if (wholeText)
        reference = std::make_unique<WholeTextReference>(main.txtConsole);
    const int bitmaps = main.Quarnvell->GetBitmapCount() + 1;
    std::fprintf(stderr, "%s console: %d test runs of %d bitmaps each\n", wholeText ? "whole-text" : "appending",
                 runs, bitmaps);

    struct Run {
        double ms;
        double cpuMs; // the user-interface thread's own time, which other load on the machine barely moves
        long rssKb;
        qsizetype chars;
        bool scored; // the run ended with a score; a run that failed is no measurement of a run
    };
    std::vector<Run> done;
    done.reserve(static_cast<std::size_t>(runs));
    const long before = testsupport::processMemoryKb("VmRSS");
    QElapsedTimer timer;
    // Each click comes from the event loop, as a user's does, so that what the loop does between
    // clicks (deleting closed windows among it) happens here too.
    std::function<void()> next = [&] {
        if (static_cast<int>(done.size()) == runs) {
            QCoreApplication::quit();
            return;
        }
        // Only a run that reaches its end writes the score, so an empty caption afterwards is a
        // run that failed.
        main.lblScore.setCaption(QString());
        const double cpuStart = threadCpuMs();
        timer.start();
        main.cmdBeginTest.click();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpuStart;
        const bool scored = !main.lblScore.Caption().isEmpty();
        done.push_back({ms, cpuMs, testsupport::processMemoryKb("VmRSS"), main.txtConsole.Text().size(), scored});
        if (!scored)
            std::fprintf(stderr, "  run %zu FAILED: it ended without a score\n", done.size());
        if (done.size() % 100 == 0)
            std::fprintf(stderr, "  run %zu: %.1f ms\n", done.size(), ms);
        QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    QApplication::exec();
    if (static_cast<int>(done.size()) != runs || runs < 1) {
        std::fprintf(stderr, "the soak ended after %zu of %d runs\n", done.size(), runs);
        return 1;
    }

    // Single runs scatter by a fifth from one to the next, so the ends are compared as windows:
    // twenty runs each, or each half of a shorter soak.
    const int window = std::max(1, std::min(20, runs / 2));
    auto windowSpread = [&](int from, double Run::*field) {
        std::vector<double> values;
        for (int i = from; i < from + window; ++i) {
            const Run& r = done[static_cast<std::size_t>(i)];
            values.push_back(r.scored ? r.*field : bench::kNotMeasured);
        }
        return spread(values);
    };
    const auto failed = std::count_if(done.begin(), done.end(), [](const Run& r) { return !r.scored; });
    const Spread first = windowSpread(0, &Run::ms);
    const Spread last = windowSpread(runs - window, &Run::ms);
    const Spread firstCpu = windowSpread(0, &Run::cpuMs);
    const Spread lastCpu = windowSpread(runs - window, &Run::cpuMs);
    row("console", wholeText ? QStringLiteral("whole text (before)") : QStringLiteral("appending (after)"));
    row("bitmaps per run", QString::number(bitmaps));
    // Every run for short soaks; otherwise the first ten, every hundredth and the last ten.
    for (int i = 0; i < runs; ++i) {
        const int n = i + 1;
        if (runs > 30 && n > 10 && n % 100 != 0 && n <= runs - 10)
            continue;
        const Run& r = done[static_cast<std::size_t>(i)];
        const QByteArray label = QStringLiteral("run %1: ms, CPU ms, VmRSS kB, chars").arg(n).toUtf8();
        row(label.constData(), r.scored ? QString::asprintf("%.1f  %.1f  %ld  %lld", r.ms, r.cpuMs, r.rssKb,
                                                            static_cast<long long>(r.chars))
                                        : QStringLiteral("FAILED: no score"));
    }
    const QByteArray firstLabel = QStringLiteral("runs 1-%1 ms min/median/max").arg(window).toUtf8();
    const QByteArray lastLabel = QStringLiteral("runs %1-%2 ms min/median/max").arg(runs - window + 1).arg(runs).toUtf8();
    const QByteArray firstCpuLabel = QStringLiteral("runs 1-%1 CPU ms min/median/max").arg(window).toUtf8();
    const QByteArray lastCpuLabel =
        QStringLiteral("runs %1-%2 CPU ms min/median/max").arg(runs - window + 1).arg(runs).toUtf8();
    row(firstLabel.constData(), spreadText(first));
    row(lastLabel.constData(), spreadText(last));
    row(firstCpuLabel.constData(), spreadText(firstCpu));
    row(lastCpuLabel.constData(), spreadText(lastCpu));
    const QByteArray ratioLabel = QStringLiteral("run %1 / run 1: ms, CPU ms").arg(runs).toUtf8();
    row(ratioLabel.constData(), done.back().scored && done.front().scored
                                    ? QString::asprintf("%.3f  %.3f", done.back().ms / done.front().ms,
                                                        done.back().cpuMs / done.front().cpuMs)
                                    : QStringLiteral("FAILED: a run without a score"));
    const bool windowsMeasured = first.measured() && last.measured();
    row("late / early window median: ms, CPU",
        windowsMeasured ? QString::asprintf("%.3f  %.3f", last.median / first.median, lastCpu.median / firstCpu.median)
                        : QStringLiteral("FAILED: no run with a score"));
    row("late / early window min: ms, CPU",
        windowsMeasured ? QString::asprintf("%.3f  %.3f", last.min / first.min, lastCpu.min / firstCpu.min)
                        : QStringLiteral("FAILED: no run with a score"));
    row("VmRSS before run 1, kB", QString::number(before));
    row("VmRSS growth after run 1, kB", QString::number(done.back().rssKb - done.front().rssKb));
    if (runs > 1)
        row("  per run, kB", QString::asprintf("%.1f", static_cast<double>(done.back().rssKb - done.front().rssKb) /
                                                           (runs - 1)));
    row("score of the last run", done.back().scored ? main.lblScore.Caption() : QStringLiteral("FAILED: none"));
    row("runs without a score", failed == 0 ? QStringLiteral("0")
                                            : QStringLiteral("FAILED: %1 of %2").arg(failed).arg(runs));
    return failed == 0 ? 0 : 1;
}

// The cost of one console line, through the engine, on the main window's console after it was
// filled to `chars` characters of lines like the test run's.
Spread lineCost(qsizetype chars, const QString& folder, bool wholeText)
{
    tk::testing::resetForms();
    tk::testing::setAppPath(folder);
    auto& main = tk::form<vantorix3::frmMain>();
    main.Show();
    std::unique_ptr<WholeTextReference> reference;
    if (wholeText)
        reference = std::make_unique<WholeTextReference>(main.txtConsole);
    QString filler;
    while (filler.size() < chars)
        filler += QStringLiteral("Recording pixels for bitmap%1\r\n").arg(filler.size() % 1000);
    main.txtConsole.setText(main.txtConsole.Text() + filler);
    QApplication::processEvents();
    std::vector<double> us;
    QElapsedTimer timer;
    for (int i = 0; i < 200; ++i) {
        timer.start();
        main.Quarnvell->ConsoleTextAdd(QStringLiteral("Testing bitmap%1").arg(i));
        us.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e3);
        if (i % 20 == 0)
            QApplication::processEvents(); // paints now and then, as a run's pumps do
    }
    return spread(us);
}

int lineCosts(const QString& folder)
{
    std::printf("console line cost in microseconds, min / median / max of 200 lines\n");
    std::printf("%-22s%-30s%-30s%s\n", "chars in console", "whole text (before)", "appending (after)", "median ratio");
    for (const qsizetype chars : {qsizetype{0}, qsizetype{4'000}, qsizetype{153'000}, qsizetype{500'000}, qsizetype{2'000'000}}) {
        const Spread before = lineCost(chars, folder, true);
        const Spread after = lineCost(chars, folder, false);
        std::printf("%-22lld%-30s%-30s%.2f\n", static_cast<long long>(chars), qPrintable(spreadText(before)),
                    qPrintable(spreadText(after)), before.median / after.median);
    }
    tk::testing::resetForms();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "this soak needs an X display (run bench/vantorix3_soak.sh)\n");
        return 1;
    }
    int runs = 1000;
    bool wholeText = false;
    bool lineCostOnly = false;
    QString folder = QStringLiteral(PROGRAM_DIR);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--whole-text")) {
            wholeText = true;
        } else if (arg == QLatin1String("--line-cost")) {
            lineCostOnly = true;
        } else if (arg == QLatin1String("--folder") && i + 1 < argc) {
            folder = QString::fromLocal8Bit(argv[++i]);
        } else {
            bool ok = false;
            runs = arg.toInt(&ok);
            if (!ok || runs < 1) {
                std::fprintf(stderr, "usage: vantorix3_soak [--whole-text] [--folder DIR] [RUNS] | --line-cost\n");
                return 2;
            }
        }
    }
    tk::installDefaultFont();
    return lineCostOnly ? lineCosts(folder) : soak(runs, folder, wholeText);
}
