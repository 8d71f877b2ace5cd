// The calculation check of the drawing run: every image's columns fingerprinted as they are drawn,
// the first drawing recorded and every later drawing of the same image compared with it.
//
// A drawing is fully determined by its inputs, so on a sound CPU every drawing of an image gives
// the same fingerprints; a difference is proof that a calculation went wrong. The fingerprint of
// a column is a 64-bit hash over its points in drawing order. Each point adds its coordinates, the
// function value it worked on, its working value, its colour and what failed on the way (the
// function, a multiplication step, the conversion), so that points that draw nothing count too.
//
// The per-point work is a few multiplications that do not wait for the point's own arithmetic; it
// allocates nothing and throws nothing. A point's contribution enters the column hash through an
// odd multiplication, a rotation and an exclusive or, each of them one-to-one, so a change in any
// single value of any single point always changes the column's fingerprint.
#pragma once

#include "FractalMath.h"

#include <QString>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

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
};

// The check of one drawing of one image, driven by drawImagePoints.
class DrawingCheck {
public:
    DrawingCheck(ImageFingerprints& fingerprints, double level, FractalFunction function, double carriedValue,
                 std::optional<PointFault> fault = std::nullopt);

    void beginImage(double columns) { m_key.width = static_cast<float>(columns); m_columnsBound = columns; }
    void beginColumn(double x, double rows);

    // Whether the point at row y of this column is the one to change.
    bool faultAt(double y) const { return y == m_faultRow; }
    // The working value with one bit of its mantissa flipped.
    static double corrupt(double working) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(working) ^ (1ull << 51)); }

    void point(double y, float W, float H, double value, double working, unsigned failures, std::int32_t colour)
    {
        // A size that changes while the image is drawn makes a different image: the check ends.
        m_sizeChanged |= (W != m_key.width) | (H != m_key.height);
        const std::uint64_t p = std::bit_cast<std::uint64_t>(working) * 0x9E3779B97F4A7C15ull
            + std::bit_cast<std::uint64_t>(value) * 0xC2B2AE3D27D4EB4Full
            + std::bit_cast<std::uint64_t>(y) * 0x165667B19E3779F9ull
            + ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(colour)) << 8) | failures) * 0xD6E8FEB86659FD93ull;
        m_hash = std::rotl((m_hash ^ p) * 0xFF51AFD7ED558CCDull, 29);
    }

    void endColumn();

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
    double m_faultRow = -1;     // no row is -1
    std::uint64_t m_hash = 0;
    bool m_sizeChanged = false;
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
