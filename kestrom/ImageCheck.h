// The calculation check of the drawing run: every image's columns fingerprinted as they are drawn,
// the first drawing recorded and every later drawing of the same image compared with it.
//
// A drawing is fully determined by its inputs, so on a sound CPU every drawing of an image gives
// the same fingerprints; a difference is proof that a calculation went wrong. The fingerprint of
// a column is a 64-bit hash over its points in drawing order. It starts from the column's x; every
// point adds its row, its function value and the result of each of its multiplication steps
// (which every point has, also one that draws nothing), so that an error that a later step rounds
// away still shows; a point that draws adds its colour and the coordinates it is drawn at, and the
// failures the run steps over (a function that fails, a multiplication step that fails) add a
// mark of their own on their rare paths.
//
// The per-point work is a few multiplications, additions, exclusive ors and rotations, of which
// only one multiplication and two simpler steps wait for the point before; it allocates nothing
// and throws nothing. Each value enters the hash through an exclusive or, an addition, an odd
// multiplication or a rotation, all of them one-to-one, so a change in any single value of any
// single point always changes the column's fingerprint.
#pragma once

#include "FractalMath.h"

#include <QString>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace kestrom {

// Everything an image depends on. The points read the level, the function, the surface size and,
// where the function fails before the image has produced a value of its own, the function value
// left by the image before (see drawImagePoints); nothing else enters a point's arithmetic.
struct ImageKey {
    double level = 0;
    FractalFunction function = FractalFunction::Arctangent;
    float width = 0;                 // ScaleWidth as read for the column bound
    float height = 0;                // ScaleHeight as read for the first column's row bound
    std::uint64_t carriedValue = 0;  // the bits of the function value the image starts with

    bool operator==(const ImageKey&) const = default;
};

struct ImageKeyHash {
    std::size_t operator()(const ImageKey& key) const;
};

// The recorded fingerprints of a run, in memory only: per image one hash per column drawn so far.
class ImageFingerprints {
public:
    // The recorded columns of `key`, empty the first time; `columns` is the image's column count.
    std::vector<std::uint64_t>& columnsOf(const ImageKey& key, std::size_t columns);
    std::size_t imageCount() const { return m_images.size(); }
    // Bytes held by the recorded fingerprints.
    std::size_t bytes() const;

private:
    std::unordered_map<ImageKey, std::vector<std::uint64_t>, ImageKeyHash> m_images;
};

// One point of one drawing changed on purpose, the way a faulty CPU changes a result: for tests of
// the check, which cannot otherwise make this machine miscalculate.
struct PointFault {
    int column = 0;
    int row = 0;
    // The value changed: 0 the function value, n the result of multiplication step n (the later
    // steps then work on the changed result). kMultiplicationSteps is the working value.
    int value = kMultiplicationSteps;
    // The bits of its representation flipped: 1 is an error of one unit in the last place.
    std::uint64_t bits = 1ull << 51;
};

// The fingerprint of the column being drawn. The column's loops keep it as a local value, so that
// it stays in registers while the points are drawn.
struct ColumnFingerprint {
    std::uint64_t hash = 0;
    float width = 0;       // the image's size, as its key holds it
    float height = 0;
    double faultRow = -1;  // the row of this column to change (see PointFault); -1 for none
    int faultValue = 0;
    std::uint64_t faultBits = 0;
    bool sameSize = true;  // every point of the column read the image's size

