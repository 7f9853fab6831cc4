#pragma once

namespace Znt {

class ModulatorsStack;

// A holder of globally running modulators whose single voices link into every
// note's child voices: a layer (its second modulator rack) and the instrument
// (its modulator rack) implement it.
class ModulatorRacksProvider
{
public:
    virtual ~ModulatorRacksProvider() = default;

    /** The rack of modulators that run one global voice each; null when there is none. */
    virtual ModulatorsStack* getGlobalModulatorRack() = 0;
};

} // namespace Znt
