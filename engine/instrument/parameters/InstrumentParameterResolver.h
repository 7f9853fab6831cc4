#pragma once

#include "engine/project/parameters/ParameterTargets.h"

namespace Znt {

class ZntInstrument;

// The instrument as the host-parameter definitions see it: modules are found by
// their uid in the instrument's registry, and a module answers its modulation links
// when it offers them. The engine makes one per instrument and passes it to the
// definitions' operations; it is used on the UI thread only.
class InstrumentParameterResolver : public ParameterModuleResolver
{
public:
    explicit InstrumentParameterResolver(ZntInstrument& instrument) noexcept : instrument(instrument) {}

    /** The instrument's module registered under name (any module kind); null when none. */
    Tamber::InternalPlugin* findModuleByName(const std::string& name) override;

    /** The module's modulation links when it offers them; null for every other module. */
    ModulatorLinks* getModulatorLinks(Tamber::InternalPlugin* module) override;

private:
    ZntInstrument& instrument;
};

} // namespace Znt
