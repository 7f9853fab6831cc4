#pragma once

#include "engine/modules/base/ModuleRow.h"

namespace Znt {

// The overrides that a module class of the families writes the same way each time:
// its row of the module table (ModuleRow); a voice manager of its own Voice class;
// and its parameter count, the NumParameters of its enum. A module class derives
// from ModuleKit<Class, KindBase, "@Id"> instead of its kind base (ZntEffect,
// CurveEffect, ZntModulator ...), whose constructors it keeps.
template <class Module, class Base, ModuleId Id>
class ModuleKit : public ModuleRow<Module, Base, Id>
{
public:
    using ModuleRow<Module, Base, Id>::ModuleRow;

    Tamber::IVoiceManager* createVoiceManager() override
    {
        return ZntPlugin::makeVoiceManager<typename Module::Voice>(static_cast<Module*>(this), this->getNumOutputs());
    }

    int getNumParameters() override { return Module::NumParameters; }
};

} // namespace Znt
