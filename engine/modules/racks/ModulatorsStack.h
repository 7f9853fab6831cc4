#pragma once

#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/racks/ZntPluginRack.h"

namespace Znt {

// A rack of modulators.
class ModulatorsStack : public ZntPluginRack<ZntModulator>
{
public:
    using ZntPluginRack<ZntModulator>::ZntPluginRack;
};

} // namespace Znt
