// The calculation check on its own: fingerprints of drawings on small surfaces, what a changed
// point does to them, what the key must hold, the memory of a sweep and the message's text.
#include "kestrom/ImageCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>
#include <optional>
#include <vector>

namespace {

using kestrom::DrawingCheck;
using kestrom::FractalFunction;
using kestrom::ImageFingerprints;
using kestrom::PointFault;

// A surface of any size that draws nothing; its size may change between images.
struct SizedSurface {
    float width = 0;
    float height = 0;
    float ScaleWidth() const { return width; }
    float ScaleHeight() const { return height; }
    void PSet(double, double, std::int32_t) {}
};

// What one drawing found.
struct Found {
    int compared = 0;
    int differing = 0;
    int first = -1;
};

// Draws one image on `surface` with the run's function value at `carried`, checked against
// `fingerprints`.
Found draw(ImageFingerprints& fingerprints, SizedSurface surface, double level, FractalFunction f, double carried,
           std::optional<PointFault> fault = std::nullopt, int columns = -1)
{
    kestrom::RunValues run;
    run.k = level;
    run.functionValue = carried;
    DrawingCheck check(fingerprints, level, f, carried, fault);
    int drawn = 0;
    kestrom::drawImagePoints(surface, f, run, check, [&] { return columns < 0 || ++drawn < columns; });
    return {check.columnsCompared(), check.differingColumns(), check.firstDifferingColumn()};
}

TEST(ImageCheck, SecondDrawingOfTheSameImageMatchesColumnByColumn)
{
    ImageFingerprints fingerprints;
    const SizedSurface surface{40, 30}; // even: the logarithm fails on both centre lines
    for (const auto f : kestrom::kFractalFunctions) {
        const Found first = draw(fingerprints, surface, 7, f, 2);
        EXPECT_EQ(first.compared, 0) << "the first drawing records";
        const Found again = draw(fingerprints, surface, 7, f, 2);
        EXPECT_EQ(again.compared, 41);
        EXPECT_EQ(again.differing, 0);
    }
    EXPECT_EQ(fingerprints.imageCount(), 3u);
}

// One changed point, wherever it lies, is found in its own column and nowhere else: points that
// draw, points whose colour does not convert, points on a centre line where the logarithm fails.
TEST(ImageCheck, OneChangedPointIsFoundInItsColumn)
{
    struct Case {
        const char* what;
        double level;
        FractalFunction f;
        PointFault fault;
    } cases[] = {
        {"a drawn point", 2, FractalFunction::Sine, {13, 9}},
        {"the first point", 2, FractalFunction::Arctangent, {0, 0}},
        {"the last point", 2, FractalFunction::Logarithmic, {40, 30}},
        {"a point that draws nothing", 80, FractalFunction::Arctangent, {5, 3}},
        {"a point where the logarithm fails", 9, FractalFunction::Logarithmic, {20, 11}},
    };
    for (const auto& c : cases) {
        ImageFingerprints fingerprints;
        const SizedSurface surface{40, 30};
        draw(fingerprints, surface, c.level, c.f, 2);
        const Found found = draw(fingerprints, surface, c.level, c.f, 2, c.fault);
        EXPECT_EQ(found.differing, 1) << c.what;
        EXPECT_EQ(found.first, c.fault.column) << c.what;
        EXPECT_EQ(found.compared, 41) << c.what;
    }
}

// An error of one unit in the last place of a function value or of a multiplication step's
// result that the later steps round away: the working value, the colour and the plot are what
// they would have been, yet the column differs. Each case is the first point of the sweep's
// levels where the rounding hides the error.
TEST(ImageCheck, AOneUlpErrorThatTheLaterStepsRoundAwayIsFound)
{
    const SizedSurface surface{40, 30};
    struct Case {
        FractalFunction f;
        int value; // 0 the function value, n the result of step n
    } cases[] = {
        {FractalFunction::Arctangent, 0}, {FractalFunction::Sine, 0}, {FractalFunction::Logarithmic, 0},
        {FractalFunction::Sine, 1},       {FractalFunction::Arctangent, 2}, {FractalFunction::Logarithmic, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kestrom::functionCaption(c.f).toStdString() << ", value " << c.value);
        // The first level and point where the changed value leaves the working value as it was.
        std::optional<std::pair<double, PointFault>> hidden;
        int hidingLevels = 0;
        for (double k = kestrom::kFirstLevel; k <= kestrom::kLastLevel; k += 1) {
            bool hides = false;
            for (int x = 0; x <= 40 && !hides; ++x)
                for (int y = 0; y <= 30 && !hides; ++y) {
                    const auto v = kestrom::evaluate(c.f, kestrom::pointArgument(x, y, surface.width, surface.height));
                    if (!v)
                        continue;
                    kestrom::StepResults steps;
                    if (kestrom::multiplicationSteps(*v, k, steps))
                        continue;
                    const double changedFrom = c.value == 0 ? *v : steps[c.value - 1];
                    const double changed = std::bit_cast<double>(std::bit_cast<std::uint64_t>(changedFrom) ^ 1);
                    kestrom::StepResults again;
                    if (c.value == 0) {
                        kestrom::multiplicationSteps(changed, k, again);
                    } else {
                        again = steps;
                        again[c.value - 1] = changed;
                        for (int n = c.value; n < kestrom::kMultiplicationSteps; ++n)
                            again[n] = again[n - 1] * -k;
                    }
                    if (again[kestrom::kMultiplicationSteps - 1] == steps[kestrom::kMultiplicationSteps - 1]) {
                        hides = true;
                        if (!hidden)
                            hidden = {k, PointFault{x, y, c.value, 1}};
                    }
                }
            hidingLevels += hides;
        }
        ASSERT_TRUE(hidden) << "no level rounds the error away";
        const auto& [level, fault] = *hidden;
        SCOPED_TRACE(testing::Message() << "level " << level << ", point " << fault.column << ", " << fault.row
                                        << "; the rounding hides it at " << hidingLevels << " levels");
        ImageFingerprints fingerprints;
        draw(fingerprints, surface, level, c.f, 2);
        const Found found = draw(fingerprints, surface, level, c.f, 2, fault);
        EXPECT_EQ(found.compared, 41);
        EXPECT_EQ(found.differing, 1);
        EXPECT_EQ(found.first, fault.column);
        // Nothing the old check saw tells this drawing from the first one.
        EXPECT_EQ(draw(fingerprints, surface, level, c.f, 2).differing, 0);
    }
}

// Any one value of a point changed by a few units in the last place, together with a change of a
// few units in any of the values after it (as an error carried through the later steps makes),
// changes the point's word: the values' combination cancels no such change.
TEST(ImageCheck, SmallChangesOfAPointsValuesNeverCancelInItsWord)
{
    const double value = 0.7853981633974483;
    kestrom::StepResults steps;
    kestrom::multiplicationSteps(value, 7, steps);
    const std::uint64_t word = kestrom::ColumnFingerprint::pointWord(3, value, steps[0], steps[1], steps[2], steps[3], steps[4]);
    constexpr int kReach = 3; // changes of -3 to 3 units
    int combinations = 0;
    int delta[1 + kestrom::kMultiplicationSteps] = {};
    const auto changed = [](double v, int units) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) + static_cast<std::uint64_t>(static_cast<std::int64_t>(units)));
    };
    for (int code = 0;; ++code) {
        int rest = code;
        for (int& d : delta) {
            d = rest % (2 * kReach + 1) - kReach;
            rest /= 2 * kReach + 1;
        }
        if (rest != 0)
            break;
        if (std::all_of(std::begin(delta), std::end(delta), [](int d) { return d == 0; }))
            continue;
        kestrom::StepResults moved;
        for (int n = 0; n < kestrom::kMultiplicationSteps; ++n)
            moved[n] = changed(steps[n], delta[n + 1]);
        ++combinations;
        ASSERT_NE(kestrom::ColumnFingerprint::pointWord(3, changed(value, delta[0]), moved[0], moved[1], moved[2], moved[3], moved[4]), word)
            << delta[0] << " " << delta[1] << " " << delta[2] << " " << delta[3] << " " << delta[4] << " " << delta[5];
    }
    EXPECT_EQ(combinations, 7 * 7 * 7 * 7 * 7 * 7 - 1);
}

