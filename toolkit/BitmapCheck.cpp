// BMP structure checks.
#include "BitmapCheck.h"

#include <cstdint>
#include <cstdlib>

namespace tk {

namespace {

// Reads two bytes with the low byte first. The casts through uint8_t keep a byte of 0x80 or more
// from being sign-extended into the high bits: 0x36 0x01 gives 0x0136, or 310. There is no bounds
// check here, so the caller must know that at + 1 lies inside the array.
std::uint32_t u16(const QByteArray& b, qsizetype at)
{
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8);
}

std::uint32_t u32(const QByteArray& b, qsizetype at)
{
    return u16(b, at) | (u16(b, at + 2) << 16);
}

// Walks run-length data of `bits` 4 or 8 from `at`; every run must stay on its line, every delta
// inside the picture, every absolute run must have its bytes, and the data must reach its end mark.
QString rleProblem(const QByteArray& b, qsizetype at, std::int64_t width, std::int64_t height, int bits)
{
    std::int64_t x = 0;
    std::int64_t y = 0;
    while (true) {
        if (at + 2 > b.size())
            return QStringLiteral("the run-length data ends without its end mark");
        const int count = static_cast<std::uint8_t>(b[at]);
        const int value = static_cast<std::uint8_t>(b[at + 1]);
        at += 2;
        if (count > 0) {
            // A run may fill the line exactly (x == width). Only an end-of-line or a move changes
            // the line, as runs do not wrap.
            x += count;
            if (x > width)
                return QStringLiteral("a run goes past the end of its line");
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            // y == height is allowed, because the last line may have its own end-of-line mark
            // before the end of the picture.
            if (++y > height)
                return QStringLiteral("the run-length data goes past the last line");
        } else if (value == 1) { // end of picture
            return {};
        } else if (value == 2) { // delta
            if (at + 2 > b.size())
                return QStringLiteral("the run-length data ends inside a move");
            x += static_cast<std::uint8_t>(b[at]);
            y += static_cast<std::uint8_t>(b[at + 1]);
            at += 2;
            if (x > width || y > height)
                return QStringLiteral("a move goes outside the picture");
        } else { // absolute run of `value` pixels, padded to a whole number of 16-bit words
            // At 4 bits two pixels share a byte: 5 pixels take 3 bytes, and the padding makes that
            // 4. At 8 bits 5 pixels take 5 bytes, padded to 6.
            const qsizetype bytes = bits == 8 ? value : (value + 1) / 2;
            at += (bytes + 1) & ~qsizetype(1);
            if (at > b.size())
                return QStringLiteral("an uncompressed run has no data");
            x += value;
            if (x > width)
                return QStringLiteral("a run goes past the end of its line");
        }
    }
}

} // namespace

QString bitmapProblem(const QByteArray& b)
{
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
        return {};
    // These 30 bytes reach just past the bit count at 28. The compression field at 30 is read only
    // after the info header has proved to be at least 40 bytes long.
    if (b.size() < 14 + 16)
        return QStringLiteral("the file is shorter than a bitmap's headers");
    const std::uint32_t offset = u32(b, 10);
    const std::uint32_t infoSize = u32(b, 14);
    // A 12-byte info header has another field layout, so it is left to the decoder instead of
    // being reported.
    if (infoSize < 40 || 14 + static_cast<qsizetype>(infoSize) > b.size())
        return infoSize == 12 ? QString() : QStringLiteral("the info header is cut short");
    if (offset >= static_cast<std::uint32_t>(b.size()))
        return QStringLiteral("the pixel data would start past the end of the file");

    const std::int64_t width = static_cast<std::int32_t>(u32(b, 18));
    // A negative height marks rows stored top down; only its size matters here. Widening before
    // taking the absolute value keeps the smallest 32-bit number from overflowing.
    const std::int64_t height = std::llabs(static_cast<std::int32_t>(u32(b, 22)));
    const int bits = static_cast<int>(u16(b, 28));
    const std::uint32_t compression = u32(b, 30);
    if (width <= 0 || height <= 0)
        return {}; // the decoder refuses these itself
    if (compression == 0 || compression == 3) {
        // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which round up
        // to 3 words, or 12 bytes.
        const std::int64_t stride = ((width * bits + 31) / 32) * 4;
        if (static_cast<std::int64_t>(offset) + stride * height > b.size())
            return QStringLiteral("the pixel data is cut short");
    } else if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
        const QString problem = rleProblem(b, offset, width, height, bits);
        if (!problem.isEmpty())
            return QStringLiteral("corrupt run-length data: ") + problem;
    }
    return {};
}

} // namespace tk
