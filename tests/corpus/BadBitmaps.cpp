// The corpus of malformed bitmaps.
#include "BadBitmaps.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace corpus {

namespace {

void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, std::int64_t v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int((v >> 16) & 0xFFFF));
}

struct Header {
    std::int32_t width = 200;
    std::int32_t height = 200;
    int bitCount = 24;
    int compression = 0;
    std::int64_t colorsUsed = 0;
    std::int64_t offset = -1; // -1: right after the header and palette
    std::int64_t fileSize = -1;
};

// A file header and an info header as described, with a grey palette where the depth needs one.
QByteArray header(const Header& h)
{
    const int paletteEntries = h.bitCount <= 8 ? (h.colorsUsed > 0 && h.colorsUsed <= 256 ? int(h.colorsUsed) : 1 << h.bitCount) : 0;
    const std::int64_t offset = h.offset >= 0 ? h.offset : 14 + 40 + 4 * paletteEntries;
    QByteArray b("BM");
    put32(b, h.fileSize >= 0 ? h.fileSize : offset);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, h.width);
    put32(b, h.height);
    put16(b, 1);
    put16(b, h.bitCount);
    put32(b, h.compression);
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, h.colorsUsed);
    put32(b, 0);
    for (int i = 0; i < paletteEntries; ++i) {
        const char v = char(paletteEntries > 1 ? i * 255 / (paletteEntries - 1) : 0);
        b.append(v).append(v).append(v).append('\0');
    }
    return b;
}

QByteArray pixels24(int width, int height)
{
    const int row = (width * 3 + 3) & ~3;
    QByteArray p(row * height, '\0');
    for (int i = 0; i < p.size(); ++i)
        p[i] = char((i * 7) & 0xFF);
    return p;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

QList<BadBitmap> writeCorpus(const QString& folder)
{
    QList<BadBitmap> cases;
    auto add = [&](const QString& name, const QString& what, const QByteArray& bytes) {
        write(folder + QLatin1Char('/') + name, bytes);
        cases.push_back({name, what});
    };

    const QByteArray good = header({}) + pixels24(200, 200);
    add(QStringLiteral("empty.bmp"), QStringLiteral("zero bytes"), {});
    add(QStringLiteral("file-header-only.bmp"), QStringLiteral("truncated in the file header"), good.left(10));
    add(QStringLiteral("info-header-cut.bmp"), QStringLiteral("truncated in the info header"), good.left(30));
    add(QStringLiteral("pixels-cut.bmp"), QStringLiteral("truncated pixel data"), good.left(good.size() / 2));
    add(QStringLiteral("no-pixels.bmp"), QStringLiteral("headers and no pixel data"), header({}));
    add(QStringLiteral("huge.bmp"), QStringLiteral("header claiming 100,000 x 100,000 pixels"),
        header({.width = 100000, .height = 100000}) + pixels24(16, 16));
    add(QStringLiteral("huge-negative.bmp"), QStringLiteral("header claiming -100,000 x 100,000 pixels"),
        header({.width = -100000, .height = 100000}) + pixels24(16, 16));
    add(QStringLiteral("zero-width.bmp"), QStringLiteral("zero width"), header({.width = 0}) + pixels24(16, 16));
    add(QStringLiteral("depth-13.bmp"), QStringLiteral("a bit depth of 13"), header({.bitCount = 13}) + pixels24(200, 200));
    add(QStringLiteral("depth-0.bmp"), QStringLiteral("a bit depth of 0"), header({.bitCount = 0}) + pixels24(200, 200));
    add(QStringLiteral("palette-overflow.bmp"), QStringLiteral("8 bits with 100,000 palette colours claimed"),
        header({.bitCount = 8, .colorsUsed = 100000}) + QByteArray(200 * 200, '\x01'));
    add(QStringLiteral("offset-past-end.bmp"), QStringLiteral("pixel data offset past the end of the file"),
        header({.offset = 10'000'000}) + pixels24(200, 200));

    // Run-length data that runs past the lines and the picture, with undefined escapes.
    QByteArray rle;
    for (int i = 0; i < 400; ++i)
        rle.append(char(0xFF)).append(char(i & 0xFF)); // runs of 255 on 200-pixel lines
    rle.append('\0').append('\x02').append(char(0xFF)).append(char(0xFF)); // a delta far outside
    rle.append('\0').append(char(0xF0));                                   // an absolute run of 240 with no data
    add(QStringLiteral("rle-corrupt.bmp"), QStringLiteral("corrupt run-length compression"),
        header({.bitCount = 8, .compression = 1, .colorsUsed = 256}) + rle);
    add(QStringLiteral("rle4-corrupt.bmp"), QStringLiteral("corrupt 4-bit run-length compression"),
        header({.bitCount = 4, .compression = 2, .colorsUsed = 16}) + rle.left(101));
    add(QStringLiteral("not-a-picture.bmp"), QStringLiteral("text with a .bmp name"),
        QByteArray("This is not a picture at all.\n").repeated(20));

    QDir(folder).mkdir(QStringLiteral("folder.bmp"));
    cases.push_back({QStringLiteral("folder.bmp"), QStringLiteral("a folder with a .bmp name"), false});

    const QString unreadable = folder + QStringLiteral("/unreadable.bmp");
#if defined(Q_OS_UNIX)
    if (::geteuid() == 0) {
        // Reading a process's memory at address 0 fails with an I/O error.
        QFile::link(QStringLiteral("/proc/self/mem"), unreadable);
    } else {
        write(unreadable, good);
        QFile(unreadable).setPermissions(QFileDevice::Permissions());
    }
#else
    write(unreadable, good);
    QFile(unreadable).setPermissions(QFileDevice::Permissions());
#endif
    cases.push_back({QStringLiteral("unreadable.bmp"), QStringLiteral("a file that cannot be read")});

    QFile::link(folder + QStringLiteral("/no-such-target.bmp"), folder + QStringLiteral("/dangling.bmp"));
    cases.push_back({QStringLiteral("dangling.bmp"), QStringLiteral("a link to nothing")});
    return cases;
}

} // namespace corpus
