// The picture loader: every BMP header kind decodes to the same picture, run-length pictures
// have every pixel set, broken layouts are refused with their reason, no decoded picture depends
// on what the heap held, and files that are not regular files are refused without waiting.
#include "support/TestSupport.h"

#include "corpus/BadBitmaps.h"
#include "corpus/BmpFiles.h"
#include "corpus/HeapFill.h"

#include "toolkit/core/Error.h"
#include "toolkit/picture/PictureLoader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

using corpus::BmpLayout;
using corpus::bmpFile;
using corpus::paletteColour;

class PictureLoader : public ::testing::Test {
protected:
    QImage load(const QByteArray& bytes)
    {
        m_folder.write(QStringLiteral("p.bmp"), bytes);
        return tk::loadPicture(m_folder.file(QStringLiteral("p.bmp")));
    }
    // The loader's reason for refusing the file, or "" when it loads.
    QString refusal(const QByteArray& bytes)
    {
        try {
            load(bytes);
            return {};
        } catch (const tk::Error& e) {
            return e.Description();
        }
    }
    testsupport::TempProgramFolder m_folder;
};

std::uint32_t rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFFu;
}

TEST_F(PictureLoader, EveryHeaderKindGivesThePictureOfThePlainHeader)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        const QImage plain = load(bmpFile({.bits = bits}));
        ASSERT_EQ(plain.size(), QSize(16, 8));
        for (int infoSize : {12, 52, 56, 64, 108, 124}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << infoSize << "-byte header");
            EXPECT_EQ(load(bmpFile({.infoSize = infoSize, .bits = bits})), plain);
        }
        // Top-down lines give the same picture upside down.
        EXPECT_EQ(load(bmpFile({.height = -8, .bits = bits})), plain.mirrored(false, true)) << bits << " bits";
    }
    // The first bytes of the data are the bottom line's first pixels: 3, 10, 17, ...
    EXPECT_EQ(rgb(load(bmpFile({.bits = 8})), 0, 7), paletteColour(3));
    EXPECT_EQ(rgb(load(bmpFile({.bits = 8})), 1, 7), paletteColour(10));
    EXPECT_EQ(rgb(load(bmpFile({.bits = 24})), 0, 7), 0x110A03u);
    EXPECT_EQ(rgb(load(bmpFile({.infoSize = 12, .bits = 8})), 1, 7), paletteColour(10));

    // Bit fields, wherever the header keeps the masks.
    const QImage rgb565 = load(bmpFile({.bits = 16, .compression = 3}));
    const BmpLayout argb{.bits = 32, .compression = 3, .masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}};
    const QImage plain32 = load(bmpFile({.bits = 32}));
    for (int infoSize : {40, 52, 56, 108, 124}) {
        SCOPED_TRACE(infoSize);
        EXPECT_EQ(load(bmpFile({.infoSize = infoSize, .bits = 16, .compression = 3})), rgb565);
        BmpLayout s = argb;
        s.infoSize = infoSize;
        EXPECT_EQ(load(bmpFile(s)), plain32);
    }
    EXPECT_NE(rgb565, load(bmpFile({.bits = 16}))); // 5-6-5 is not the plain 5-5-5
}

