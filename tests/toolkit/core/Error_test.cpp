// Whole-number conversion, checked addition and integer text.
#include "toolkit/core/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks that doubles become whole numbers with halves going to the even neighbour, that results
// too large for the target are refused and not wrapped, and that a failing statement can be
// skipped. A table pairs inputs with expected results, where an empty optional means refusal:
// tryCLng returns it, CLng throws instead.
struct Conversion {
    double in;
    std::optional<std::int32_t> out;
};

TEST(WholeNumbers, ConversionRoundsHalvesToEvenAndRefusesOutOfRange)
{
    // NaN compares false with every number, so a check for too small or too large alone would let
    // it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The range applies after rounding: 2147483647.4 becomes the maximum and passes, while
    // 2147483647.5 goes to the even 2147483648 and is refused. At the other end -2147483648.5 goes
    // to the even minimum and passes. 0.49999999999999994 catches rounding done by adding 0.5,
    // since that sum is already 1.0.
    const Conversion cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {412.5 + 50, 462}, {412.5 + 49, 462},
        {412.5 + 48, 460}, {0.49999999999999994, 0}, {-50.3, -50}, {2147483647.0, 2147483647},
        {2147483647.4, 2147483647}, {2147483647.5, std::nullopt}, {-2147483648.0, -2147483648},
        {-2147483648.5, -2147483648}, {-2147483648.6, std::nullopt}, {1e300, std::nullopt}, {nan, std::nullopt},
        {inf, std::nullopt}, {-inf, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(tk::tryCLng(c.in), c.out);
        if (c.out)
            EXPECT_EQ(tk::CLng(c.in), *c.out);
        else
            EXPECT_THROW(tk::CLng(c.in), tk::Error);
    }
}

TEST(WholeNumbers, SixteenBitConversionAndCheckedAddition)
{
    EXPECT_EQ(tk::CInt(-1), -1);
    EXPECT_EQ(tk::CInt(32767), 32767);
    EXPECT_EQ(tk::CInt(-32768.5), -32768);
    // The half goes to the even 32768, one above the range, whereas -32768.5 above goes to -32768
    // and fits.
    EXPECT_THROW(tk::CInt(32767.5), tk::Error);
    EXPECT_THROW(tk::CInt(-32769), tk::Error);

    EXPECT_EQ(tk::addChecked(2147483640, 7), 2147483647);
    EXPECT_EQ(tk::addChecked(-2147483647, -1), std::numeric_limits<std::int32_t>::min());
    // Plain signed addition would be undefined behaviour here, so the overflow must come back as
    // an error.
    EXPECT_THROW(tk::addChecked(2147483647, 1), tk::Error);
    EXPECT_THROW(tk::addChecked(std::numeric_limits<std::int32_t>::min(), -1), tk::Error);
}

// At the ends of the range too: the minimum has no positive counterpart to negate.
TEST(WholeNumbers, TextHasNoLeadingBlank)
{
    EXPECT_EQ(tk::CStr(0), "0");
    EXPECT_EQ(tk::CStr(237), "237");
    EXPECT_EQ(tk::CStr(-50), "-50");
    EXPECT_EQ(tk::CStr(std::numeric_limits<long long>::max()), "9223372036854775807");
    EXPECT_EQ(tk::CStr(std::numeric_limits<long long>::min()), "-9223372036854775808");
    EXPECT_EQ(tk::CStr(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(ContinueAfterError, AbandonsOnlyTheFailingStatement)
{
    int done = 0;
    const bool first = tk::Resume([&] {
        ++done;
        throw tk::Error(tk::ErrorNumber::Overflow, "Overflow");
        ++done; // not reached
    });
    // Brings the count to 2; a 3 would mean that the line after the throw had run.
    const bool second = tk::Resume([&] { ++done; });
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(done, 2); // the first statement's own work stays done
}

} // namespace
