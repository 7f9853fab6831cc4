// A layer's saved state: its modules rack by rack, its envelope, its switch, its
// hidden oscillator module and its clone relation, on top of the module's own
// program state (parameters and settings). UI thread.

#include "engine/instrument/layer/ZntLayer.h"

#include "engine/instrument/layer/LayerGlobalOscParameters.h"
#include "engine/instrument/layer/LayerSettings.h"
#include "engine/instrument/layer/ZntLayerModulationProcessor.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/json/JsonMembers.h"

#include <algorithm>
#include <cstdint>

namespace Znt {

namespace {

using Tamber::Json::member;

} // namespace

void ZntLayer::writeState(picojson::value& out, bool omitSelf)
{
    if (!out.is<picojson::object>())
        out = picojson::value(picojson::object{});
    LayerSettings& settings = getLayerSettings();
    // A clone is rebuilt from its source's "numClones": it saves only where it comes from.
    if (!clonedFrom.empty())
    {
        picojson::object& object = out.get<picojson::object>();
        object["clonedFrom"] = picojson::value(clonedFrom);
        object["cloneIndex"] = picojson::value(cloneIndex);
        settings.numClones = 0;
        return;
    }
    if (settings.numClones != 0)
        out.get<picojson::object>()["numClones"] = picojson::value(settings.numClones);

    ZntPlugin::writeState(out, omitSelf);
    picojson::object& object = out.get<picojson::object>();
    oscillators.getState(object["oscs"]);
    midiPlayers.getState(object["midiPlayers"]);
    allEffects.getState(object["fxs"]);
    allModulators.getState(object["mods"]);
    ZntModulator* envelope = getLayerEnvelope();
    object["mainEnv"] = picojson::value(envelope != nullptr ? envelope->getUID() : std::string());
    object["isOff"] = picojson::value(isOff());
    picojson::value hiddenState{picojson::object{}};
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->getState(hiddenState);
    object["oscGlobalParameters"] = std::move(hiddenState);
}

bool ZntLayer::readState(picojson::value& in, bool fullState)
{
    const LoadingStateScope loading(*this);
    heldNotes = 0;
    if (fullState)
        return readLayerState(in, true);

    // Applied to a layer that exists: the copy's modules get uids of their own.
    stopAllVoices(false);
    picojson::value renamed = in;
    updateUids(renamed);
    const bool accepted = readLayerState(renamed, false);
    cachePresetParameters(0);
    cachePresetParameters(1);
    updateCpuCost();
    return accepted;
}

bool ZntLayer::readLayerState(picojson::value& state, bool keepUids)
{
    // A saved clone is rebuilt by the layer stack from its source's entry.
    if (member(state, "clonedFrom") != nullptr)
        return true;
    // The layer saves the count of its clones, and the layer stack makes that many copies of
    // its entry when the state loads: the count is the one of the copies that were made, the
    // entry's, as the layer stack reads it (and the memory bound counts). Settings that carry
    // another would save layers that never played. A program state applied to the layer makes
    // no copies: the layer keeps the count it had.
    const std::int64_t clones = keepUids ? std::clamp<std::int64_t>(Tamber::Json::integerOr(state, "numClones", 0), 0,
                                                                    Tamber::InternalPluginRack<ZntLayer>::maxClones)
                                         : getLayerSettings().numClones;
    const bool accepted = ZntPlugin::readState(state, keepUids);
    if (!accepted)
        return false;

    // Old modules raise their removal only when the uids are renewed.
    removeAllPlugins(!keepUids);
    clonedFrom = Tamber::Json::stringOr(state, "clonedFrom_");
    cloneIndex = Tamber::Json::integerOr(state, "cloneIndex_", 0);
    getLayerSettings().numClones = clonedFrom.empty() ? clones : 0;

    const picojson::value* hiddenState = member(state, "oscGlobalParameters");
    createGlobalOscParameters(hiddenState != nullptr && hiddenState->is<picojson::object>() ? *hiddenState
                                                                                            : picojson::value());

    if (Tamber::jsonContainsArray(state, "midiPlayers"))
    {
        midiPlayers.setStateFromCopy(*member(state, "midiPlayers"));
        midiPlayers.forEach([this](ZntMidiPlayer* module) { module->setLayer(this); });
    }
    if (Tamber::jsonContainsArray(state, "oscs"))
    {
        oscillators.setStateFromCopy(*member(state, "oscs"));
        oscillators.forEach([this](ZntOsc* module) { module->setLayer(this); });
    }

    const picojson::value* effects = member(state, "fxs");
    if (const picojson::value* perVoice = member(state, "filters"))
    {
        // The older layout: per-voice effects apart, the rest before level and pan.
        voiceEffects.setStateFromCopy(*perVoice);
        if (effects != nullptr)
            preLevelEffects.setStateFromCopy(*effects);
        EffectsStack::List all = voiceEffects.getPlugins();
        const EffectsStack::List preLevel = preLevelEffects.getPlugins();
        all.insert(all.end(), preLevel.begin(), preLevel.end());
        allEffects.setPlugins(all, false);
        allEffects.forEach([this](ZntEffect* module) { module->setLayer(this); });
    }
    else
    {
        if (effects != nullptr)
            allEffects.setStateFromCopy(*effects);
        reorderEffects();
    }

    if (Tamber::jsonContainsArray(state, "gmods"))
    {
        // The older layout: global modulators apart from the per-voice ones.
        globalModulators.setStateFromCopy(*member(state, "gmods"));
        if (Tamber::jsonContainsArray(state, "mods"))
            voiceModulators.setStateFromCopy(*member(state, "mods"));
        ModulatorsStack::List all = voiceModulators.getPlugins();
        const ModulatorsStack::List global = globalModulators.getPlugins();
        all.insert(all.end(), global.begin(), global.end());
        allModulators.setPlugins(all, false);
        allModulators.forEach([this](ZntModulator* module) { module->setLayer(this); });
    }
    else
    {
        if (Tamber::jsonContainsArray(state, "mods"))
            allModulators.setStateFromCopy(*member(state, "mods"));
        reorderModulators();
    }

    std::string envelopeUid;
    if (Tamber::Json::readString(state, "mainEnv", envelopeUid))
    {
        ZntModulator* envelope = nullptr;
        voiceModulators.forEach([&](ZntModulator* module) {
            if (envelope == nullptr && module->getUID() == envelopeUid)
                envelope = module;
        });
        layerEnvelope.store(envelope, std::memory_order_release);
    }
    setOff(Tamber::Json::boolOr(state, "isOff", false));
    if (Tamber::jsonContainsInteger(state, "exclusiveZone"))
        getLayerSettings().exclusiveZone = member(state, "exclusiveZone")->get<std::int64_t>();

    applySettings();
    resetLevelGains();
    ensureVoiceRoom();
    return accepted;
}

void ZntLayer::takeSettings(const picojson::value& given)
{
    // No copy of the layer is made or removed here: the count it saves stays the one made.
    const std::int64_t clones = getLayerSettings().numClones;
    ZntPlugin::takeSettings(given);
    getLayerSettings().numClones = clones;
    applySettings();
}

void ZntLayer::cachePresetParameters(int pass)
{
    ZntPlugin::cachePresetParameters(pass);
    auto cache = [pass](auto& rack) {
        rack.forEach([pass](ZntPlugin* module) { module->cachePresetParameters(pass); });
    };
    cache(midiPlayers);
    cache(oscillators);
    cache(voiceEffects);
    cache(voiceModulators);
    cache(preLevelEffects);
    cache(postLevelEffects);
    cache(globalModulators);
    if (LayerGlobalOscParameters* hidden = getGlobalOscParameters())
        hidden->cachePresetParameters(pass);
}

void ZntLayer::listStateMembers(StateMembers& members)
{
    ZntPlugin::listStateMembers(members);
    // The older layout's per-voice effects and global modulators stand in "fxs" and "mods" now.
    members.read("clonedFrom", TextKind)
        .read("cloneIndex", NumberKind)
        .readInPlaceOf("filters", "fxs", ListKind | ObjectKind, "")
        .readInPlaceOf("gmods", "mods", ListKind, "")
        .read("exclusiveZone", NumberKind)
        .namesModule("mainEnv");
}

} // namespace Znt
