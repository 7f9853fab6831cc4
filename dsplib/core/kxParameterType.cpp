/*
 * Supplies the default conversions between a normalised value, a step index and text, plus helpers
 * for derived types. Display text is built by calling the virtual valueToText and then getUnitText
 * on one buffer, so a derived type can replace either part alone. Index conversion works in both
 * directions from firstIndex and numSteps.
 */
#include "dsplib/core/kxParameterType.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterType::kxParameterType(const char* format_, const char* unit_, std::int32_t firstIndex_,
                                 std::int32_t numSteps_)
    : format(format_), unit(unit_), firstIndex(firstIndex_), numSteps(numSteps_)
{
}

kxParameterType::~kxParameterType() = default;

void kxParameterType::getUnitText(float, char* text, std::size_t size) const
{
    kxCopyTextInto(text, size, unit);
}

void kxParameterType::getDisplayText(float value, char* text, std::size_t size) const
{
    if (!text || size == 0)
        return;
    // Emptied first, so a valueToText that writes nothing leaves a length of 0 and no stray unit.
    text[0] = '\0';
    valueToText(value, text, size);
    text[size - 1] = '\0';
    const std::size_t length = std::strlen(text);
    // The blank and a terminator must fit. With size 8 and "440", the unit then gets 8 - 3 - 1 = 4
    // bytes.
    if (length == 0 || length + 2 > size)
        return;
    text[length] = ' ';
    text[length + 1] = '\0';
    getUnitText(value, text + length + 1, size - length - 1);
}

// With 4 steps from index 1, 0.6 gives 2.4 + 0.5, cut to 2, and so index 3. With numSteps 0, a
// value in 0..1 gives firstIndex.
std::int32_t kxParameterType::normalisedToIndex(float value) const
{
    const float p = static_cast<float>(numSteps) * value;
    const std::int32_t i = truncate(static_cast<double>(p) + 0.5);
    return (i < numSteps ? i : numSteps) + firstIndex;
}

float kxParameterType::indexToNormalised(std::int32_t index) const
{
    if (index <= firstIndex)
        return 0.0f;
    // The sum is taken in 64 bits because it could overflow an int. Together the two end checks
    // also catch every index when numSteps is 0, so the division below never sees 0.
    if (static_cast<std::int64_t>(index) >= static_cast<std::int64_t>(firstIndex) + numSteps)
        return 1.0f;
    return static_cast<float>(static_cast<double>(index - firstIndex) / static_cast<double>(numSteps));
}

float kxParameterType::textToNormalised(const char*, float current) const
{
    return current;
}

float kxParameterType::normalisedToValue(float value) const
{
    return static_cast<float>(normalisedToIndex(value));
}

float kxParameterType::stepValue(float value, std::int32_t ticks, std::int32_t mode) const
{
    const float step = mode == 2 ? 0.05f : 0.005f;
    return limit(value + static_cast<float>(ticks) * step, 0.0f, 1.0f);
}

std::int32_t kxParameterType::getNumSteps() const
{
    return numSteps;
}

std::int32_t kxParameterType::getFirstIndex() const
{
    return firstIndex;
}

const char* const* kxParameterType::getStringList(std::int32_t* count) const
{
    if (count)
        *count = 0;
    return nullptr;
}

bool kxParameterType::getFlag() const
{
    return flag;
}

void kxParameterType::setFlag(bool value)
{
    flag = value;
}

float kxParameterType::getLowEnd() const
{
    return 0.0f;
}

float kxParameterType::getHighEnd() const
{
    return 1.0f;
}

const char* kxParameterType::getFormat() const
{
    return format;
}

const char* kxParameterType::getUnit() const
{
    return unit;
}

std::int32_t kxParameterType::getTypeCode() const
{
    return kxCodeBase;
}

void kxParameterType::removeSignOfZero(char* text) noexcept
{
    if (!text || (text[0] != '-' && text[0] != '+') || text[1] != '0')
        return;
    for (const char* p = text + 2; *p; ++p)
        if (*p >= '1' && *p <= '9')
            return;
    // The old length equals the shortened text plus its terminator, so "-0.0" moves 4 bytes.
    std::memmove(text, text + 1, std::strlen(text));
}

bool kxParameterType::scanNumber(const char* text, float* value) noexcept
{
    float v = 0.0f;
    if (!kxScanFloat(text, &v) || std::isnan(v))
        return false;
    *value = v;
    return true;
}

std::int32_t kxParameterType::truncate(double value) noexcept
{
    // NaN fails every comparison below, and casting NaN or an out-of-range double to int is
    // undefined, so all three checks come before the cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

float kxParameterType::limit(float v, float lo, float hi) noexcept
{
    // Written as a negation so that NaN lands here too.
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

} // namespace Fenn::Q7M
