// The calculation check: recorded fingerprints, the comparison per column and the message.
#include "ImageCheck.h"

#include <cmath>
#include <functional>

namespace kestrom {

std::size_t ImageKeyHash::operator()(const ImageKey& key) const
{
    // Each field is folded in by a multiplication by 31, so its position counts: a 100 by 200
    // surface and a 200 by 100 one give different sums.
    std::uint64_t h = std::bit_cast<std::uint64_t>(key.level);
    h = h * 31 + static_cast<std::uint64_t>(key.function);
    h = h * 31 + std::bit_cast<std::uint32_t>(key.width);
    h = h * 31 + std::bit_cast<std::uint32_t>(key.height);
    h = h * 31 + key.carriedValue;
    return std::hash<std::uint64_t>{}(h);
}

std::vector<std::uint64_t>& ImageFingerprints::columnsOf(const ImageKey& key, std::size_t columns)
{
    // The first lookup of a key inserts an empty vector. Later insertions into the map never move
    // it, so DrawingCheck can keep a pointer to it.
    auto& recorded = m_images[key];
    // Reserved once, so that recording a column never allocates.
    if (recorded.capacity() < columns)
        recorded.reserve(columns);
    return recorded;
}

std::size_t ImageFingerprints::bytes() const
{
    std::size_t total = 0;
    for (const auto& [key, columns] : m_images)
        total += columns.capacity() * sizeof(std::uint64_t);
    return total;
}

DrawingCheck::DrawingCheck(ImageFingerprints& fingerprints, double level, FractalFunction function,
                           double carriedValue, std::optional<PointFault> fault)
    : m_fingerprints(fingerprints), m_fault(fault)
{
    // The key is still incomplete here: beginImage sets the width and must run before the first
    // beginColumn, which adds the height and looks the key up.
    m_key.level = level;
    m_key.function = function;
    m_key.carriedValue = std::bit_cast<std::uint64_t>(carriedValue);
}

ColumnFingerprint DrawingCheck::beginColumn(double x, double rows)
{
    m_x = x;
    if (m_column == 0) {
        // The key is complete with the first row bound.
        m_key.height = static_cast<float>(rows);
        // Columns run from 0 up to and including the bound, so a bound of 100 or 100.5 gives 101
        // columns.
        const double columns = m_columnsBound >= 0 ? std::floor(m_columnsBound) + 1 : 0;
        // From a million columns on nothing is reserved, and endColumn then records nothing for a
        // new key.
        m_recorded = &m_fingerprints.columnsOf(m_key, columns < 1e6 ? static_cast<std::size_t>(columns) : 0);
    } else if (static_cast<float>(rows) != m_key.height) {
        m_active = false; // a different image from here on
    }
    ColumnFingerprint column;
    // The column as computed and as the plot gets it.
    column.hash = (std::bit_cast<std::uint64_t>(x) ^ std::bit_cast<std::uint32_t>(static_cast<float>(x)))
        * 0x9E3779B97F4A7C15ull;
    column.width = m_key.width;
    column.height = m_key.height;
    // Rows start at 0, so -1 matches none of them in faultIndex.
    column.faultRow = m_fault && m_fault->column == x ? m_fault->row : -1;
    if (m_fault) {
        column.faultValue = m_fault->value;
        column.faultBits = m_fault->bits;
    }
    return column;
}

void DrawingCheck::endColumn(std::uint64_t hash, bool sameSize)
{
    if (!m_active)
        return;
    // Such a column belongs to no single key, so its hash is neither compared nor recorded.
    if (!sameSize) {
        m_active = false;
        return;
    }
    auto& recorded = *m_recorded;
    // If an earlier drawing stopped after 40 columns, this one compares columns 0 to 39 and
    // records from 40 on. A differing hash never replaces the recorded one.
    if (m_column < recorded.size()) {
        ++m_compared;
        if (recorded[m_column] != hash && m_differing++ == 0)
            m_firstDiffering = static_cast<int>(m_x);
    } else if (recorded.size() < recorded.capacity()) {
        recorded.push_back(hash);
    }
    ++m_column;
}

QString calculationErrorMessage(const CalculationError& e)
{
    // Each arg fills the lowest marker left, so the calls must follow the numbering. The casts
    // print the doubles as whole numbers, without an exponent for large counts.
    return QStringLiteral("The CPU made a calculation error.\r\n\r\n"
                          "The %1 image of level %2 came out different from its earlier drawing in %3 of the "
                          "%4 columns compared; the first is column %5.\r\n\r\n"
                          "A sound CPU draws every image the same each time. This CPU is not stable at these "
                          "settings.\r\n\r\n"
                          "Number of fractals generated: %6\r\n"
                          "This test was started on: %7")
        .arg(functionCaption(e.function))
        .arg(static_cast<long long>(e.level))
        .arg(e.differingColumns)
        .arg(e.columnsCompared)
        .arg(e.firstDifferingColumn)
        .arg(static_cast<long long>(e.imageCount))
        .arg(e.startedOn);
}

} // namespace kestrom
