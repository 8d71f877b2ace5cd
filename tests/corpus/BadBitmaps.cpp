// The corpus of malformed bitmaps.
#include "BadBitmaps.h"

#include "BmpFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corpus {

namespace {

// Appends the low 16 bits of v, low byte first, the byte order of every number in a BMP header.
// The shifts and masks fix that order whatever the machine's own is: 2835 is 0x0B13 and goes out
// as 13 0B.
void put16(QByteArray& b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// Goes through put16 twice, low half first. The 64-bit parameter takes signed and unsigned 32-bit
// fields alike, and a negative value goes out in two's complement: -100000 becomes 0xFFFE7960,
// stored as 60 79 FE FF.
void put32(QByteArray& b, std::int64_t v)
{
    put16(b, int(v & 0xFFFF));
    put16(b, int((v >> 16) & 0xFFFF));
}

// The defaults describe a plain 200 x 200 picture of 24 bits, so a case names just the fields it
// spoils. Designated initialisers have to follow the order of declaration here.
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
    // A palette is written for depths up to 8. A colour count from 1 to 256 is taken as it is; any
    // other falls back to the full table of the depth, so a claim of 100,000 at 8 bits still
    // writes 256 entries. Depth 0 gives 1 << 0, one entry.
    const int paletteEntries = h.bitCount <= 8 ? (h.colorsUsed > 0 && h.colorsUsed <= 256 ? int(h.colorsUsed) : 1 << h.bitCount) : 0;
    // For 24 bits this gives 54; for 8 bits with 256 entries, 54 + 1024 = 1078.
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
    // The claimed count goes out unchanged, even where the palette below has a different number of
    // entries.
    put32(b, h.colorsUsed);
    put32(b, 0);
    for (int i = 0; i < paletteEntries; ++i) {
        // Spreads the greys evenly from 0 to 255: with 16 entries the step is 17. The test for a
        // single entry keeps depth 0 from dividing by zero.
        const char v = char(paletteEntries > 1 ? i * 255 / (paletteEntries - 1) : 0);
        b.append(v).append(v).append(v).append('\0');
    }
    return b;
}

QByteArray pixels24(int width, int height)
{
    // Rows of a BMP are padded to a multiple of 4 bytes: 200 pixels take exactly 600, while 3
    // pixels would take 9 and be rounded up to 12.
    const int row = (width * 3 + 3) & ~3;
    QByteArray p(row * height, '\0');
    for (int i = 0; i < p.size(); ++i)
        p[i] = char((i * 7) & 0xFF);
    return p;
}

// Replaces a file already there. The result is true only if the file opened and took all the
// bytes.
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

    // Reproducers of pictures that the decoder used to fill partly from uninitialised memory, and
    // of a size whose bytes overflowed a 64-bit product.
    add(QStringLiteral("os2-core-cut.bmp"), QStringLiteral("a 12-byte core header with its pixel data cut short"),
        bmpFile({.infoSize = 12, .width = 200, .height = 200}).left(4000));
    cases.back().because = QStringLiteral("the pixel data is cut short");
    add(QStringLiteral("offset-in-header.bmp"), QStringLiteral("a pixel data offset inside the info header, the pixels after the headers cut short"),
        bmpFile({.width = 200, .height = 200, .offset = 30}).left(54 + 200 * 600 - 20));
    cases.back().because = QStringLiteral("the pixel data is cut short");
    add(QStringLiteral("offset-in-masks.bmp"), QStringLiteral("a pixel data offset inside the bit-field masks, the pixels after them cut short"),
        bmpFile({.bits = 16, .compression = 3, .offset = 58}).chopped(4));
    cases.back().because = QStringLiteral("the pixel data is cut short");
    add(QStringLiteral("offset-in-palette.bmp"), QStringLiteral("a pixel data offset inside the palette, the pixels after it cut short"),
        bmpFile({.bits = 8, .offset = 54 + 4 * 100}).chopped(64));
    cases.back().because = QStringLiteral("the pixel data is cut short");
    add(QStringLiteral("size-overflow.bmp"), QStringLiteral("70 bytes claiming 2147483647 x 2147483647 pixels of 24 bits"),
        bmpFile({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .pixels = QByteArray(16, '\x55')}));
    cases.back().because = QStringLiteral("2147483647 x 2147483647 pixels is too large");
    add(QStringLiteral("rle8-early-end.bmp"), QStringLiteral("8-bit run-length data that ends after 2 of 8 lines"),
        bmpFile({.bits = 8, .compression = 1, .pixels = rleLines(8, 2, false)}));
    cases.back().loads = true;
    add(QStringLiteral("rle4-early-end.bmp"), QStringLiteral("4-bit run-length data that ends after 2 of 8 lines"),
        bmpFile({.bits = 4, .compression = 2, .pixels = rleLines(4, 2, false)}));
    cases.back().loads = true;
    add(QStringLiteral("rle8-move.bmp"), QStringLiteral("8-bit run-length data whose move skips pixels"),
        bmpFile({.bits = 8, .compression = 1, .pixels = rleLines(8, 3, true)}));
    cases.back().loads = true;

