// Checks a BMP file's structure and rewrites it into the one plain form that the image decoder
// reads completely, so that every pixel of the decoded picture comes from the file.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tk {

// Checks the BMP file `bytes` and, when it is sound, rewrites it in place into the plain form:
// a 40-byte info header, the bit-field masks where the pixels need them, a palette of four-byte
// entries, and the uncompressed pixel data right after them. Every info header kind is read: the
// 12-byte core header and the 40-, 52-, 56-, 64-, 108- and 124-byte headers. Run-length data is
// expanded to 8 bits per pixel; the pixels it leaves out (after an early end mark or skipped by
// a move) take palette entry 0. A pixel data offset that points into the headers, the masks or
// the palette is taken to mean the data right after them.
//
// Returns what is wrong with the file, or an empty string when nothing is. A picture of more
// than `maxPixels` pixels is refused before anything is allocated for it. Files that are not
// BMP files are left unchanged, to the decoder.
QString plainBitmap(QByteArray& bytes, std::int64_t maxPixels);

// The width and the number of lines that the headers at the start of a BMP file give, read from
// `head`, the file's first bytes; false where they are not the headers of a BMP file of a known
// kind. Nothing else of the file is checked.
bool bitmapSize(const QByteArray& head, std::int64_t& width, std::int64_t& lines);

} // namespace tk
