// The generator's arithmetic: colours per function and level, the logarithm's centre lines,
// NegProduct's failures, the conversion and the colour rule of PSet.
#include "kestrom/FractalMath.h"
#include "kestrom/ImageCheck.h"

#include "support/TestSupport.h"

#include "toolkit/core/Colors.h"
#include "toolkit/forms/PictureBox.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace {

using kestrom::FractalFunction;

constexpr float kW = 413; // pctGen's interior at its layout size
constexpr float kH = 333;

std::optional<std::int32_t> colourAt(FractalFunction f, double k, double x, double y, float W = kW, float H = kH)
{
    const auto v = kestrom::evaluate(f, kestrom::pointArgument(x, y, W, H));
    if (!v)
        return std::nullopt;
    return kestrom::pointColour(*v, k);
}

struct PointCase {
    FractalFunction f;
    double k;
    double x, y;
    std::optional<std::int32_t> colour; // worked out by hand from the formula
};

TEST(FractalArithmetic, ColoursAtChosenPointsOfLevelTwo)
{
    // Arguments: (0, 0) gives 206.5 * 166.5 = 34382.25, (206, 166) gives 0.25, (205, 166) 0.75.
    const PointCase cases[] = {
        {FractalFunction::Arctangent, 2, 0, 0, -50},   // -32 * 1.570767 = -50.26
        {FractalFunction::Arctangent, 2, 206, 166, -8}, // -32 * 0.244979 = -7.84
        {FractalFunction::Sine, 2, 206, 166, -8},       // -32 * 0.247404 = -7.92
        {FractalFunction::Sine, 2, 205, 166, -22},      // -32 * 0.681639 = -21.81
        {FractalFunction::Logarithmic, 2, 206, 166, 44}, // -32 * -1.386294 = 44.36
        {FractalFunction::Logarithmic, 2, 0, 0, -334},  // -32 * 10.445293 = -334.25
        {FractalFunction::Logarithmic, 3, 205, 166, 70}, // -243 * -0.287682 = 69.91
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << kestrom::functionCaption(c.f).toStdString() << " level " << c.k << " at "
                                        << c.x << ", " << c.y);
        EXPECT_EQ(colourAt(c.f, c.k, c.x, c.y), c.colour);
    }
}

TEST(FractalArithmetic, LevelTwoArctangentUsesColoursMinusFiftyToZero)
{
    int lowest = 0, highest = -1000;
    for (int x = 0; x <= 413; ++x) {
        for (int y = 0; y <= 333; ++y) {
            const auto c = colourAt(FractalFunction::Arctangent, 2, x, y);
            ASSERT_TRUE(c.has_value()) << x << ", " << y;
            lowest = std::min(lowest, *c);
            highest = std::max(highest, *c);
        }
    }
    EXPECT_EQ(lowest, -50);
    EXPECT_LE(highest, 0);
    EXPECT_GE(highest, -50);
}

TEST(FractalArithmetic, LevelEightyPlotsExactlyTheSmallFunctionValues)
{
    // The factor is -80^5 = -3276800000: only |f| <= 2147483648 / 3276800000 = 0.65536 converts.
    struct ValueCase {
        double value;
        std::optional<std::int32_t> colour;
    };
    const ValueCase values[] = {
        {0.0, 0},
        {0.65536, std::numeric_limits<std::int32_t>::min()}, // exactly -2^31
        {0.65535, -2147450880},
        {-0.65535, 2147450880},
        {0.65537, std::nullopt},
        {-0.65537, std::nullopt},
        {1.5, std::nullopt},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.value);
        EXPECT_EQ(kestrom::pointColour(v.value, 80), v.colour);
    }

    // And at points of the picture, for each function: tan(0.65536) = 0.7687, so the arctangent
    // converts at the argument 0.75 but not at 1.25.
    const std::pair<PointCase, bool> points[] = {
        {{FractalFunction::Arctangent, 80, 206, 166, {}}, true},  // atan 0.25 = 0.245
        {{FractalFunction::Arctangent, 80, 205, 166, {}}, true},  // atan 0.75 = 0.644
        {{FractalFunction::Arctangent, 80, 204, 166, {}}, false}, // atan 1.25 = 0.896
        {{FractalFunction::Arctangent, 80, 0, 0, {}}, false},
        {{FractalFunction::Sine, 80, 206, 166, {}}, true},       // sin 0.25 = 0.247
        {{FractalFunction::Sine, 80, 205, 166, {}}, false},      // sin 0.75 = 0.682
        {{FractalFunction::Logarithmic, 80, 205, 166, {}}, true},  // ln 0.75 = -0.288
        {{FractalFunction::Logarithmic, 80, 204, 166, {}}, true},  // ln 1.25 = 0.223
        {{FractalFunction::Logarithmic, 80, 206, 166, {}}, false}, // ln 0.25 = -1.386
    };
    for (const auto& [p, plotted] : points) {
        SCOPED_TRACE(testing::Message() << kestrom::functionCaption(p.f).toStdString() << " at " << p.x << ", " << p.y);
        EXPECT_EQ(colourAt(p.f, p.k, p.x, p.y).has_value(), plotted);
    }
}

