#pragma once

#include "engine/modules/testing/ModuleConformance.h"
#include "modules/filters/XPanderFilterEffect.h"

namespace Znt::Testing {

// The XPander's second mode and morph show only their values.
template <>
struct UnnamedParameters<XPanderFilterEffect>
{
    static bool contains(int index)
    {
        return index == XPanderFilterEffect::SecondMode || index == XPanderFilterEffect::Morph;
    }
};

} // namespace Znt::Testing
