// Colour values as the programs write them: &H00BBGGRR, and &H800000nn for system colours.
#pragma once

#include <QColor>
#include <QRgb>

#include <cstdint>

namespace tk {

using OleColor = std::uint32_t;

constexpr OleColor RGB(int r, int g, int b)
{
    return static_cast<OleColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

constexpr bool isSystemColor(OleColor c) { return c >= 0x80000000u && c <= 0x80000018u; }

// A colour value of any kind as a Qt colour; system colours take the application palette's role.
QColor toQColor(OleColor c);

// The PSet rule for any 32-bit value: system colours are themselves, everything else is drawn
// with its low 24 bits as &H00BBGGRR.
inline QRgb plotRgb(std::int32_t value)
{
    const auto c = static_cast<OleColor>(value);
    if (isSystemColor(c))
        return toQColor(c).rgb();
#if defined(__GNUC__) || defined(__clang__)
    // The same as the qRgb below in three steps: &H00BBGGRR shifted up to BBGGRR00, its bytes
    // reversed to 00RRGGBB, opaque. A per-point conversion of the stability tester.
    return 0xFF000000u | __builtin_bswap32(c << 8);
#else
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
#endif
}

// A screen or image pixel as a &H00BBGGRR value.
constexpr std::int32_t fromRgb(QRgb p)
{
    return static_cast<std::int32_t>(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
}

} // namespace tk