TEST_F(PictureLoader, RunLengthPicturesSetThePixelsTheirDataLeavesOutToPaletteEntryZero)
{
    struct Case {
        int bits;
        int lines;
        bool move;
    };
    for (const Case c : {Case{8, 8, false}, Case{8, 2, false}, Case{8, 3, true}, Case{4, 8, false}, Case{4, 2, false}, Case{4, 3, true}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.lines << " lines" << (c.move ? ", a move" : ""));
        // What the data says, index by index, in file order (the bottom line first).
        std::vector<std::vector<int>> index(8, std::vector<int>(16, 0));
        for (int y = 0; y < c.lines; ++y)
            for (int x = 0; x < 16; ++x) {
                if (x < 11)
                    index[y][x] = c.bits == 8 ? 3 + y : (x % 2 == 0 ? 1 : 2 + y);
                else
                    index[y][x] = (c.bits == 8 ? 1 : 4) + (x - 11);
            }
        if (c.move)
            for (int x = 3; x < 7; ++x)
                index[c.lines + 2][x] = 7;

        const QImage image = load(bmpFile({.bits = c.bits, .compression = c.bits == 8 ? 1 : 2,
                                           .pixels = corpus::rleLines(c.bits, c.lines, c.move)}));
        ASSERT_EQ(image.size(), QSize(16, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(rgb(image, x, 7 - y), paletteColour(index[y][x])) << x << "," << y << " from the bottom";
    }
}

TEST_F(PictureLoader, BrokenLayoutsAreRefusedWithTheirReason)
{
    const QByteArray core = bmpFile({.infoSize = 12, .bits = 24});
    const QByteArray pal = bmpFile({.bits = 8});
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"core header, pixels cut short", core.chopped(10), "the pixel data is cut short"},
        {"core header, palette cut short", bmpFile({.infoSize = 12, .bits = 8}).left(26 + 3 * 100), "the palette is cut short"},
        {"masks cut short", bmpFile({.bits = 16, .compression = 3}).left(60), "the bit-field masks are cut short"},
        {"palette cut short", pal.left(54 + 500), "the palette is cut short"},
        {"an unknown header size", bmpFile({.infoSize = 40}).replace(14, 1, "\x14", 1), "an info header of 20 bytes is of no known kind"},
        {"run-length data top-down", bmpFile({.height = -8, .bits = 8, .compression = 1, .pixels = corpus::rleLines(8, 8, false)}),
         "a top-down picture cannot be run-length compressed"},
        {"run-length data without its end mark", bmpFile({.bits = 8, .compression = 1, .pixels = corpus::rleLines(8, 2, false).chopped(2)}),
         "corrupt run-length data: the run-length data ends without its end mark"},
        {"run-length data past the last line", bmpFile({.height = 1, .bits = 8, .compression = 1, .pixels = corpus::rleLines(8, 2, false)}),
         "corrupt run-length data: the run-length data goes past the last line"},
        {"OS/2 Huffman compression", bmpFile({.infoSize = 64, .bits = 16, .compression = 3}), "compression 3 is not known for 16-bit pixels"},
        {"2147483647 x 2147483647 in 70 bytes", bmpFile({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .pixels = QByteArray(16, '\x55')}),
         "2147483647 x 2147483647 pixels is too large"},
        {"-2147483648 lines", bmpFile({.width = 1, .height = -0x7FFFFFFFLL - 1, .pixels = QByteArray(16, '\x55')}),
         "1 x 2147483648 pixels is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(c.bytes).toStdString(),
                  ("Invalid picture: " + m_folder.file(QStringLiteral("p.bmp")) + " (" + c.reason + ")").toStdString());
    }
    EXPECT_EQ(bmpFile({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .pixels = QByteArray(16, '\x55')}).size(), 70);
}

