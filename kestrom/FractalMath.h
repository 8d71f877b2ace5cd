// The generator's arithmetic per point: the three functions, NegProduct and the point's colour.
//
// Everything here is inline and reports failure as an empty value (or a NaN): at level 80 nearly
// every point fails its conversion, so a failure must cost no more than the point's own work.
#pragma once

#include "toolkit/core/Error.h"

#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace kestrom {

// The three images of a level, in the order they are drawn.
enum class FractalFunction { Arctangent, Sine, Logarithmic };

constexpr FractalFunction kFractalFunctions[] = {FractalFunction::Arctangent, FractalFunction::Sine,
                                                 FractalFunction::Logarithmic};

// The caption lblType shows while the image is drawn.
inline QString functionCaption(FractalFunction f)
{
    switch (f) {
    case FractalFunction::Arctangent:
        return QStringLiteral("Arctangent");
    case FractalFunction::Sine:
        return QStringLiteral("Sine");
    case FractalFunction::Logarithmic:
        return QStringLiteral("Logarithmic");
    }
    return {};
}

constexpr double kFirstLevel = 2;
constexpr double kLastLevel = 80;
constexpr double kLevelStartValue = 2; // the function value at the start of every level
constexpr int kMultiplicationSteps = 5;

// The result of each multiplication step of one point: element n - 1 after step n.
using StepResults = std::array<double, kMultiplicationSteps>;

// The argument of the function at column x, row y of a surface W x H: the absolute value of the
// product of the offsets from the centre. W and H are halved before the subtractions.
inline double pointArgument(double x, double y, float W, float H)
{
    return std::fabs((x - static_cast<double>(W) / 2) * (y - static_cast<double>(H) / 2));
}

// The function at `arg` (radians for the arctangent and the sine), or NaN where it fails: the
// logarithm of zero or of a negative number fails, as does anything that is not a finite number.
// A result is always finite, so a NaN never stands for a value.
template <FractalFunction F>
inline double evaluateOrNaN(double arg)
{
    constexpr double failed = std::numeric_limits<double>::quiet_NaN();
    double r = 0;
    if constexpr (F == FractalFunction::Arctangent) {
        r = std::atan(arg);
    } else if constexpr (F == FractalFunction::Sine) {
        r = std::sin(arg);
    } else {
        if (!(arg > 0))
            return failed;
        r = std::log(arg);
    }
    return std::isfinite(r) ? r : failed;
}

// The same as a value that is empty where the function fails.
inline std::optional<double> evaluate(FractalFunction f, double arg)
{
    double r = 0;
    switch (f) {
    case FractalFunction::Arctangent:
        r = evaluateOrNaN<FractalFunction::Arctangent>(arg);
        break;
    case FractalFunction::Sine:
        r = evaluateOrNaN<FractalFunction::Sine>(arg);
        break;
    case FractalFunction::Logarithmic:
        r = evaluateOrNaN<FractalFunction::Logarithmic>(arg);
        break;
    }
    if (std::isnan(r))
        return std::nullopt;
    return r;
}

// Minus (a times b); neither argument changes. An invalid operation or an overflow in the product
// (any result that is not a finite number) fails.
inline std::optional<double> NegProduct(const double& a, const double& b)
{
    const double p = a * b;
    if (!std::isfinite(p))
        return std::nullopt;
    return -p;
}

// The result of every multiplication step of one point, one step at a time: a step that fails
// leaves the value as it was. Out of line, for the rare points that need it.
[[gnu::noinline, gnu::cold]] inline StepResults multiplicationStepsStepwise(double functionValue, const double& k)
{
    StepResults steps;
    double working = functionValue;
    for (int n = 0; n < kMultiplicationSteps; ++n) {
        if (const auto p = NegProduct(working, k))
            working = *p;
        steps[static_cast<std::size_t>(n)] = working;
    }
    return steps;
}

// The working value after the multiplication steps of one point: the function value passed five
// times through NegProduct with the level, one step at a time.
inline double workingValueStepwise(double functionValue, const double& k)
{
    return multiplicationStepsStepwise(functionValue, k)[kMultiplicationSteps - 1];
}

