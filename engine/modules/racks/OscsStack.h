#pragma once

#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/racks/ZntPluginRack.h"

namespace Znt {

// A rack of oscillators.
class OscsStack : public ZntPluginRack<ZntOsc>
{
public:
    using ZntPluginRack<ZntOsc>::ZntPluginRack;
};

} // namespace Znt
