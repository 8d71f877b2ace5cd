// File names as text: UTF-8 decoding that keeps the bytes it cannot decode.
#include "toolkit/core/FileNames.h"

#include <cstdint>

namespace tk {

namespace {

constexpr char16_t kKeptByteBase = 0xDC00; // a kept byte b is U+DC00 + b, b in 0x80..0xFF

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or 0 where its
// first byte does not start one: the table of well-formed sequences of the Unicode standard,
// which leaves out overlong forms, surrogates and values above U+10FFFF.
int sequenceLength(const unsigned char* s, qsizetype left)
{
    const unsigned char b0 = s[0];
    if (b0 < 0x80)
        return 1;
    auto continuation = [&](qsizetype i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < left && s[i] >= lo && s[i] <= hi;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        return continuation(1, lo, hi) && continuation(2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, lo, hi) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

bool isKeptByte(char16_t c)
{
    return c >= kKeptByteBase + 0x80 && c <= kKeptByteBase + 0xFF;
}

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString name;
    name.reserve(n);
    for (qsizetype i = 0; i < n;) {
        const int length = sequenceLength(s + i, n - i);
        if (length == 0) {
            name.append(QChar(static_cast<char16_t>(kKeptByteBase + s[i])));
            ++i;
            continue;
        }
        char32_t c = 0;
        switch (length) {
        case 1:
            c = s[i];
            break;
        case 2:
            c = ((s[i] & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
            break;
        case 3:
            c = ((s[i] & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            break;
        default:
            c = ((s[i] & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            break;
        }
        if (c >= 0x10000) {
            name.append(QChar(QChar::highSurrogate(c)));
            name.append(QChar(QChar::lowSurrogate(c)));
        } else {
            name.append(QChar(static_cast<char16_t>(c)));
        }
        i += length;
    }
    return name;
}

QByteArray fileNameBytes(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    // Runs of ordinary text go through Qt's encoder; only kept bytes are handled here.
    qsizetype runStart = 0;
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes.append(name.sliced(runStart, end - runStart).toUtf8());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!isKeptByte(c))
            continue;
        // A kept byte is lone by construction; one that follows a high surrogate would be half of
        // a pair, which fileNameFromBytes never makes, and is encoded as text.
        if (i > 0 && QChar::isHighSurrogate(name[i - 1].unicode()))
            continue;
        flushRun(i);
        bytes.append(static_cast<char>(c - kKeptByteBase));
        runStart = i + 1;
    }
    flushRun(name.size());
    return bytes;
}

QString shownFileName(QStringView name)
{
    QString shown = name.toString();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < shown.size() && QChar::isLowSurrogate(shown[i + 1].unicode())) {
            ++i; // a pair: one character outside the basic plane
            continue;
        }
        if (QChar::isSurrogate(c))
            shown[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace tk