// The result of every multiplication step of one point, computed the fast way first: `sn` is the
// working value after step n, and the result says whether a step failed. A product that
// is not finite stays so through every later step (infinity times anything is infinite or not a
// number), so a finite result after five unchecked steps means that no step failed and the
// results are exactly the stepwise ones; only otherwise are the steps redone one by one. This
// keeps five checks and branches off the chain of multiplications of every point.
inline bool multiplicationSteps(double functionValue, const double& k, double& s1, double& s2, double& s3, double& s4,
                                double& s5)
{
    // Minus (a times k) is exactly a times minus k: negation is exact and rounding to nearest is
    // symmetric, and the sign change then costs nothing on the chain.
    static_assert(kMultiplicationSteps == 5);
    const double negK = -k;
    s1 = functionValue * negK;
    s2 = s1 * negK;
    s3 = s2 * negK;
    s4 = s3 * negK;
    s5 = s4 * negK;
    if (std::isfinite(s5)) [[likely]]
        return false;
    const StepResults stepwise = multiplicationStepsStepwise(functionValue, k);
    s1 = stepwise[0];
    s2 = stepwise[1];
    s3 = stepwise[2];
    s4 = stepwise[3];
    s5 = stepwise[4];
    return true;
}

// The same into an array. (The point loops use single values: the compiler keeps an array of
// them in memory.)
inline bool multiplicationSteps(double functionValue, const double& k, StepResults& steps)
{
    return multiplicationSteps(functionValue, k, steps[0], steps[1], steps[2], steps[3], steps[4]);
}

// The working value alone; `stepFailed` tells whether a step failed.
inline double workingValue(double functionValue, const double& k, bool& stepFailed)
{
    StepResults steps;
    stepFailed = multiplicationSteps(functionValue, k, steps);
    return steps[kMultiplicationSteps - 1];
}

inline double workingValue(double functionValue, const double& k)
{
    bool stepFailed = false;
    return workingValue(functionValue, k, stepFailed);
}

// The function value a point works on: its own function result, or, when that fails, the last
// value stored. Kept out of line so that the compiler cannot turn the choice into a select that
// would make every point wait for the one before it.
[[gnu::noinline, gnu::cold]] inline double keptFunctionValue(const double& functionValue)
{
    return functionValue;
}

// The colour of a point with this function value at level k, or nothing when it cannot be
// converted to a 32-bit whole number (the point is then not plotted).
inline std::optional<std::int32_t> pointColour(double functionValue, double k)
{
    return tk::tryCLng(workingValue(functionValue, k));
}

// The values of one drawing run, all zero when the run starts.
struct RunValues {
    double k = 0;             // the level
    double x = 0;             // the column of the current point
    double y = 0;             // its row
    double n = 0;             // the multiplication step
    double functionValue = 0; // the last function result stored; 2 at the start of every level
    double working = 0;       // the function value after the multiplication steps
    double imageCount = 0;
};

// A check of the drawing that checks nothing and costs nothing.
struct NoCheck {
    struct Column {
        std::uint64_t hash = 0;
        bool sameSize = true;
        static constexpr int faultIndex(double, int) { return -1; }
        static double faultyFunctionValue(double value) { return value; }
        static StepResults faultySteps(StepResults steps, double) { return steps; }
        void size(float, float) {}
        void point(double, double, double, double, double, double, double) {}
        void drawn(std::int32_t, float) {}
        void functionFailed(double) {}
        void stepFailed() {}
    };
    void beginImage(double) {}
    Column beginColumn(double, double) { return {}; }
    void endColumn(std::uint64_t, bool) {}
};

// Rows of a column whose function values are computed together (see drawImagePointsOf); 1 is
// point by point.
constexpr int kRowBlock = 64;

// What a column's points carry from one to the next: the row, the last function value stored,
// the last working value, and the column's check.
template <class Column>
struct ColumnState {
    double y = 0;
    double functionValue = 0;
    double working = 0;
    Column column;
};

