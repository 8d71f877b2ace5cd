// Decodes picture files through the loader and prints one line per file: "ok", the size and a
// hash of every pixel, or "refused" and the reason. Two runs under different heap fills print
// the same lines exactly when every accepted picture is defined by its file alone. With
// --uninitialised it hashes a picture that it never fills, which two such runs must tell apart; it
// is as small as the seeds (16 x 8), whose blocks glibc would hand back from its cache of freed
// blocks without the fill, and when HEAP_FILL names the fill every byte of it must hold that fill.
#include "toolkit/core/Error.h"
#include "toolkit/picture/PictureLoader.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::uint64_t pixelHash(const QImage& image)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = image.constScanLine(y);
        for (qsizetype i = 0; i < qsizetype(image.width()) * 4; ++i) {
            h ^= line[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

void printPicture(const char* name, const QImage& image)
{
    std::printf("%s ok %dx%d %016llx\n", name, image.width(), image.height(),
                static_cast<unsigned long long>(pixelHash(image)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--uninitialised") == 0) {
        const QImage image(16, 8, QImage::Format_RGB32);
        bool ok = false;
        const int fill = qEnvironmentVariable("HEAP_FILL").toInt(&ok, 0);
        if (ok) {
            for (int y = 0; y < image.height(); ++y) {
                const uchar* line = image.constScanLine(y);
                for (int i = 0; i < image.width() * 4; ++i) {
                    if (line[i] != fill) {
                        std::fprintf(stderr, "byte %d of line %d of a fresh 16 x 8 picture is %02x, not the heap fill %02x\n",
                                     i, y, line[i], fill);
                        return 1;
                    }
                }
            }
        }
        printPicture("uninitialised", image);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        try {
            printPicture(argv[i], tk::loadPicture(QString::fromLocal8Bit(argv[i])));
        } catch (const tk::Error& e) {
            std::printf("%s refused %s\n", argv[i], qPrintable(e.Description()));
        }
        std::fflush(stdout);
    }
    return 0;
}