    QDir(folder).mkdir(QStringLiteral("folder.bmp"));
    cases.push_back({QStringLiteral("folder.bmp"), QStringLiteral("a folder with a .bmp name"), false});

#if defined(Q_OS_UNIX)
    // Windows has neither: no permission keeps a file's owner from reading it (QFile's are the
    // read-only attribute there), and QFile::link makes shortcut files, files like any other.
    const QString unreadable = folder + QStringLiteral("/unreadable.bmp");
    if (::geteuid() == 0) {
        // Reading a process's memory at address 0 fails with an I/O error.
        QFile::link(QStringLiteral("/proc/self/mem"), unreadable);
    } else {
        write(unreadable, good);
        QFile(unreadable).setPermissions(QFileDevice::Permissions());
    }
    cases.push_back({QStringLiteral("unreadable.bmp"), QStringLiteral("a file that cannot be read")});

    QFile::link(folder + QStringLiteral("/no-such-target.bmp"), folder + QStringLiteral("/dangling.bmp"));
    cases.push_back({QStringLiteral("dangling.bmp"), QStringLiteral("a link to nothing")});

    // Opening a pipe without a writer waits for one; reading a device may never end.
    ::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.bmp")).constData(), 0600);
    cases.push_back({QStringLiteral("pipe.bmp"), QStringLiteral("a named pipe"), true, QStringLiteral("a named pipe, not a file")});
    QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/device.bmp"));
    cases.push_back({QStringLiteral("device.bmp"), QStringLiteral("a link to a character device"), true,
                     QStringLiteral("a character device, not a file")});
#endif
    return cases;
}

// Copies one corpus entry as the kind of thing it is, without opening pipes or following links. It
// returns false if the step for that kind fails, as it does when the destination already exists. A
// folder is made anew, without its contents.
bool copyEntry(const QString& from, const QString& to)
{
    const QFileInfo info(from);
    // Links come first because the tests below would look at their targets. The target is an
    // absolute path, so the copy of a dangling link still names the missing file in the source
    // folder.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), to);
    if (info.isDir())
        return QDir().mkdir(to);
#if defined(Q_OS_UNIX)
    struct stat st {};
    // This has to precede the ordinary copy, which would open the pipe and wait for a writer.
    if (::lstat(QFile::encodeName(from).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
        return ::mkfifo(QFile::encodeName(to).constData(), 0600) == 0;
#endif
    if (info.isReadable())
        return QFile::copy(from, to);
    // A file that its permissions keep from being read (the unreadable case for an ordinary
    // user) is ours: it is read for the copy with its owner's permission back for a moment, and
    // both files end with the permissions it had.
    const QFileDevice::Permissions permissions = QFile::permissions(from);
    // Without the right to change the permissions, nothing is copied.
    if (!QFile::setPermissions(from, permissions | QFileDevice::ReadOwner))
        return false;
    const bool copied = QFile::copy(from, to);
    // Restored before the results are looked at, so a failed copy also leaves the source as it
    // was.
    const bool restored = QFile::setPermissions(from, permissions);
    // QFile::copy hands on the source's permissions of that moment, the added read right included,
    // so the copy needs them set as well.
    return copied && QFile::setPermissions(to, permissions) && restored;
}

} // namespace corpus
