// The minimum, median and maximum of a benchmark's samples, as every benchmark here prints them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace bench {

// A measurement that could not be taken is kept as NaN: it never becomes a number in a spread.
inline constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();

struct Spread {
    double min = kNotMeasured;
    double median = kNotMeasured;
    double max = kNotMeasured;
    std::size_t count = 0;      // samples taken
    std::size_t notMeasured = 0; // NaN samples left out

    bool measured() const { return count > 0; }
};

// The spread of the measured samples; NaN samples are counted apart. The median of an even
// number of samples is the mean of the middle two. No measured sample gives NaN throughout.
inline Spread spread(std::vector<double> values)
{
    Spread s;
    const auto measuredEnd = std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    s.notMeasured = static_cast<std::size_t>(values.end() - measuredEnd);
    values.erase(measuredEnd, values.end());
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    s.min = values.front();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.max = values.back();
    s.count = n;
    return s;
}

} // namespace bench
