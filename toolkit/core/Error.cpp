// Failure type and whole-number helpers.
#include "toolkit/core/Error.h"

#include "toolkit/core/FileNames.h"

#include <limits>

namespace tk {

// Carries failures as one Error type whose text is made fit to show, and gives checked 16-bit and
// 32-bit arithmetic that fails through throwOverflow instead of wrapping.
Error::Error(ErrorNumber number, const QString& description)
    : std::runtime_error(shownFileName(description).toStdString())
    , m_number(number)
    , m_description(shownFileName(description))
{
}

void throwOverflow()
{
    throw Error(ErrorNumber::Overflow, QStringLiteral("Overflow"));
}

std::int16_t CInt(double value)
{
    const double r = std::nearbyint(value);
    // Negated so that NaN, which fails both comparisons, overflows too. With halves going to even,
    // -32768.5 becomes -32768 and passes, while 32767.5 becomes 32768 and fails.
    if (!(r >= -32768.0 && r <= 32767.0))
        throwOverflow();
    return static_cast<std::int16_t>(r);
}

std::int32_t addChecked(std::int32_t a, std::int32_t b)
{
    const long long sum = static_cast<long long>(a) + b;
    if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max())
        throwOverflow();
    return static_cast<std::int32_t>(sum);
}

QString CStr(long long value)
{
    return QString::number(value);
}

} // namespace tk