// The word's two halves, however the processor works them out, are the sums the scalar steps give,
// for values whose low and high 32-bit halves, and whose sums, carry across every boundary.
TEST(ImageCheck, PointHalvesAreTheScalarSums)
{
    const double values[] = {0.0, -0.0, 1.0, -2.5, 0.7853981633974483, 1e308, -3.4e-300,
                             std::bit_cast<double>(0xFFFFFFFFFFFFFFFFull), std::bit_cast<double>(0x00000000FFFFFFFFull),
                             std::bit_cast<double>(0xFFFFFFFF00000000ull), std::bit_cast<double>(0x8000000080000000ull)};
    using kestrom::ColumnFingerprint;
    for (const double a : values) {
        for (const double b : values) {
            const double v = a, s1 = b, s2 = a * 3, s3 = b - a, s4 = b, s5 = a;
            const auto [first, second] = ColumnFingerprint::pointHalves(v, s1, s2, s3, s4, s5);
            EXPECT_EQ(first, ColumnFingerprint::pointHalfScalar(v, s2, s4)) << a << " " << b;
            EXPECT_EQ(second, ColumnFingerprint::pointHalfScalar(s1, s3, s5)) << a << " " << b;
        }
    }
    // The scalar half itself: plain + swapped + multiplied by 1 + 2^17, as 64-bit sums.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_EQ(ColumnFingerprint::pointHalfScalar(std::bit_cast<double>(1ull), std::bit_cast<double>(0x0000000200000003ull),
                                                 std::bit_cast<double>(1ull)),
              1ull + 0x0000000300000002ull + 0x20001ull);
    EXPECT_EQ(ColumnFingerprint::pointHalfScalar(1.0, 0.0, 0.0), bits(1.0));
}

