// Writes the corpus of malformed bitmaps into a folder, for trying the programs on them by hand.
#include "BadBitmaps.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bad_bitmaps FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_bad_bitmaps: cannot create %s\n", argv[1]);
        return 1;
    }
    for (const corpus::BadBitmap& b : corpus::writeCorpus(folder))
        std::printf("%-24s %s\n", qPrintable(b.name), qPrintable(b.what));
    return 0;
}
