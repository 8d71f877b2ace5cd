// Failures of the toolkit and of the programs built on it, and the whole-number helpers.
#pragma once

#include <QString>

#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

namespace tk {

// The numbers that messages show with a failure's description.
enum class ErrorNumber : int {
    InvalidCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    SubscriptOutOfRange = 9,
    FileNotFound = 53,
    InvalidPicture = 481,
    ObjectUnloaded = 364,
    ObjectNotSet = 91,
    UnreadableScreen = 1002,
};

// The one failure type that travels from the toolkit or a program's code to its caller. The
// description is text to show: a file name's bytes that are not UTF-8 (core/FileNames.h) appear in
// it as replacement characters.
class Error : public std::runtime_error {
public:
    Error(ErrorNumber number, const QString& description);

    ErrorNumber Number() const { return m_number; }
    const QString& Description() const { return m_description; }

private:
    ErrorNumber m_number;
    QString m_description;
};

// Runs one statement in continue-after-error mode: a failure abandons the statement where it
// failed, what it had done stays done, and the caller goes on with its next statement.
// Returns whether the statement completed.
template <class Statement>
bool Resume(Statement&& statement)
{
    try {
        statement();
        return true;
    } catch (const Error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Whole-number conversion of a double to a 32-bit signed integer: nearest whole number, exact
// halves to the even neighbour, nothing outside -2147483648..2147483647. This is the cheap form
// for hot loops; it reports failure as an empty value.
inline std::optional<std::int32_t> tryCLng(double value)
{
    // Exactly the values whose nearest whole number (halves to even) fits: -2147483648.5 rounds
    // to -2147483648, 2147483647.5 to 2147483648. NaN fails both comparisons.
    if (!(value >= -2147483648.5 && value < 2147483647.5))
        return std::nullopt;
    // Adding and taking away 1.5 * 2^52 leaves the nearest whole number in the default rounding
    // mode (halves to even), without a library call: a per-point conversion of the stability
    // tester. It may raise the inexact flag, which nothing here reads. (IEEE arithmetic, which
    // the build keeps, forbids the compiler to fold the two steps away.)
    constexpr double kRound = 6755399441055744.0;
    return static_cast<std::int32_t>((value + kRound) - kRound);
}

[[noreturn]] void throwOverflow();

// The throwing form for ordinary statements.
inline std::int32_t CLng(double value)
{
    if (auto r = tryCLng(value))
        return *r;
    throwOverflow();
}

// 16-bit signed conversion, used for indexes and counts that the programs keep as 16-bit values.
std::int16_t CInt(double value);

// 32-bit signed addition that fails on overflow.
std::int32_t addChecked(std::int32_t a, std::int32_t b);

// Integer to plain decimal text: a minus sign when negative, no leading blank.
QString CStr(long long value);

} // namespace tk
