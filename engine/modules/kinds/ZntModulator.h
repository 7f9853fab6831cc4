#pragma once

#include "engine/modules/base/ZntPlugin.h"

namespace Znt {

// The kind base of modulator modules: what the modulator factory makes and
// modulator racks hold. Their voices are modulation sources.
class ZntModulator : public ZntPlugin
{
public:
    ZntModulator(ZntInstrument* instrument, const std::string& name) : ZntPlugin(instrument, name) {}
};

} // namespace Znt