// A pixel data offset that points into the headers, the masks or the palette means the data right
// after them: such a complete file gives the picture of the same file with the right offset, and
// one whose data is short from there is refused as cut short.
TEST_F(PictureLoader, AnOffsetInsideTheHeadersMasksOrPaletteReadsTheDataRightAfterThem)
{
    struct Case {
        const char* what;
        BmpLayout layout; // with the offset into the headers, masks or palette
    };
    const Case cases[] = {
        {"offset 0, 24 bits", {.offset = 0}},
        {"inside the info header, 24 bits", {.offset = 40}},
        {"54 on 8 bits, the palette after it", {.bits = 8, .offset = 54}},
        {"inside the palette, 4 bits", {.bits = 4, .offset = 60}},
        {"offset 0, 1 bit", {.bits = 1, .offset = 0}},
        {"54 on 16-bit bit fields, the masks after it", {.bits = 16, .compression = 3, .offset = 54}},
        {"inside the masks, 32-bit bit fields", {.bits = 32, .compression = 3, .offset = 62}},
        {"offset 0, core header, 8 bits", {.infoSize = 12, .bits = 8, .offset = 0}},
        {"54 on a 124-byte header, 8 bits", {.infoSize = 124, .bits = 8, .offset = 54}},
        {"54 on 8-bit run-length data", {.bits = 8, .compression = 1, .offset = 54, .pixels = corpus::rleLines(8, 3, true)}},
        {"offset 0, 4-bit run-length data", {.bits = 4, .compression = 2, .offset = 0, .pixels = corpus::rleLines(4, 8, false)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BmpLayout right = c.layout;
        right.offset = -1;
        const QByteArray file = bmpFile(c.layout);
        ASSERT_EQ(file.size(), bmpFile(right).size()); // the same bytes but the offset
        const QImage expected = load(bmpFile(right));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(refusal(file), QString());
        EXPECT_EQ(load(file), expected);
        // Short by one byte of the data that starts after them: cut short, even where the
        // offset would have made it look long enough.
        if (c.layout.compression == 0 || c.layout.compression == 3) {
            EXPECT_EQ(refusal(file.chopped(1)),
                      QStringLiteral("Invalid picture: %1 (the pixel data is cut short)").arg(m_folder.file(QStringLiteral("p.bmp"))));
        }
    }
    // An offset past the palette still says where the data starts.
    const QByteArray padded = bmpFile({.bits = 8, .offset = 54 + 1024 + 16});
    EXPECT_EQ(load(padded), load(bmpFile({.bits = 8})));
    EXPECT_EQ(refusal(padded.chopped(1)),
              QStringLiteral("Invalid picture: %1 (the pixel data is cut short)").arg(m_folder.file(QStringLiteral("p.bmp"))));
}

// The size a file's header gives, read without decoding: also from a file whose pixels are not
// there at all (which loading refuses); an invalid size from a file whose header tells none; a
// refusal of a size no picture may have, of a missing file and of what is not a file.
TEST_F(PictureLoader, ThePictureSizeComesFromTheHeaderAlone)
{
    const auto sizeOf = [&](const QByteArray& bytes) {
        m_folder.write(QStringLiteral("s.bmp"), bytes);
        return tk::pictureSize(m_folder.file(QStringLiteral("s.bmp")));
    };
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImage(300, 20, QImage::Format_RGB32).save(&png, "PNG"));
    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size;
    };
    const Case cases[] = {
        {"24 bits, complete", bmpFile({.width = 37, .height = 5}), {37, 5}},
        {"a top-down 8-bit picture", bmpFile({.width = 9, .height = -4, .bits = 8}), {9, 4}},
        {"a core header", bmpFile({.infoSize = 12, .width = 21, .height = 3}), {21, 3}},
        {"2000 x 2000, the headers alone", bmpFile({.width = 2000, .height = 2000, .pixels = QByteArray(1, '\0')}).chopped(1), {2000, 2000}},
        {"a PNG", png.data(), {300, 20}},
        {"0 lines", bmpFile({.width = 4, .height = 0}), {}},
        {"text", QByteArray("not a picture\n").repeated(8), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sizeOf(c.bytes), c.size);
    }
    // Loading the file of headers alone fails; its size was read all the same.
    EXPECT_EQ(refusal(bmpFile({.width = 2000, .height = 2000, .pixels = QByteArray(1, '\0')}).chopped(1)),
              QStringLiteral("Invalid picture: %1 (the pixel data would start past the end of the file)")
                  .arg(m_folder.file(QStringLiteral("p.bmp"))));

    const auto refusedSize = [&](const QString& path) -> QString {
        try {
            const QSize size = tk::pictureSize(path);
            return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
        } catch (const tk::Error& e) {
            return e.Description();
        }
    };
    m_folder.write(QStringLiteral("huge.bmp"), bmpFile({.width = 5000, .height = 5000, .pixels = QByteArray(16, '\x55')}));
    EXPECT_EQ(refusedSize(m_folder.file(QStringLiteral("huge.bmp"))),
              QStringLiteral("Invalid picture: %1 (5000 x 5000 pixels is too large)").arg(m_folder.file(QStringLiteral("huge.bmp"))));
    EXPECT_EQ(refusedSize(m_folder.file(QStringLiteral("gone.bmp"))),
              QStringLiteral("File not found: %1").arg(m_folder.file(QStringLiteral("gone.bmp"))));
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder.bmp")));
    EXPECT_EQ(refusedSize(m_folder.file(QStringLiteral("folder.bmp"))),
              QStringLiteral("Invalid picture: %1 (a folder, not a file)").arg(m_folder.file(QStringLiteral("folder.bmp"))));
}

// A picture of another format that carries transparency loads opaque with the colours the file
// stores, on every pixel of every line, the last column included: none is darkened by its
// transparency (as a premultiplied picture would be) or left see-through.
TEST_F(PictureLoader, TransparentPicturesLoadOpaqueWithTheirStoredColours)
{
    const std::uint32_t alphas[] = {0x00u, 0x01u, 0x80u, 0xFEu, 0xFFu};
    QImage source(13, 5, QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, alphas[(x + y) % 5] << 24 | std::uint32_t(x * 19 + 7) << 16 | std::uint32_t(y * 41 + 3) << 8 | 0xC5u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));

    const QImage image = load(png);
    ASSERT_EQ(image.size(), source.size());
    EXPECT_FALSE(image.hasAlphaChannel());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y) >> 24, 0xFFu) << x << "," << y;
            ASSERT_EQ(rgb(image, x, y), source.pixel(x, y) & 0xFFFFFFu) << x << "," << y;
        }
}