TEST(ImageCheck, AFaultInTheFirstDrawingShowsInTheNext)
{
    ImageFingerprints fingerprints;
    const SizedSurface surface{41, 31};
    draw(fingerprints, surface, 12, FractalFunction::Sine, 2, PointFault{30, 2});
    const Found found = draw(fingerprints, surface, 12, FractalFunction::Sine, 2);
    EXPECT_EQ(found.differing, 1);
    EXPECT_EQ(found.first, 30);
}

// A stopped first drawing records what it drew; the next drawing compares that much and records
// the rest, so the one after compares everything.
TEST(ImageCheck, AStoppedDrawingRecordsItsColumnsAndTheNextOneTheRest)
{
    ImageFingerprints fingerprints;
    const SizedSurface surface{41, 31};
    EXPECT_EQ(draw(fingerprints, surface, 3, FractalFunction::Sine, 2, std::nullopt, 10).compared, 0);
    EXPECT_EQ(draw(fingerprints, surface, 3, FractalFunction::Sine, 2).compared, 10);
    const Found third = draw(fingerprints, surface, 3, FractalFunction::Sine, 2, PointFault{35, 0});
    EXPECT_EQ(third.compared, 42);
    EXPECT_EQ(third.first, 35);
}

// The key holds everything that decides the image. On a surface 0 high the logarithm fails at
// every point, which then all work on the function value the sine image left behind; that value
// depends on the size the sine image was drawn at. Drawings with equal keys must give equal
// fingerprints whatever came before them, and the carried value must be part of the key, since
// it changes the image.
TEST(ImageCheck, KeyHoldsTheValueCarriedFromTheImageBefore)
{
    const SizedSurface sineSizes[] = {{41, 31}, {40, 30}, {5, 0}, {0, 0}, {413, 333}};
    const SizedSurface logSizes[] = {{6, 0}, {0, 7}, {0, 0}, {40, 30}};
    for (const auto& logSize : logSizes) {
        ImageFingerprints fingerprints;
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto& sineSize : sineSizes) {
                // A level as the run draws it: 2 at the start, then the sine image, then the
                // logarithm on a surface that may have changed size in between.
                kestrom::RunValues run;
                run.k = 5;
                run.functionValue = 2;
                kestrom::DrawingCheck sine(fingerprints, run.k, FractalFunction::Sine, run.functionValue);
                SizedSurface s = sineSize;
                kestrom::drawImagePoints(s, FractalFunction::Sine, run, sine, [] { return true; });
                kestrom::DrawingCheck log(fingerprints, run.k, FractalFunction::Logarithmic, run.functionValue);
                s = logSize;
                kestrom::drawImagePoints(s, FractalFunction::Logarithmic, run, log, [] { return true; });
                EXPECT_EQ(sine.differingColumns(), 0);
                EXPECT_EQ(log.differingColumns(), 0)
                    << "logarithm on " << logSize.width << " x " << logSize.height << " after a sine on "
                    << sineSize.width << " x " << sineSize.height << ", pass " << pass;
                if (pass == 1) {
                    EXPECT_GT(log.columnsCompared(), 0);
                }
            }
        }
    }
    // On a surface 0 high the carried value decides every point: different carried values give
    // different fingerprints, so a key without it would report errors on a sound CPU.
    ImageFingerprints a, b;
    const SizedSurface flat{6, 0};
    kestrom::RunValues run;
    run.k = 5;
    run.functionValue = 0.25;
    DrawingCheck first(a, 5, FractalFunction::Logarithmic, 0.25);
    SizedSurface s = flat;
    kestrom::drawImagePoints(s, FractalFunction::Logarithmic, run, first, [] { return true; });
    run.functionValue = 0.5;
    DrawingCheck second(a, 5, FractalFunction::Logarithmic, 0.5);
    kestrom::drawImagePoints(s, FractalFunction::Logarithmic, run, second, [] { return true; });
    EXPECT_NE(first.key(), second.key());
    EXPECT_EQ(a.imageCount(), 2u);
    // The same two drawings compared under one key differ in every column.
    run.functionValue = 0.25;
    DrawingCheck third(b, 5, FractalFunction::Logarithmic, 0.25);
    kestrom::drawImagePoints(s, FractalFunction::Logarithmic, run, third, [] { return true; });
    run.functionValue = 0.5;
    DrawingCheck fourth(b, 5, FractalFunction::Logarithmic, 0.25);
    kestrom::drawImagePoints(s, FractalFunction::Logarithmic, run, fourth, [] { return true; });
    EXPECT_EQ(fourth.differingColumns(), 7);
}

