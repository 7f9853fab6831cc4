#pragma once

#include "modules/oscillators/wavetable/WavetableDefinition.h"

namespace Znt::Osc {

// Told when a definition's spectrum was edited; unless an observer does more, the
// definition's tables follow the new spectrum. UI thread.
class WavetableObserver
{
public:
    virtual ~WavetableObserver() = default;

    /** definition's spectrum changed: its tables are rebuilt. */
    virtual void onWavetableChanged(WavetableDefinition* definition)
    {
        if (definition != nullptr)
            definition->rebuildTables();
    }
};

} // namespace Znt::Osc