// The points of one column as the loops draw them: the surface's sizes and PSet(y, colour) at the
// column's x. A surface that offers a column of its own (pointsAt(x), given back with
// endPoints(points), as tk::ColumnPlotter does) hands it over as a value that the loops keep in
// their registers; any other surface is asked at every point.
template <class Surface>
struct SurfacePoints {
    Surface* surface;
    double x;
    float ScaleWidth() const { return surface->ScaleWidth(); }
    float ScaleHeight() const { return surface->ScaleHeight(); }
    void PSet(double y, std::int32_t colour) { surface->PSet(x, y, colour); }
};

template <class Surface>
auto columnPoints(Surface& surface, double x)
{
    if constexpr (requires { surface.pointsAt(x); })
        return surface.pointsAt(x);
    else
        return SurfacePoints<Surface>{&surface, x};
}

template <class Surface, class Points>
void endColumnPoints(Surface& surface, const Points& points)
{
    if constexpr (requires { surface.endPoints(points); })
        surface.endPoints(points);
}

// The points of a block of `count` rows of a column from row `row` on, whose function values are
// `values`: the multiplication steps, the check and the plot of each. Out of line and without a
// call on its usual paths, so that its values (the column's check and plot among them) stay in
// registers for the whole block: in the column's loop around it the library's calls for the
// function values would leave them none that last from one point to the next.
//
// `faultIndex` is the block's point that a test changes (see PointFault). Only a block that has
// one runs the loop that looks for it, so that the usual loop pays nothing for the tests.
template <bool WithFault, class Points, class Column>
[[gnu::noinline]] void drawBlockPoints(const double* values, int count, double row, double k,
                                       double& functionValueRef, double& workingRef, Column& columnRef,
                                       Points& pointsRef, int faultIndex)
{
    double functionValue = functionValueRef;
    double working = workingRef;
    Column column = columnRef;
    Points points = pointsRef;
    for (int i = 0; i < count; ++i, row += 1) {
        double value = values[i];
        const bool faulty = WithFault && i == faultIndex;
        if (faulty) [[unlikely]]
            value = column.faultyFunctionValue(value);
        // The logarithm of zero fails and the function value keeps the last value stored.
        if (!std::isnan(value)) [[likely]] {
            functionValue = value;
        } else {
            value = keptFunctionValue(functionValue);
            column.functionFailed(value);
        }
        // The multiplication steps, n from 1 to 5 (NegProduct, see multiplicationSteps).
        double s1, s2, s3, s4, s5;
        if (multiplicationSteps(value, k, s1, s2, s3, s4, s5)) [[unlikely]]
            column.stepFailed();
        if (faulty) [[unlikely]] {
            // The results (the same as one step at a time), changed.
            const StepResults changed = column.faultySteps({s1, s2, s3, s4, s5}, k);
            s1 = changed[0];
            s2 = changed[1];
            s3 = changed[2];
            s4 = changed[3];
            s5 = changed[4];
        }
        working = s5;
        column.point(row, value, s1, s2, s3, s4, s5);
        // A colour outside the 32-bit range leaves the point as the surface showed it.
        if (const auto colour = tk::tryCLng(working)) {
            const float plotY = static_cast<float>(row);
            column.drawn(*colour, plotY);
            points.PSet(plotY, *colour);
        }
    }
    functionValueRef = functionValue;
    workingRef = working;
    columnRef = column;
    pointsRef = points;
}