TEST(FractalArithmetic, NegProductFailsOnOverflowAndInvalidProducts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double a, b;
        std::optional<double> result;
    } cases[] = {
        {3, 2, -6}, {-1.5, 2, 3}, {0.25, -80, 20}, {1e154, 1e154, -1e308},
        {1e308, 10, std::nullopt}, {-1e308, -10, std::nullopt}, {1e200, 1e200, std::nullopt},
        {inf, 0, std::nullopt}, {nan, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
        EXPECT_EQ(kestrom::NegProduct(c.a, c.b), c.result);
    }
}

TEST(FractalArithmetic, FailingMultiplicationStepKeepsTheWorkingValue)
{
    // 1e290 * 10^4 four times reaches 1e306; the fifth step would overflow and is abandoned.
    EXPECT_DOUBLE_EQ(kestrom::workingValue(1e290, 1e4), 1e306);
    // Every step overflows: the function value comes through unchanged, and cannot be converted.
    EXPECT_EQ(kestrom::workingValue(1e300, 1e10), 1e300);
    EXPECT_EQ(kestrom::pointColour(1e300, 1e10), std::nullopt);
    // The fast form of the five steps gives the stepwise result, bit for bit, wherever a step fails.
    for (const double value : {2.0, -0.65536, 1.5707963, 1e-300, 1e60, 1e250, -1e300, 0.0})
        for (const double k : {2.0, 80.0, 1e10, 1e61, 1e100, std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(testing::Message() << value << " at " << k);
            const double fast = kestrom::workingValue(value, k);
            const double stepwise = kestrom::workingValueStepwise(value, k);
            EXPECT_EQ(std::memcmp(&fast, &stepwise, sizeof fast), 0) << fast << " vs " << stepwise;
        }
}

TEST(FractalArithmetic, ConversionRoundsHalvesToEvenWithinThe32BitRange)
{
    // At level 2 the working value is -32 times the function value, exactly.
    const struct {
        double working;
        std::optional<std::int32_t> colour;
    } cases[] = {
        {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {0.5, 0}, {3.5, 4}, {-50.5, -50},
        {2147483647.0, 2147483647}, {2147483647.5, std::nullopt},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483648.5, std::numeric_limits<std::int32_t>::min()}, {-2147483649.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.working);
        EXPECT_EQ(kestrom::pointColour(c.working / -32, 2), c.colour);
    }
}

TEST(FractalArithmetic, LogarithmFailsOnlyAtZero)
{
    EXPECT_EQ(kestrom::evaluate(FractalFunction::Logarithmic, 0), std::nullopt);
    EXPECT_EQ(kestrom::evaluate(FractalFunction::Logarithmic, 1), 0.0);
    EXPECT_EQ(kestrom::evaluate(FractalFunction::Arctangent, 0), 0.0);
    EXPECT_EQ(kestrom::evaluate(FractalFunction::Sine, 0), 0.0);
    EXPECT_EQ(kestrom::pointArgument(3, 1, 6, 4), 0.0);
    EXPECT_EQ(kestrom::pointArgument(206, 166, kW, kH), 0.25);
}

// A surface of any size that records what is plotted and how often its sizes are read.
struct RecordingSurface {
    RecordingSurface(float w, float h) : width(w), height(h) {}
    float width;
    float height;
    mutable int widthReads = 0;
    mutable int heightReads = 0;
    std::map<std::pair<int, int>, std::int32_t> points;

    float ScaleWidth() const { ++widthReads; return width; }
    float ScaleHeight() const { ++heightReads; return height; }
    void PSet(double x, double y, std::int32_t colour) { points[{int(x), int(y)}] = colour; }
};

TEST(FractalImage, EvenSizesLetTheLogarithmFailOnTheCentreLines)
{
    // 6 x 4: the centre column is x = 3, the centre row y = 2.
    RecordingSurface surface{6, 4};
    kestrom::RunValues run;
    run.k = 2;
    run.functionValue = 2;
    ASSERT_TRUE(kestrom::drawImagePoints(surface, FractalFunction::Logarithmic, run, [] { return true; }));
    ASSERT_EQ(surface.points.size(), 7u * 5u);

    auto colourOf = [](double arg) { return static_cast<std::int32_t>(std::nearbyint(-32 * std::log(arg))); };
    // The centre column takes the value of the last point of column 2, (2, 4): ln |(-1) * 2|.
    for (int y = 0; y <= 4; ++y)
        EXPECT_EQ(surface.points.at({3, y}), colourOf(2)) << "centre column, row " << y;
    // The centre row takes the value of the point just above it, (x, 1): ln |(x - 3) * -1|.
    for (int x = 0; x <= 6; ++x) {
        if (x == 3)
            continue;
        EXPECT_EQ(surface.points.at({x, 2}), colourOf(std::abs(x - 3.0))) << "centre row, column " << x;
    }
    // Anywhere else the point's own value.
    EXPECT_EQ(surface.points.at({0, 0}), colourOf(6));
    EXPECT_EQ(surface.points.at({5, 4}), colourOf(4));
}

TEST(FractalImage, FirstFailingPointUsesTheLevelsStartValue)
{
    RecordingSurface surface{0, 0};
    kestrom::RunValues run;
    run.k = 2;
    run.functionValue = 2;
    kestrom::drawImagePoints(surface, FractalFunction::Logarithmic, run, [] { return true; });
    ASSERT_EQ(surface.points.size(), 1u);
    EXPECT_EQ(surface.points.at({0, 0}), -64); // -32 * 2
}

TEST(FractalImage, OddSizesNeverFailAndSizesAreReadAtEveryPoint)
{
    RecordingSurface surface{5, 3};
    kestrom::RunValues run;
    run.k = 2;
    run.functionValue = 1e6; // would show in a colour if any point kept it
    int columnsDone = 0;
    ASSERT_TRUE(kestrom::drawImagePoints(surface, FractalFunction::Logarithmic, run, [&] { ++columnsDone; return true; }));
    const int points = 6 * 4;
    EXPECT_EQ(columnsDone, 6);
    EXPECT_EQ(surface.points.size(), std::size_t(points));
    for (const auto& [p, colour] : surface.points) {
        const double arg = std::abs((p.first - 2.5) * (p.second - 1.5));
        EXPECT_EQ(colour, std::nearbyint(-32 * std::log(arg))) << p.first << ", " << p.second;
    }
    EXPECT_EQ(surface.widthReads, 1 + points);       // the bound once, then every point
    EXPECT_EQ(surface.heightReads, 6 + points);      // a bound per column, then every point
}

TEST(FractalImage, LeavingAfterAColumnStopsTheImageAtOnce)
{
    RecordingSurface surface{5, 3};
    kestrom::RunValues run;
    run.k = 2;
    int columnsDone = 0;
    EXPECT_FALSE(kestrom::drawImagePoints(surface, FractalFunction::Sine, run, [&] { return ++columnsDone < 2; }));
    EXPECT_EQ(columnsDone, 2);
    EXPECT_EQ(surface.points.size(), 2u * 4u);
}

// The loops compute a block of a column's function values before the block's points. A point
// whose function fails takes the value stored by the point before it, which may lie in the block
// before; every size here puts such a point, or a column's last row, on a block's first row.
TEST(FractalImage, ABlockOfRowsAtATimeDrawsExactlyWhatPointByPointDraws)
{
    constexpr int block = kestrom::kRowBlock;
    const std::pair<float, float> sizes[] = {{6, 2 * block}, {4, block}, {3, block - 1}, {2, 3 * block + 9}};
    const double levels[] = {2, 80, 1e70}; // 1e70 makes every multiplication chain overflow
    for (const auto& [w, h] : sizes) {
        for (const double k : levels) {
            for (const auto f : kestrom::kFractalFunctions) {
                SCOPED_TRACE(testing::Message() << w << " x " << h << ", level " << k << ", "
                                                << kestrom::functionCaption(f).toStdString());
                kestrom::ImageFingerprints fingerprints;
                RecordingSurface pointByPoint{w, h}, blocks{w, h};
                kestrom::RunValues before, after;
                before.k = after.k = k;
                before.functionValue = after.functionValue = 2;
                kestrom::DrawingCheck recording(fingerprints, k, f, 2);
                ASSERT_TRUE(kestrom::drawImagePoints<1>(pointByPoint, f, before, recording, [] { return true; }));
                kestrom::DrawingCheck comparing(fingerprints, k, f, 2);
                ASSERT_TRUE(kestrom::drawImagePoints(blocks, f, after, comparing, [] { return true; }));

                EXPECT_EQ(blocks.points, pointByPoint.points);
                EXPECT_EQ(comparing.columnsCompared(), static_cast<int>(w) + 1);
                EXPECT_EQ(comparing.differingColumns(), 0);
                EXPECT_EQ(after.functionValue, before.functionValue);
                EXPECT_EQ(after.working, before.working);
                EXPECT_EQ(after.y, h + 1);
                EXPECT_EQ(blocks.heightReads, pointByPoint.heightReads);
            }
        }
    }
}

// A window with one picture box in pixels, for the toolkit's PSet rule.
class PSetForm : public tk::Form {
public:
    tk::PictureBox pct{*this, "pct"};

protected:
    void Build() override
    {
        setClientSize(1500, 1500);
        pct.setScaleMode(3);
        pct.create({0, 0, 1500, 1500});
    }
};

class PSetColours : public testsupport::FormTest {};

TEST_F(PSetColours, SystemColoursAreThemselvesAndOtherValuesTheirLow24Bits)
{
    auto& form = tk::form<PSetForm>();
    form.Show();
    const QPalette palette = QGuiApplication::palette();
    const struct {
        std::int32_t value;
        QRgb shown;
    } cases[] = {
        {0, qRgb(0, 0, 0)},
        {0x00FFFFFF, qRgb(255, 255, 255)},
        {0x000000FF, qRgb(255, 0, 0)},
        {0x00FF8040, qRgb(0x40, 0x80, 0xFF)},
        {-50, qRgb(0xCE, 0xFF, 0xFF)}, // &HFFFFFFCE
        {0x7FFFFFFF, qRgb(255, 255, 255)},
        {static_cast<std::int32_t>(0x80000005u), palette.color(QPalette::Active, QPalette::Base).rgb()},
        {static_cast<std::int32_t>(0x80000018u), palette.color(QPalette::Active, QPalette::ToolTipBase).rgb()},
        {static_cast<std::int32_t>(0x80000019u), qRgb(0x19, 0, 0)},
        {std::numeric_limits<std::int32_t>::min(), palette.color(QPalette::Active, QPalette::Mid).rgb()},
    };
    int x = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value);
        form.pct.PSet(x, 3, c.value);
        EXPECT_EQ(form.pct.image().pixel(x, 3) & 0xFFFFFFu, c.shown & 0xFFFFFFu);
        ++x;
    }
}

TEST_F(PSetColours, PointsOutsideTheInteriorAreClippedSilently)
{
    auto& form = tk::form<PSetForm>();
    form.Show();
    const QImage before = form.pct.image().copy();
    const double n = testsupport::sizeAtScale({{1, {96, 96}}, {1.25, {119, 119}}, {1.5, {144, 144}}, {2, {192, 192}}}).width();
    ASSERT_EQ(before.width(), n);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [x, y] : {std::pair{n, 0.0}, {0.0, n}, {-1.0, 5.0}, {5.0, -0.5}, {1e9, 1e9}, {1e12, 3.0},
                               {3.0, -1e12}, {nan, 3.0}})
        form.pct.PSet(x, y, 0x00FF00);
    EXPECT_EQ(form.pct.image(), before);
}

} // namespace
