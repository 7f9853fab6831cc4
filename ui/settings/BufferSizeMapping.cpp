#include "ui/settings/BufferSizeMapping.h"

#include "ui/settings/SettingsMembers.h"

#include <cmath>
#include <limits>

namespace Znt {

namespace {

// ln 2 rounded to single precision, used as a double.
constexpr double singleLn2 = 0.6931471824645996;

} // namespace

float BufferSizeMapping::positionFromSize(int32_t size)
{
    // A size of 0 or below has no place on the logarithmic travel: the handle rests at its start.
    if (size <= 0)
        return 0.0f;
    const auto octaves = static_cast<float>(std::log(static_cast<double>(size)) / singleLn2 - 6.0);
    return octaves / 5.0f;
}

int32_t BufferSizeMapping::sizeFromPosition(float position)
{
    const float exponent = 5.0f * position + 6.0f;
    const float size = exp2f(exponent);
    if (!(size < 2147483648.0f))
        return std::isnan(size) ? 0 : std::numeric_limits<int32_t>::max() & ~1;
    return static_cast<int32_t>(size) & ~1;
}

int32_t BufferSizeMapping::getBufferSize(const picojson::value& settings)
{
    return SettingsMembers::readInt(settings, "bufferSize", defaultBufferSize);
}

std::string BufferSizeMapping::shownText(int32_t storedSize)
{
    if (storedSize <= 0)
        return std::to_string(storedSize);
    return std::to_string(sizeFromPosition(positionFromSize(storedSize)));
}

} // namespace Znt
