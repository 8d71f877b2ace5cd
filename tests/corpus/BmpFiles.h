// BMP files of every header kind, written byte by byte for the loader's tests, the corpus and the
// mutator's seeds.
#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

namespace corpus {

struct BmpLayout {
    int infoSize = 40;          // 12 (core), 40, 52, 56, 64, 108 or 124
    std::int64_t width = 16;
    std::int64_t height = 8;    // negative: top-down
    int bits = 24;
    int compression = 0;        // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    int colours = -1;           // palette entries declared and written; -1: all of the depth's
    std::array<std::uint32_t, 4> masks{0xF800u, 0x07E0u, 0x001Fu, 0u}; // red, green, blue, alpha
    std::int64_t offset = -1;   // -1: right after the headers, masks and palette
    QByteArray pixels{};        // empty: a full pattern of uncompressed lines
};

// Palette entry i as &H00RRGGBB; entry 0 is (10, 20, 30), never black, so that a pixel set to
// entry 0 is told from a zeroed one.
std::uint32_t paletteColour(int i);

// The whole file as described.
QByteArray bmpFile(const BmpLayout& layout);

// A pattern of uncompressed pixel lines for the layout's size and depth.
QByteArray patternPixels(const BmpLayout& layout);

// Run-length data for a 16 x 8 picture of `bits` 8 or 4: `lines` lines, each an encoded run of
// 11 pixels (index 3 + line, or the pair 1, 2 + line in 4 bits) and an absolute run of 5
// (1 2 3 4 5, or 4 5 6 7 8); then, with `move`, a move 3 right and 2 up and a run of 4 pixels of
// index 7; then the end mark.
QByteArray rleLines(int bits, int lines, bool move);

// Seeds of every kind the loader reads: each header kind, depth, bit fields, short palettes,
// top-down lines, run-length data with moves and early ends.
QList<QByteArray> seedBitmaps();

} // namespace corpus
