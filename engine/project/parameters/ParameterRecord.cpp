/*
 * Converts values between a host range and a module range in both directions, and copies parameter
 * records field by field.
 */
#include "engine/project/parameters/ParameterRecord.h"

#include <algorithm>

namespace Znt {

float ParameterTarget::map(float v) const noexcept
{
    if (v < x1)
        return l;
    if (v > x2)
        return h;
    // With l 0, h 10, x1 0.2, x2 0.7 and reciprocal 2, v 0.45 gives 0.25 * 10 * 2 = 5, and inverse
    // turns 5 back into 0.45. When x1 equals x2, v - x1 is 0 here, so the result is l.
    return l + (v - x1) * (h - l) * reciprocal;
}

float ParameterTarget::inverse(float m) const noexcept
{
    // An empty module range has no inverse: every module value stands for the start of the host range.
    if (h == l)
        return std::clamp(x1, 0.0f, 1.0f);
    return std::clamp(x1 + (x2 - x1) * (m - l) / (h - l), 0.0f, 1.0f);
}

ParameterRecord::ParameterRecord(const ParameterRecord& other)
{
    *this = other;
}

// Written out by hand because the atomic reentry has no copy assignment. A new field must be added
// here too, or copies silently lose it.
ParameterRecord& ParameterRecord::operator=(const ParameterRecord& other)
{
    if (this == &other)
        return *this;
    id = other.id;
    name = other.name;
    automatable = other.automatable;
    flags = other.flags;
    targets = other.targets;
    macroIds = other.macroIds;
    macroIndices = other.macroIndices;
    links = other.links;
    reapply = other.reapply;
    reentry.store(other.reentry.load());
    canModifyOtherParams = other.canModifyOtherParams;
    hidden = other.hidden;
    submenuDelimiter = other.submenuDelimiter;
    group = other.group;
    isSwitch = other.isSwitch;
    trigger = other.trigger;
    type = other.type;
    randomizeTag = other.randomizeTag;
    defaultValue = other.defaultValue;
    displayModuleName = other.displayModuleName;
    displayParameter = other.displayParameter;
    displayTexts = other.displayTexts;
    unit = other.unit;
    displayModule = other.displayModule;
    return *this;
}

} // namespace Znt
