// The layer's script class: what scripts reach of a layer besides the module members.

#include "engine/instrument/layer/ZntLayer.h"

#include "engine/instrument/layer/LayerSettings.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "platform/script/Script.h"

#include <algorithm>
#include <cstdint>

namespace Znt {

// Exact, case-sensitive match; when several modules share a name the first in search order wins,
// and null means none has it.
ZntPlugin* ZntLayer::getModuleByName(const std::string& name)
{
    ZntPlugin* found = nullptr;
    auto search = [&found, &name](const auto& rack) {
        if (found != nullptr)
            return;
        rack.forEach([&found, &name](ZntPlugin* module) {
            // forEach visits the whole rack, so this test keeps a later namesake from replacing
            // the first match.
            if (found == nullptr && module != nullptr && module->getInstanceName() == name)
                found = module;
        });
    };
    // Oscillators first, then each rack in the order the layer renders them; the
    // views of all effects and all modulators repeat these and are not searched.
    search(oscillators);
    search(preLevelEffects);
    search(postLevelEffects);
    search(voiceEffects);
    search(voiceModulators);
    search(globalModulators);
    search(midiPlayers);
    return found;
}

void ZntLayer::setPolyphonySetting(std::int32_t voices)
{
    // At least 1, because std::clamp needs its upper bound no lower than its lower one. With a
    // maximum of 16, a request for 40 becomes 16 and 0 becomes 1.
    const auto maximum = static_cast<std::int32_t>(std::max<std::int64_t>(getMaxPolyphony(), 1));
    const std::int32_t stored = std::clamp(voices, 1, maximum);
    // The clamped number is stored, so a script reads back the count passed to setPolyphony rather
    // than its own request.
    getLayerSettings().polyphony = stored;
    setPolyphony(stored);
}

bool ZntLayer::registerScriptClass(duk_context* ctx)
{
    using namespace Platform::Script;
    if (ctx == nullptr)
        return false;
    // Once one registration fails the rest are skipped and the result is false; nothing here
    // undoes those already made.
    bool ok = registerProperty<ZntLayer>(
        ctx, "polyphony", [](ZntLayer& layer) { return static_cast<std::int32_t>(layer.getLayerSettings().polyphony); },
        [](ZntLayer& layer, std::int32_t voices) { layer.setPolyphonySetting(voices); });
    ok = ok && registerProperty<ZntLayer>(
                   ctx, "exclusiveZone",
                   [](ZntLayer& layer) { return static_cast<std::uint32_t>(layer.getLayerSettings().exclusiveZone); },
                   [](ZntLayer& layer, std::uint32_t zone) { layer.setExclusiveZone(zone); });
    // No setter, so scripts can only read the envelope.
    ok = ok &&
         registerProperty<ZntLayer>(
             ctx, "layerEnvelope", [](ZntLayer& layer) -> ZntPlugin* { return layer.getLayerEnvelope(); }, nullptr);
    ok = ok && registerMethod<ZntLayer>(ctx, "getModuleByName", [](ZntLayer& layer, const std::string& name) {
             return layer.getModuleByName(name);
         });
    // Scripts see the off state inverted.
    ok = ok && registerProperty<ZntLayer>(
                   ctx, "enabled", [](ZntLayer& layer) { return !layer.isOff(); },
                   [](ZntLayer& layer, bool enabled) { layer.setOff(!enabled); });
    return ok && setBaseClass<ZntPlugin, ZntLayer>(ctx);
}

} // namespace Znt