// Decoded in two child processes whose fresh heap blocks hold different bytes, every accepted
// picture has the same pixels: none of them came from memory the file did not define.
TEST_F(PictureLoader, NoPictureDependsOnWhatTheHeapHeld)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the heap fills are glibc's malloc tunables and AddressSanitizer's: the Windows heap has no such setting";
#endif
    // The fills reach the pixels of a picture nobody sets.
    const corpus::DecodeRun blank1 = corpus::decodeWithHeapFill(PICTURE_PIXELS, {QStringLiteral("--uninitialised")}, corpus::kFillA);
    const corpus::DecodeRun blank2 = corpus::decodeWithHeapFill(PICTURE_PIXELS, {QStringLiteral("--uninitialised")}, corpus::kFillB);
    ASSERT_TRUE(blank1.finished && blank2.finished) << blank1.errors.toStdString() << blank2.errors.toStdString();
    ASSERT_EQ(blank1.lines.size(), 1);
    ASSERT_NE(blank1.lines, blank2.lines) << "the heap fill does not reach the child's pictures";

    QStringList files;
    int n = 0;
    for (const QByteArray& seed : corpus::seedBitmaps()) {
        const QString name = QStringLiteral("seed%1.bmp").arg(n++);
        m_folder.write(name, seed);
        files << m_folder.file(name);
    }
    testsupport::TempProgramFolder bad;
    for (const corpus::BadBitmap& b : corpus::writeCorpus(bad.path()))
        if (b.listed)
            files << bad.file(b.name);

    const corpus::DecodeRun run1 = corpus::decodeWithHeapFill(PICTURE_PIXELS, files, corpus::kFillA);
    const corpus::DecodeRun run2 = corpus::decodeWithHeapFill(PICTURE_PIXELS, files, corpus::kFillB);
    ASSERT_TRUE(run1.finished && run2.finished) << run1.errors.toStdString() << run2.errors.toStdString();
    EXPECT_FALSE(corpus::hasSanitizerReport(run1.errors + run2.errors)) << run1.errors.toStdString();
    ASSERT_EQ(run1.lines.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(run1.lines[i], run2.lines[i]);
    EXPECT_EQ(run1.lines.filter(QStringLiteral(".bmp refused ")).size() + run1.lines.filter(QStringLiteral(".bmp ok ")).size(), files.size());
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(run1.lines[i].contains(" ok ")) << run1.lines[i].toStdString(); // every seed loads
}

#if defined(Q_OS_UNIX)
// Entries that are not regular files are refused with what they are, at once: a folder, a named
// pipe without a writer (whose plain opening would wait for one), a link to a device that gives
// bytes without end, a socket, and a link to nothing. The load runs on its own thread; should it
// wait after all, a writer opens and closes the pipe after a while, so that the test fails
// instead of hanging.
TEST_F(PictureLoader, EntriesThatAreNotFilesAreRefusedAtOnceWithWhatTheyAre)
{
    struct Case {
        const char* name;
        const char* reason; // empty: the file is not found
    };
    const Case cases[] = {
        {"folder.bmp", "a folder, not a file"},
        {"pipe.bmp", "a named pipe, not a file"},
        {"device.bmp", "a character device, not a file"},
        {"socket.bmp", "a socket, not a file"},
        {"dangling.bmp", ""},
    };
    const auto native = [&](const char* name) { return QFile::encodeName(m_folder.file(QString::fromLatin1(name))); };
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder.bmp")));
    ASSERT_EQ(::mkfifo(native("pipe.bmp").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m_folder.file(QStringLiteral("device.bmp"))));
    struct Socket {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ~Socket()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } listener;
    ASSERT_GE(listener.fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = native("socket.bmp");
    ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof(address.sun_path)) << socketPath.constData();
    std::memcpy(address.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_TRUE(QFile::link(m_folder.file(QStringLiteral("gone.bmp")), m_folder.file(QStringLiteral("dangling.bmp"))));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_folder.file(QString::fromLatin1(c.name));
        std::promise<QString> outcome;
        std::future<QString> refused = outcome.get_future();
        std::thread load([&] {
            try {
                const QImage image = tk::loadPicture(path);
                outcome.set_value(QStringLiteral("loaded %1 x %2").arg(image.width()).arg(image.height()));
            } catch (const tk::Error& e) {
                outcome.set_value(QStringLiteral("%1 %2").arg(static_cast<int>(e.Number())).arg(e.Description()));
            }
        });
        bool waited = false;
        if (refused.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            waited = true;
            const int writer = ::open(native(c.name).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        load.join();
        EXPECT_FALSE(waited) << "the loader waited on " << c.name;
        const QString expected = *c.reason == '\0'
            ? QStringLiteral("%1 File not found: %2").arg(static_cast<int>(tk::ErrorNumber::FileNotFound)).arg(path)
            : QStringLiteral("%1 Invalid picture: %2 (%3)").arg(static_cast<int>(tk::ErrorNumber::InvalidPicture)).arg(path, QString::fromLatin1(c.reason));
        EXPECT_EQ(refused.get(), expected);
    }
}
#endif

} // namespace