    // Which of the `count` rows from `firstRow` on (whole numbers, one apart) is the one to change:
    // its index, or -1 for none.
    int faultIndex(double firstRow, int count) const
    {
        const double at = faultRow - firstRow;
        if (!(at >= 0 && at < count) || at != std::floor(at))
            return -1;
        return static_cast<int>(at);
    }
    // The function result as the changed point gets it (a failed function stays failed).
    double faultyFunctionValue(double value) const
    {
        if (faultValue != 0 || std::isnan(value))
            return value;
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^ faultBits);
    }
    // The step results of the changed point, from the changed step on.
    StepResults faultySteps(const StepResults& steps, double k) const
    {
        return changedSteps(steps, k, faultValue, faultBits);
    }
    // The same out of line, on the changed point's path only, and without this column's address:
    // a column whose address went to a call would be kept in memory, its hash loaded and stored
    // at every point.
    [[gnu::cold, gnu::noinline]] static StepResults changedSteps(StepResults steps, double k, int faultValue,
                                                                 std::uint64_t faultBits)
    {
        if (faultValue < 1 || faultValue > kMultiplicationSteps)
            return steps;
        const auto at = [](int n) { return static_cast<std::size_t>(n); };
        double working = std::bit_cast<double>(std::bit_cast<std::uint64_t>(steps[at(faultValue - 1)]) ^ faultBits);
        steps[at(faultValue - 1)] = working;
        for (int n = faultValue; n < kMultiplicationSteps; ++n) {
            if (const auto p = NegProduct(working, k))
                working = *p;
            steps[at(n)] = working;
        }
        return steps;
    }

    // The sizes every point reads: a size that changes while the image is drawn makes a
    // different image.
    void size(float W, float H) { sameSize &= (W == width) & (H == height); }
    // Every point: its row, its function value and the result of every multiplication step, so
    // that an error that a later step rounds away is still seen. The six values are first combined
    // into one word: in two halves of three values each, every value through a one-to-one step of
    // its own within its half (none, its 32-bit halves swapped, a multiplication by 1 + 2^17), the
    // three added; then the first half multiplied by the odd kMix and the second added. The
    // halves are worked out side by side in one vector register where the processor has them, as
    // the values already are there; only the two halves then go to the integer registers instead
    // of all six values, and one multiplication instead of five is needed (the same word either
    // way). The combination waits neither for the point before nor for the column's hash, so only
    // its last step is on the column's chain.
    static constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
    void point(double y, double value, double s1, double s2, double s3, double s4, double s5)
    {
        hash = std::rotl((hash ^ pointWord(y, value, s1, s2, s3, s4, s5)) * kMix, 29);
    }
    static std::uint64_t pointWord(double y, double value, double s1, double s2, double s3, double s4, double s5)
    {
        const auto [first, second] = pointHalves(value, s1, s2, s3, s4, s5);
        return (first * kMix + second) ^ std::rotl(std::bit_cast<std::uint64_t>(y), 32);
    }
    // The two halves: value + swapped(s2) + s4 * (1 + 2^17), and s1 + swapped(s3) + s5 * (1 + 2^17).
    static std::pair<std::uint64_t, std::uint64_t> pointHalves(double value, double s1, double s2, double s3, double s4,
                                                               double s5)
    {
#if defined(__x86_64__) || defined(_M_X64)
        const __m128i a = _mm_castpd_si128(_mm_unpacklo_pd(_mm_set_sd(value), _mm_set_sd(s1)));
        const __m128i b = _mm_shuffle_epi32(_mm_castpd_si128(_mm_unpacklo_pd(_mm_set_sd(s2), _mm_set_sd(s3))), 0xB1);
        __m128i c = _mm_castpd_si128(_mm_unpacklo_pd(_mm_set_sd(s4), _mm_set_sd(s5)));
        c = _mm_add_epi64(c, _mm_slli_epi64(c, 17));
        const __m128i sum = _mm_add_epi64(_mm_add_epi64(a, b), c);
        return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum)),
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_shuffle_epi32(sum, 0x4E)))};
#else
        return {pointHalfScalar(value, s2, s4), pointHalfScalar(s1, s3, s5)};
#endif
    }
    static std::uint64_t pointHalfScalar(double plain, double swapped, double multiplied)
    {
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        return bits(plain) + std::rotl(bits(swapped), 32) + bits(multiplied) * ((1ull << 17) + 1);
    }
    // A point that draws: its colour and the row as the plot gets it. The added constant tells a
    // drawn point from one that draws nothing even where both words are zero.
    void drawn(std::int32_t colour, float y)
    {
        const std::uint64_t word = static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour))
            | (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(y)) << 32);
        hash = (hash ^ word) + 0xC2B2AE3D27D4EB4Full;
    }
    // The failures the run steps over, on their own rare paths: the function value a point kept,
    // and a multiplication step that failed.
    void functionFailed(double kept) { hash += std::bit_cast<std::uint64_t>(kept) | 1; }
    void stepFailed() { hash = ~hash; }
};

// The check of one drawing of one image, driven by drawImagePoints.
class DrawingCheck {
public:
    DrawingCheck(ImageFingerprints& fingerprints, double level, FractalFunction function, double carriedValue,
                 std::optional<PointFault> fault = std::nullopt);

    void beginImage(double columns) { m_key.width = static_cast<float>(columns); m_columnsBound = columns; }
    ColumnFingerprint beginColumn(double x, double rows);
    void endColumn(std::uint64_t hash, bool sameSize);

    // What this drawing found so far.
    int columnsCompared() const { return m_compared; }
    int differingColumns() const { return m_differing; }
    int firstDifferingColumn() const { return m_firstDiffering; }
    // Whether the drawing is still being checked (false after a change of the surface's size).
    bool active() const { return m_active; }
    const ImageKey& key() const { return m_key; }

private:
    ImageFingerprints& m_fingerprints;
    ImageKey m_key;
    std::optional<PointFault> m_fault;
    double m_columnsBound = 0;
    std::vector<std::uint64_t>* m_recorded = nullptr;
    std::size_t m_column = 0;   // index of the column being drawn
    double m_x = 0;
    bool m_active = true;
    int m_compared = 0;
    int m_differing = 0;
    int m_firstDiffering = -1;
};

// The values of a drawing run that the message of a calculation error names.
struct CalculationError {
    FractalFunction function = FractalFunction::Arctangent;
    double level = 0;
    int differingColumns = 0;
    int columnsCompared = 0;
    int firstDifferingColumn = 0;
    double imageCount = 0;   // images completed before the one that differed
    QString startedOn;       // as lblWhen shows it
};

// The message box text for a calculation error.
QString calculationErrorMessage(const CalculationError& error);

} // namespace kestrom