// The points of one column of an image of function F, from row 0 while the row is at most
// `rows`. Out of line, so that its loops keep their values in registers of their own instead of
// sharing them with the calls between columns, which made the compiler keep the row and the
// level on the stack and load and store them at every point.
template <FractalFunction F, int RowBlock, class Surface, class Column>
[[gnu::noinline]] void drawColumnOf(Surface& surface, double x, double rows, double k, ColumnState<Column>& state)
{
    double functionValue = state.functionValue;
    double working = state.working;
    Column column = state.column;
    // Every point is plotted at the column as a float gives it.
    auto points = columnPoints(surface, static_cast<float>(x));
    double values[RowBlock];
    double y = 0;
    while (y <= rows) {
        // The function values of a block of rows first, then those rows' points. A function
        // value depends only on its point and the sizes, never on what the points before it did,
        // so the results are the same as point by point; but the library's calls then follow one
        // another closely instead of each being wrapped in a point's bookkeeping, which every
        // call would otherwise have to save and restore.
        const double blockStart = y;
        int count = 0;
        for (; count < RowBlock && y <= rows; ++count, y += 1) {
            const float W = points.ScaleWidth();
            const float H = points.ScaleHeight();
            column.size(W, H);
            values[count] = evaluateOrNaN<F>(pointArgument(x, y, W, H));
        }
        const int faultIndex = column.faultIndex(blockStart, count);
        if (faultIndex < 0) [[likely]]
            drawBlockPoints<false>(values, count, blockStart, k, functionValue, working, column, points, -1);
        else
            drawBlockPoints<true>(values, count, blockStart, k, functionValue, working, column, points, faultIndex);
    }
    endColumnPoints(surface, points);
    state = {y, functionValue, working, column};
}

// The point loops of one image of function F; see drawImagePoints.
template <FractalFunction F, int RowBlock, class Surface, class Check, class AfterColumn>
bool drawImagePointsOf(Surface& surface, RunValues& run, Check& check, AfterColumn&& afterColumn)
{
    const double k = run.k;
    const double columns = surface.ScaleWidth();
    check.beginImage(columns);
    for (run.x = 0; run.x <= columns; run.x += 1) {
        const double x = run.x;
        const double rows = surface.ScaleHeight();
        ColumnState<decltype(check.beginColumn(x, rows))> state{0, run.functionValue, run.working,
                                                                 check.beginColumn(x, rows)};
        drawColumnOf<F, RowBlock>(surface, x, rows, k, state);
        // `run` gets the column's values back before anything else can look.
        run.y = state.y;
        run.n = kMultiplicationSteps + 1;
        run.functionValue = state.functionValue;
        run.working = state.working;
        check.endColumn(state.column.hash, state.column.sameSize);
        if (!afterColumn())
            return false;
    }
    return true;
}

// The point loops of one image at level `run.k` on `surface`, anything with ScaleWidth(),
// ScaleHeight() and PSet(x, y, colour). The column bound is read once, the row bound once per
// column, and both sizes again at every point. `afterColumn()` runs after every complete column
// and returns false to leave the image at once; the result says whether the image was completed.
// `check` sees every point and every column end before afterColumn (see DrawingCheck).
//
// The only value a point takes from before its image is run.functionValue, when the function
// fails at a point before the image has stored a value of its own (a logarithm at (0, 0) of a
// surface 0 wide or 0 high); the check's key therefore holds the function value at the start.
template <int RowBlock = kRowBlock, class Surface, class Check, class AfterColumn>
bool drawImagePoints(Surface& surface, FractalFunction f, RunValues& run, Check& check, AfterColumn&& afterColumn)
{
    switch (f) {
    case FractalFunction::Arctangent:
        return drawImagePointsOf<FractalFunction::Arctangent, RowBlock>(surface, run, check, afterColumn);
    case FractalFunction::Sine:
        return drawImagePointsOf<FractalFunction::Sine, RowBlock>(surface, run, check, afterColumn);
    case FractalFunction::Logarithmic:
        return drawImagePointsOf<FractalFunction::Logarithmic, RowBlock>(surface, run, check, afterColumn);
    }
    return false;
}

template <int RowBlock = kRowBlock, class Surface, class AfterColumn>
bool drawImagePoints(Surface& surface, FractalFunction f, RunValues& run, AfterColumn&& afterColumn)
{
    NoCheck none;
    return drawImagePoints<RowBlock>(surface, f, run, none, std::forward<AfterColumn>(afterColumn));
}

} // namespace kestrom
