#pragma once

#include "engine/modules/base/ZntPlugin.h"

namespace Znt {

// The kind base of oscillator modules: what the oscillator factory makes and the
// layers' oscillator racks hold.
class ZntOsc : public ZntPlugin
{
public:
    ZntOsc(ZntInstrument* instrument, const std::string& name) : ZntPlugin(instrument, name) {}
};

} // namespace Znt
