// Runs the picture_pixels tool in a child process whose heap is filled with a chosen byte, under
// AddressSanitizer's allocator and under glibc's alike.
#pragma once

#include <QString>
#include <QStringList>

namespace corpus {

struct DecodeRun {
    QStringList lines;  // one per file: "<file> ok <size> <hash>" or "<file> refused <reason>"
    QString errors;     // what the child wrote to its error output (sanitizer reports among it)
    bool finished = false; // the child ended by itself with status 0
};

// Two fills that tell uninitialised pixels apart in every depth: they differ in the low bits of
// a byte (1-bit pixels), both are indices of a 16-colour palette (indices past a palette all
// take the same colour), and neither is 0xFF (glibc cannot fill with it).
constexpr int kFillA = 0x03;
constexpr int kFillB = 0x0C;

// Decodes `args` (files, or --uninitialised) with every fresh heap block filled with `fill`; the
// child finds `fill` in HEAP_FILL.
DecodeRun decodeWithHeapFill(const QString& tool, const QStringList& args, int fill);

// Whether `errors` holds a report of AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer.
bool hasSanitizerReport(const QString& errors);

} // namespace corpus
