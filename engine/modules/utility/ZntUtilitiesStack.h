#pragma once

#include "engine/modules/racks/ZntPluginRack.h"
#include "engine/modules/utility/ZntUtility.h"

namespace Znt {

// The instrument's rack of utilities.
class ZntUtilitiesStack : public ZntPluginRack<ZntUtility>
{
public:
    using ZntPluginRack<ZntUtility>::ZntPluginRack;
};

} // namespace Znt
