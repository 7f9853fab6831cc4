#pragma once

#include "engine/modules/base/ZntPlugin.h"

namespace Znt {

// The kind base of effect modules: what the effect factory makes and effect
// racks hold. Filters, routing, dynamics and the bridged library effects derive
// from it.
class ZntEffect : public ZntPlugin
{
public:
    ZntEffect(ZntInstrument* instrument, const std::string& name) : ZntPlugin(instrument, name) {}
};

} // namespace Znt
