// Child decodes under a chosen heap fill.
#include "HeapFill.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace corpus {

DecodeRun decodeWithHeapFill(const QString& tool, const QStringList& args, int fill)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // AddressSanitizer fills new blocks itself, up to max_malloc_fill_size bytes of each;
    // glibc fills them with the byte's complement when perturbing, but only those it takes from
    // its arenas: a block handed back from its per-thread cache of freed blocks keeps what it
    // held, so the cache is turned off.
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    if (!asan.isEmpty())
        asan += QLatin1Char(':');
    asan += QStringLiteral("malloc_fill_byte=%1:max_malloc_fill_size=1073741824").arg(fill);
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    QString tunables = env.value(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.isEmpty())
        tunables += QLatin1Char(':');
    tunables += QStringLiteral("glibc.malloc.perturb=%1:glibc.malloc.tcache_count=0").arg(fill ^ 0xFF);
    env.insert(QStringLiteral("GLIBC_TUNABLES"), tunables);
    env.insert(QStringLiteral("HEAP_FILL"), QString::number(fill));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(tool, args);
    DecodeRun run;
    if (!child.waitForStarted(10000)) {
        run.errors = child.errorString();
        return run;
    }
    child.closeWriteChannel();
    if (!child.waitForFinished(600000))
        child.kill();
    child.waitForFinished(5000);
    run.lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = QString::fromLocal8Bit(child.readAllStandardError());
    run.finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    return run;
}

bool hasSanitizerReport(const QString& errors)
{
    return errors.contains(QLatin1String("ERROR: AddressSanitizer")) || errors.contains(QLatin1String("ERROR: LeakSanitizer"))
        || errors.contains(QLatin1String("runtime error: "));
}

} // namespace corpus
