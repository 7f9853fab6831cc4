/*
 * Sorts a module by its dynamic type into one of five kinds and forwards the identifier, with an
 * empty name, to the container's own add call for that kind.
 */
#include "engine/modules/base/ZntPluginsContainer.h"

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/utility/ZntUtility.h"

namespace Znt {

ZntPlugin* ZntPluginsContainer::addModuleOfKindOf(const ZntPlugin& module, const std::string& id)
{
    // The first matching base wins, so a class deriving from two of them is added as the earlier
    // kind.
    if (dynamic_cast<const ZntOsc*>(&module) != nullptr)
        return addOscillator(id, {});
    if (dynamic_cast<const ZntEffect*>(&module) != nullptr)
        return addEffect(id, {});
    if (dynamic_cast<const ZntModulator*>(&module) != nullptr)
        return addModulator(id, {});
    if (dynamic_cast<const ZntMidiPlayer*>(&module) != nullptr)
        return addMidiPlayer(id, {});
    if (dynamic_cast<const ZntUtility*>(&module) != nullptr)
        return addUtility(id, {});
    return nullptr;
}

} // namespace Znt