// Each part of the key names a different image.
TEST(ImageCheck, ImagesWithDifferentKeysAreRecordedApart)
{
    ImageFingerprints fingerprints;
    draw(fingerprints, {41, 31}, 4, FractalFunction::Sine, 2);
    draw(fingerprints, {41, 31}, 5, FractalFunction::Sine, 2);
    draw(fingerprints, {41, 31}, 4, FractalFunction::Arctangent, 2);
    draw(fingerprints, {42, 31}, 4, FractalFunction::Sine, 2);
    draw(fingerprints, {41, 32}, 4, FractalFunction::Sine, 2);
    draw(fingerprints, {41, 31}, 4, FractalFunction::Sine, 3);
    EXPECT_EQ(fingerprints.imageCount(), 6u);
    EXPECT_EQ(draw(fingerprints, {41, 31}, 4, FractalFunction::Sine, 2).compared, 42);
}

// A surface whose size changes during an image draws a different image: the check of that
// drawing ends there, without a report and without recording the changed columns.
struct ShrinkingSurface {
    int reads = 0;
    int shrinkAfter = 0;
    float ScaleWidth() { return ++reads > shrinkAfter ? 20.f : 21.f; }
    float ScaleHeight() const { return 15; }
    void PSet(double, double, std::int32_t) {}
};

TEST(ImageCheck, ASizeChangeDuringTheImageEndsItsCheck)
{
    ImageFingerprints fingerprints;
    draw(fingerprints, {21, 15}, 6, FractalFunction::Sine, 2);
    kestrom::RunValues run;
    run.k = 6;
    run.functionValue = 2;
    ShrinkingSurface surface{0, 1 + 16 * 5 + 3}; // the bound, five columns and three points
    DrawingCheck check(fingerprints, 6, FractalFunction::Sine, 2);
    kestrom::drawImagePoints(surface, FractalFunction::Sine, run, check, [] { return true; });
    EXPECT_EQ(check.columnsCompared(), 5);
    EXPECT_EQ(check.differingColumns(), 0);
    EXPECT_FALSE(check.active());
}

// A sweep at the window's size keeps one fingerprint per column of its 237 images and nothing
// more: 237 x 414 x 8 bytes, about 0.8 MB.
TEST(ImageCheck, ASweepKeepsEightBytesPerColumn)
{
    ImageFingerprints fingerprints;
    kestrom::RunValues run;
    SizedSurface surface{413, 333};
    for (run.k = kestrom::kFirstLevel; run.k <= kestrom::kLastLevel; run.k += 1) {
        run.functionValue = kestrom::kLevelStartValue;
        for (const auto f : kestrom::kFractalFunctions) {
            DrawingCheck check(fingerprints, run.k, f, run.functionValue);
            kestrom::drawImagePoints(surface, f, run, check, [] { return true; });
        }
    }
    EXPECT_EQ(fingerprints.imageCount(), 237u);
    EXPECT_EQ(fingerprints.bytes(), 237u * 414u * 8u);
}

TEST(ImageCheck, MessageNamesTheImageTheColumnsTheCountAndTheStart)
{
    const QString text = kestrom::calculationErrorMessage(
        {FractalFunction::Sine, 17, 3, 414, 205, 283, QStringLiteral("22/12/2026 06:00:01")});
    EXPECT_EQ(text.toStdString(),
              "The CPU made a calculation error.\r\n\r\n"
              "The Sine image of level 17 came out different from its earlier drawing in 3 of the 414 columns "
              "compared; the first is column 205.\r\n\r\n"
              "A sound CPU draws every image the same each time. This CPU is not stable at these settings.\r\n\r\n"
              "Number of fractals generated: 283\r\n"
              "This test was started on: 22/12/2026 06:00:01");
}

} // namespace
