// Mutates BMP files of every kind and puts each mutant through the picture loader twice, in child
// processes whose heaps are filled differently. Counts crashes, sanitizer reports and pictures
// whose pixels differ between the two fills (pixels the file did not define). A tool to run by
// hand, under the sanitize build for the sanitizers' view:
//   fuzz_loader PICTURE_PIXELS [--mutants N] [--seed S] [--keep FOLDER]
#include "BmpFiles.h"
#include "HeapFill.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <random>

namespace {

using Rng = std::mt19937_64;

std::uint32_t pick(Rng& rng, std::uint32_t n)
{
    return static_cast<std::uint32_t>(rng() % n);
}

void poke32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4 && at + i < b.size(); ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

void poke16(QByteArray& b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 2 && at + i < b.size(); ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One change of the kinds that broke decoders before: header fields set to edge values, bit
// flips, cuts, run-length escapes dropped into the data, spans of noise.
void mutateOnce(QByteArray& b, Rng& rng)
{
    static constexpr std::array<std::uint32_t, 28> edges{
        0, 1, 2, 3, 4, 5, 8, 12, 15, 16, 17, 24, 32, 40, 52, 56, 64, 108, 124, 255, 256, 257,
        0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    // Fields of the file and info headers, and of the masks after a 40-byte header.
    static constexpr std::array<int, 17> fields32{2, 10, 14, 18, 22, 30, 34, 38, 42, 46, 50, 54, 58, 62, 66, 70, 74};
    static constexpr std::array<int, 5> fields16{18, 20, 22, 24, 26};
    if (b.isEmpty()) {
        b.append(char(rng()));
        return;
    }
    switch (pick(rng, 8)) {
    case 0:
    case 1: {
        const std::uint32_t v = pick(rng, 4) == 0 ? static_cast<std::uint32_t>(b.size() + pick(rng, 64) - 32) : edges[pick(rng, edges.size())];
        poke32(b, fields32[pick(rng, fields32.size())], v);
        break;
    }
    case 2:
        poke16(b, fields16[pick(rng, fields16.size())], edges[pick(rng, edges.size())]);
        break;
    case 3: { // a bit flip, mostly in the headers and palette
        const qsizetype at = pick(rng, 2) == 0 ? pick(rng, std::min<qsizetype>(b.size(), 200)) : pick(rng, b.size());
        b[at] = char(b[at] ^ (1 << pick(rng, 8)));
        break;
    }
    case 4:
        b.truncate(pick(rng, b.size()));
        break;
    case 5: { // a run-length escape: end of line, end of picture, a move
        static const std::array<QByteArray, 4> escapes{QByteArray("\0\0", 2), QByteArray("\0\1", 2),
                                                       QByteArray("\0\2\x05\x03", 4), QByteArray("\0\2\xFF\xFF", 4)};
        const qsizetype at = pick(rng, b.size());
        const QByteArray& e = escapes[pick(rng, escapes.size())];
        b.replace(at, std::min<qsizetype>(e.size(), b.size() - at), e);
        break;
    }
    case 6: { // a span of noise
        const qsizetype at = pick(rng, b.size());
        const qsizetype n = std::min<qsizetype>(1 + pick(rng, 16), b.size() - at);
        for (qsizetype i = 0; i < n; ++i)
            b[at + i] = char(rng());
        break;
    }
    default: // more data than the header says
        for (std::uint32_t i = 0, n = 1 + pick(rng, 64); i < n; ++i)
            b.append(char(rng()));
        break;
    }
}

struct Tally {
    int mutants = 0;
    int accepted = 0;
    int refused = 0;
    int crashes = 0;
    int reports = 0;
    int undefined = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fuzz_loader PICTURE_PIXELS [--mutants N] [--seed S] [--keep FOLDER]\n");
        return 2;
    }
    const QString tool = args[1];
    int mutants = 1000;
    std::uint64_t seed = 1;
    QString keep = QStringLiteral("fuzz-findings");
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--mutants"))
            mutants = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toULongLong();
        else if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }

    QTemporaryDir work;
    const QList<QByteArray> seeds = corpus::seedBitmaps();
    Rng rng(seed);
    QStringList files;
    for (int i = 0; i < mutants; ++i) {
        QByteArray b = seeds[pick(rng, seeds.size())];
        for (std::uint32_t k = 0, n = 1 + pick(rng, 4); k < n; ++k)
            mutateOnce(b, rng);
        const QString path = work.filePath(QStringLiteral("m%1.bmp").arg(i, 5, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size()) {
            std::fprintf(stderr, "fuzz_loader: cannot write %s\n", qPrintable(path));
            return 1;
        }
        files << path;
    }

    Tally t;
    t.mutants = mutants;
    QStringList findings;
    auto finding = [&](const QString& file, const char* what, const QString& detail) {
        QDir().mkpath(keep);
        const QString kept = keep + QLatin1Char('/') + QFileInfo(file).fileName();
        QFile::remove(kept);
        QFile::copy(file, kept);
        findings << QStringLiteral("%1: %2 %3").arg(kept, QLatin1String(what), detail.left(400));
    };

    constexpr int kBatch = 200;
    for (int from = 0; from < files.size();) {
        const QStringList batch = files.mid(from, kBatch);
        const corpus::DecodeRun a = corpus::decodeWithHeapFill(tool, batch, corpus::kFillA);
        const corpus::DecodeRun b = corpus::decodeWithHeapFill(tool, batch, corpus::kFillB);
        const qsizetype done = std::min(a.lines.size(), b.lines.size());
        for (qsizetype i = 0; i < done; ++i) {
            if (a.lines[i] != b.lines[i]) {
                ++t.undefined;
                finding(batch[i], "undefined picture:", a.lines[i] + QStringLiteral(" / ") + b.lines[i]);
            } else if (a.lines[i].contains(QLatin1String(".bmp ok "))) {
                ++t.accepted;
            } else {
                ++t.refused;
            }
        }
        const QString errors = a.errors + b.errors;
        if (done == batch.size()) {
            // Every file decoded; a report that let the child go on (or one at its exit) is
            // traced to its file by decoding them one by one.
            if (!a.finished || !b.finished || corpus::hasSanitizerReport(errors)) {
                for (const QString& file : batch) {
                    const corpus::DecodeRun alone = corpus::decodeWithHeapFill(tool, {file}, corpus::kFillA);
                    if (corpus::hasSanitizerReport(alone.errors)) {
                        ++t.reports;
                        finding(file, "sanitizer report:", alone.errors);
                    } else if (!alone.finished) {
                        ++t.crashes;
                        finding(file, "crash:", alone.errors);
                    }
                }
            }
            from += static_cast<int>(batch.size());
            continue;
        }
        // The child died on file `done`.
        if (corpus::hasSanitizerReport(errors)) {
            ++t.reports;
            finding(batch[done], "sanitizer report:", errors);
        } else {
            ++t.crashes;
            finding(batch[done], "crash:", errors);
        }
        from += static_cast<int>(done) + 1;
    }

    for (const QString& f : findings)
        std::printf("%s\n", qPrintable(f));
    std::printf("mutants %d, accepted %d, refused %d, crashes %d, sanitizer reports %d, undefined pictures %d\n",
                t.mutants, t.accepted, t.refused, t.crashes, t.reports, t.undefined);
    return t.crashes + t.reports + t.undefined == 0 ? 0 : 1;
}
