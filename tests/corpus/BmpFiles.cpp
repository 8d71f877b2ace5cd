// BMP files of every header kind.
#include "BmpFiles.h"

namespace corpus {

namespace {

// Appends the low byte first, so 0x1234 becomes 34 12; bits above the sixteenth are dropped.
void put16(QByteArray& b, std::uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// Above 8 bits no palette is written, even where colours is set. Otherwise -1 gives the full
// table, 16 entries at 4 bits.
int paletteEntries(const BmpLayout& s)
{
    if (s.bits > 8)
        return 0;
    return s.colours >= 0 ? s.colours : 1 << s.bits;
}

// Rounds a line up to whole 32-bit units: 17 pixels of 24 bits are 408 bits, which take 13 units,
// or 52 bytes.
std::int64_t stride(const BmpLayout& s)
{
    return (s.width * s.bits + 31) / 32 * 4;
}

} // namespace

std::uint32_t paletteColour(int i)
{
    const std::uint32_t r = (i * 37 + 10) & 0xFF;
    const std::uint32_t g = (i * 91 + 20) & 0xFF;
    const std::uint32_t b = (i * 53 + 30) & 0xFF;
    return r << 16 | g << 8 | b;
}

QByteArray patternPixels(const BmpLayout& s)
{
    const std::int64_t lines = s.height < 0 ? -s.height : s.height;
    QByteArray p(stride(s) * lines, '\0');
    for (qsizetype i = 0; i < p.size(); ++i)
        p[i] = char((i * 7 + 3) & 0xFF);
    return p;
}

// Builds everything behind the 14-byte file header first, because the offset and file size in that
// header depend on its length.
QByteArray bmpFile(const BmpLayout& s)
{
    QByteArray info;
    if (s.infoSize == 12) {
        put32(info, 12);
        put16(info, std::uint32_t(s.width));
        put16(info, std::uint32_t(s.height));
        put16(info, 1);
        put16(info, std::uint32_t(s.bits));
    } else {
        // Needed this early because the header states the byte count of the pixel data.
        const QByteArray pixels = s.pixels.isEmpty() ? patternPixels(s) : s.pixels;
        put32(info, std::uint32_t(s.infoSize));
        put32(info, std::uint32_t(s.width));
        put32(info, std::uint32_t(s.height));
        put16(info, 1);
        put16(info, std::uint32_t(s.bits));
        put32(info, std::uint32_t(s.compression));
        put32(info, std::uint32_t(pixels.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, std::uint32_t(s.colours >= 0 ? s.colours : 0));
        put32(info, 0);
        // Must be tested before the sizes from 52 up: this header has other fields where those
        // hold masks.
        if (s.infoSize == 64) {
            info.append(QByteArray(24, '\0')); // units, reserved, recording, rendering, sizes, colour encoding, identifier
        } else if (s.infoSize >= 52) {
            // The masks belong to these headers and are written whatever the compression: 40 + 3 *
            // 4 = 52, 40 + 4 * 4 = 56.
            for (int i = 0; i < (s.infoSize == 52 ? 3 : 4); ++i)
                put32(info, s.masks[i]);
            if (s.infoSize >= 108) {
                put32(info, 0x73524742); // "sRGB"
                info.append(QByteArray(36 + 12, '\0')); // end points, gamma
            }
            if (s.infoSize == 124)
                info.append(QByteArray(16, '\0')); // intent, profile, reserved
        }
    }
    // A 40-byte header has no room for masks, so three follow it, without alpha, and push the
    // palette and pixels back by 12 bytes.
    if (s.infoSize == 40 && s.compression == 3)
        for (int i = 0; i < 3; ++i)
            put32(info, s.masks[i]);
    for (int i = 0; i < paletteEntries(s); ++i) {
        const std::uint32_t c = paletteColour(i);
        // Entries are stored blue, green, red; all but the 12-byte header's have a fourth, zero
        // byte.
        info.append(char(c & 0xFF)).append(char((c >> 8) & 0xFF)).append(char((c >> 16) & 0xFF));
        if (s.infoSize != 12)
            info.append('\0');
    }
    const std::int64_t natural = 14 + info.size();
    const std::int64_t offset = s.offset >= 0 ? s.offset : natural;
    // A larger offset is filled up with zeros. A smaller one changes only the header field: the
    // pixels stay where they are and the offset points into the bytes before them.
    if (offset > natural)
        info.append(QByteArray(offset - natural, '\0'));
    const QByteArray pixels = s.pixels.isEmpty() ? patternPixels(s) : s.pixels;

    QByteArray b("BM");
    put32(b, std::uint32_t(14 + info.size() + pixels.size()));
    put32(b, 0);
    put32(b, std::uint32_t(offset));
    return b + info + pixels;
}

QByteArray rleLines(int bits, int lines, bool move)
{
    QByteArray d;
    for (int y = 0; y < lines; ++y) {
        d.append(char(11)).append(char(bits == 8 ? 3 + y : 0x12 + y)); // 11 pixels of one run
        d.append('\0').append(char(5));                                // 5 pixels given one by one
        // The length is passed because the data contains zero bytes. Absolute runs are padded to
        // an even byte count: 5 bytes to 6, or 5 nibbles to 3 bytes and then 4.
        if (bits == 8)
            d.append("\x01\x02\x03\x04\x05\x00", 6);
        else
            d.append("\x45\x67\x80\x00", 4);
        d.append('\0').append('\0'); // end of line
    }
    if (move) {
        d.append('\0').append('\x02').append(char(3)).append(char(2)); // 3 right, 2 up
        d.append(char(4)).append(char(bits == 8 ? 7 : 0x77));
    }
    d.append('\0').append('\x01');
    return d;
}

QList<QByteArray> seedBitmaps()
{
    QList<QByteArray> seeds;
    for (int infoSize : {12, 40, 52, 56, 64, 108, 124})
        for (int bits : {1, 4, 8, 16, 24, 32})
            seeds.push_back(bmpFile({.infoSize = infoSize, .bits = bits}));
    // Sizes 12 and 64 are left out, as bmpFile writes no masks for them.
    for (int infoSize : {40, 52, 56, 108, 124}) {
        seeds.push_back(bmpFile({.infoSize = infoSize, .bits = 16, .compression = 3}));
        seeds.push_back(bmpFile({.infoSize = infoSize, .bits = 32, .compression = 3,
                                 .masks = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}}));
    }
    seeds.push_back(bmpFile({.bits = 8, .colours = 5}));
    seeds.push_back(bmpFile({.bits = 4, .colours = 3}));
    seeds.push_back(bmpFile({.bits = 1, .colours = 1}));
    seeds.push_back(bmpFile({.height = -8, .bits = 24}));
    seeds.push_back(bmpFile({.infoSize = 124, .height = -8, .bits = 8}));
    for (int bits : {1, 4, 24})
        seeds.push_back(bmpFile({.width = 17, .height = 5, .bits = bits}));
    for (int bits : {8, 4}) {
        const int compression = bits == 8 ? 1 : 2;
        seeds.push_back(bmpFile({.bits = bits, .compression = compression, .pixels = rleLines(bits, 8, false)}));
        seeds.push_back(bmpFile({.bits = bits, .compression = compression, .pixels = rleLines(bits, 2, false)}));
        seeds.push_back(bmpFile({.bits = bits, .compression = compression, .pixels = rleLines(bits, 3, true)}));
    }
    return seeds;
}

} // namespace corpus
