// BMP structure checks and the rewrite into the plain form.
#include "toolkit/picture/BitmapCheck.h"

#include <limits>
#include <optional>
#include <utility>

namespace tk {

namespace {

constexpr std::int64_t kFileHeaderBytes = 14;
constexpr std::int64_t kPlainInfoBytes = 40;
constexpr std::int64_t kMaskBytes = 12; // red, green and blue masks of bit-field pixels

enum Compression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// Callers check `at` against the size first. (Through constData() the compiler also sees the
// one-byte stand-in of an empty array, and without the size checks in view it warns of reads
// past that byte, which cannot happen.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
std::uint32_t byteAt(const QByteArray& b, std::int64_t at)
{
    return static_cast<std::uint8_t>(b.constData()[at]);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::uint32_t u16(const QByteArray& b, std::int64_t at)
{
    return byteAt(b, at) | (byteAt(b, at + 1) << 8);
}

std::uint32_t u32(const QByteArray& b, std::int64_t at)
{
    return u16(b, at) | (u16(b, at + 2) << 16);
}

void put16(QByteArray& b, std::uint32_t v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

void put32(QByteArray& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// a * b of two counts (neither negative), or nothing when it does not fit in 64 bits.
std::optional<std::int64_t> times(std::int64_t a, std::int64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::int64_t>::max() / a)
        return std::nullopt;
    return a * b;
}

// Bytes per line of uncompressed pixel data: whole 32-bit words.
std::int64_t strideOf(std::int64_t width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

// What the headers say, in the core header's terms and the others' alike.
struct Layout {
    std::int64_t infoSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative for a top-down picture
    int planes = 0;
    int bits = 0;
    std::uint32_t compression = Rgb;
    std::int64_t colours = 0;     // palette entries
    int entryBytes = 4;           // bytes per palette entry: 3 after a core header
    std::int64_t masksAt = -1;    // where the bit-field masks are, if the pixels need them
    std::int64_t headersEnd = 0;  // the end of the headers and of masks that follow them
    std::int64_t paletteEnd = 0;
    std::uint32_t offset = 0;     // the pixel data offset the file header gives
    std::int64_t pixelsAt = 0;    // where the pixel data is read from
    std::uint32_t xPelsPerMeter = 0;
    std::uint32_t yPelsPerMeter = 0;

    std::int64_t lines() const { return height < 0 ? -height : height; }
};

// The file and info headers' fields; a problem with them, or nothing.
QString readHeaders(const QByteArray& b, Layout& l)
{
    if (b.size() < kFileHeaderBytes + 4)
        return QStringLiteral("the file is shorter than a bitmap's headers");
    l.offset = u32(b, 10);
    l.infoSize = u32(b, 14);
    switch (l.infoSize) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
        break;
    default:
        return QStringLiteral("an info header of %1 bytes is of no known kind").arg(l.infoSize);
    }
    if (kFileHeaderBytes + l.infoSize > b.size())
        return QStringLiteral("the info header is cut short");
    if (l.infoSize == 12) { // the core header: 16-bit sizes, no compression, three-byte palette entries
        l.width = u16(b, 18);
        l.height = u16(b, 20);
        l.planes = static_cast<int>(u16(b, 22));
        l.bits = static_cast<int>(u16(b, 24));
        l.entryBytes = 3;
    } else {
        l.width = static_cast<std::int32_t>(u32(b, 18));
        l.height = static_cast<std::int32_t>(u32(b, 22));
        l.planes = static_cast<int>(u16(b, 26));
        l.bits = static_cast<int>(u16(b, 28));
        l.compression = u32(b, 30);
        l.xPelsPerMeter = u32(b, 38);
        l.yPelsPerMeter = u32(b, 42);
        l.colours = u32(b, 46);
    }
    return {};
}

QString readLayout(const QByteArray& b, Layout& l)
{
    if (QString problem = readHeaders(b, l); !problem.isEmpty())
        return problem;
    if (l.planes != 1)
        return QStringLiteral("it has %1 colour planes instead of 1").arg(l.planes);
    if (l.bits != 1 && l.bits != 4 && l.bits != 8 && l.bits != 16 && l.bits != 24 && l.bits != 32)
        return QStringLiteral("a bit depth of %1 is not a bitmap depth").arg(l.bits);
    const bool known = l.compression == Rgb || (l.compression == Rle8 && l.bits == 8)
        || (l.compression == Rle4 && l.bits == 4)
        || (l.compression == BitFields && (l.bits == 16 || l.bits == 32) && l.infoSize != 64);
    if (!known)
        return QStringLiteral("compression %1 is not known for %2-bit pixels").arg(l.compression).arg(l.bits);
    if (l.width <= 0 || l.height == 0)
        return QStringLiteral("%1 x %2 pixels is no picture").arg(l.width).arg(l.height);
    if (l.height < 0 && l.compression != Rgb && l.compression != BitFields)
        return QStringLiteral("a top-down picture cannot be run-length compressed");

    l.headersEnd = kFileHeaderBytes + l.infoSize;
    if (l.compression == BitFields) {
        // A 40-byte header has the masks after it; the longer ones hold them.
        l.masksAt = kFileHeaderBytes + kPlainInfoBytes;
        if (l.infoSize == kPlainInfoBytes)
            l.headersEnd += kMaskBytes;
        if (l.headersEnd > b.size())
            return QStringLiteral("the bit-field masks are cut short");
    }
    if (l.bits <= 8) {
        if (l.colours == 0)
            l.colours = std::int64_t(1) << l.bits;
        if (l.colours > 256)
            return QStringLiteral("%1 palette colours are more than a bitmap may have").arg(l.colours);
    } else {
        l.colours = 0; // a palette of a picture with colour pixels is only a display hint
    }
    l.paletteEnd = l.headersEnd + l.colours * l.entryBytes;
    if (l.paletteEnd > b.size())
        return QStringLiteral("the palette is cut short");

    // An offset that points into the headers, the masks or the palette (0 among them) is read
    // as the decoder has always read it: the pixel data starts right after them, and its length
    // is checked from there.
    if (l.offset < l.paletteEnd)
        l.pixelsAt = l.paletteEnd;
    else if (l.offset >= b.size())
        return QStringLiteral("the pixel data would start past the end of the file");
    else
        l.pixelsAt = l.offset;
    return {};
}

QString tooLarge(std::int64_t width, std::int64_t lines)
{
    return QStringLiteral("%1 x %2 pixels is too large").arg(width).arg(lines);
}

// Expands run-length data of `bits` 4 or 8 from `at` into 8-bit lines of `stride` bytes in file
// order (the bottom line first). Every run must stay on its line, every move inside the picture,
// every absolute run must have its bytes, and the data must reach its end mark. Pixels the data
// does not reach stay 0.
QString expandRle(const QByteArray& b, std::int64_t at, const Layout& l, std::int64_t stride, char* out)
{
    const std::int64_t width = l.width;
    const std::int64_t height = l.height;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // The i-th pixel of a run from `byte`: the byte itself in 8 bits, else its high and low
    // nibbles in turn.
    auto put = [&](std::int64_t i, int byte) {
        out[y * stride + x + i] = static_cast<char>(l.bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 0x0F));
    };
    // Where a run of `count` pixels may not go: past the last line or the end of its line.
    auto runOutside = [&](std::int64_t count) -> QString {
        if (y >= height)
            return QStringLiteral("the run-length data goes past the last line");
        if (x + count > width)
            return QStringLiteral("a run goes past the end of its line");
        return {};
    };
    while (true) {
        if (at + 2 > b.size())
            return QStringLiteral("the run-length data ends without its end mark");
        const int count = static_cast<int>(byteAt(b, at));
        const int value = static_cast<int>(byteAt(b, at + 1));
        at += 2;
        if (count > 0) { // a run of one index, or of two alternating ones in 4 bits
            if (QString outside = runOutside(count); !outside.isEmpty())
                return outside;
            for (int i = 0; i < count; ++i)
                put(i, value);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            if (++y > height)
                return runOutside(0);
        } else if (value == 1) { // end of picture
            return {};
        } else if (value == 2) { // move
            if (at + 2 > b.size())
                return QStringLiteral("the run-length data ends inside a move");
            x += byteAt(b, at);
            y += byteAt(b, at + 1);
            at += 2;
            if (x > width || y > height)
                return QStringLiteral("a move goes outside the picture");
        } else { // absolute run of `value` pixels, padded to a whole number of 16-bit words
            const std::int64_t bytes = l.bits == 8 ? value : (value + 1) / 2;
            const std::int64_t from = at;
            at += (bytes + 1) & ~std::int64_t(1);
            if (at > b.size())
                return QStringLiteral("an uncompressed run has no data");
            if (QString outside = runOutside(value); !outside.isEmpty())
                return outside;
            for (int i = 0; i < value; ++i)
                put(i, static_cast<int>(byteAt(b, from + (l.bits == 8 ? i : i / 2))));
            x += value;
        }
    }
}

} // namespace

bool bitmapSize(const QByteArray& b, std::int64_t& width, std::int64_t& lines)
{
    Layout l;
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M' || !readHeaders(b, l).isEmpty())
        return false;
    width = l.width;
    lines = l.lines();
    return true;
}

QString plainBitmap(QByteArray& b, std::int64_t maxPixels)
{
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
        return {};
    Layout l;
    QString problem = readLayout(b, l);
    if (!problem.isEmpty())
        return problem;

    const std::int64_t lines = l.lines();
    const auto pixels = times(l.width, lines);
    if (!pixels || *pixels > maxPixels)
        return tooLarge(l.width, lines);

    const bool rle = l.compression == Rle8 || l.compression == Rle4;
    const int plainBits = rle ? 8 : l.bits;
    const std::int64_t stride = strideOf(l.width, plainBits);
    const auto dataBytes = times(stride, lines);
    if (!dataBytes)
        return tooLarge(l.width, lines);
    if (!rle && l.pixelsAt + *dataBytes > b.size())
        return QStringLiteral("the pixel data is cut short");

    const bool masks = l.compression == BitFields;
    const std::int64_t plainOffset = kFileHeaderBytes + kPlainInfoBytes + (masks ? kMaskBytes : 0) + 4 * l.colours;
    const std::int64_t plainSize = plainOffset + *dataBytes;
    if (plainSize > 0xFFFFFFFFLL)
        return tooLarge(l.width, lines);

    QByteArray plain;
    plain.reserve(plainSize);
    plain.append("BM", 2);
    put32(plain, static_cast<std::uint32_t>(plainSize));
    put32(plain, 0);
    put32(plain, static_cast<std::uint32_t>(plainOffset));
    put32(plain, kPlainInfoBytes);
    put32(plain, static_cast<std::uint32_t>(l.width));
    put32(plain, static_cast<std::uint32_t>(static_cast<std::int32_t>(l.height)));
    put16(plain, 1);
    put16(plain, static_cast<std::uint32_t>(plainBits));
    put32(plain, masks ? BitFields : Rgb);
    put32(plain, static_cast<std::uint32_t>(*dataBytes));
    put32(plain, l.xPelsPerMeter);
    put32(plain, l.yPelsPerMeter);
    put32(plain, static_cast<std::uint32_t>(l.colours));
    put32(plain, 0);
    if (masks)
        plain.append(b.constData() + l.masksAt, kMaskBytes);
    for (std::int64_t i = 0; i < l.colours; ++i) {
        const char* entry = b.constData() + l.headersEnd + i * l.entryBytes;
        plain.append(entry, 3).append('\0');
    }
    if (rle) {
        plain.append(QByteArray(*dataBytes, '\0'));
        problem = expandRle(b, l.pixelsAt, l, stride, plain.data() + plainOffset);
        if (!problem.isEmpty())
            return QStringLiteral("corrupt run-length data: ") + problem;
    } else {
        plain.append(b.constData() + l.pixelsAt, *dataBytes);
    }
    b = std::move(plain);
    return {};
}

} // namespace tk
