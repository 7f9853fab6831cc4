#pragma once

#include "engine/modules/base/Collapsible.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/racks/ZntPluginRack.h"

namespace Znt {

// The serial effect chain of a layer, of the instrument, of a parallel chain or of
// an effects bus. Saved as {"a": [module states]}; a bare array (older states) is
// read as well.
class EffectsStack : public ZntPluginRack<ZntEffect>, public Collapsible
{
public:
    EffectsStack(InstrumentContext* instrument, void* owner);

    /** {"a": the array of module states}. */
    void getState(picojson::value& out) override;
    /** A bare array, or the member "a" of an object (missing: null, which is refused). */
    bool setState(picojson::value& in) override;
    using ZntPluginRack<ZntEffect>::setState;

    /**
     * Runs the effects as a serial chain in place over frames of outputs from
     * offset on; a bypassed effect runs its bypassed form when it has one, else it
     * is left out. Audio thread, under the reader count.
     */
    void renderInPlace(float** outputs, int offset, int frames);
};

} // namespace Znt
