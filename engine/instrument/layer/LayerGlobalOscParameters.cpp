/*
 * Supplies a layer's global pitch controls as a hidden oscillator module that writes no audio
 * itself. Its voices pass pitch changes on to the oscillator voices playing under the same layer
 * voice, which then recompute their pitch. The module takes its ranges from the layer settings at
 * construction, and its uid is the layer's uid plus a suffix. Between start and stop it listens
 * for uid changes so that this pairing survives a rename of the layer.
 */
#include "engine/instrument/layer/LayerGlobalOscParameters.h"

#include "engine/instrument/layer/LayerSettings.h"
#include "engine/instrument/layer/LayerVoice.h"
#include "engine/modules/context/InstrumentContext.h"
#include "engine/modules/context/ModuleEvents.h"

#include <fmt/format.h>

namespace Znt {

namespace {

const ZntPluginInfo globalOscInfo{"@LayerGlobalOscParameters", "GlobalOsc", "", 0xa, 0, 0.0f};

// The layer voice an oscillator voice plays under, or null.
LayerVoice* layerVoiceOf(const ZntPlugin::ZntVoice& voice)
{
    // The dynamic_cast gives null both when there is no parent voice and when the parent is of
    // another type, so callers must check.
    return dynamic_cast<LayerVoice*>(voice.getParentVoice());
}

} // namespace

// Voice ----------------------------------------------------------------------------------------------

ZntLayer::LayerGlobalOscParameters::LayerGlobalOscVoice::LayerGlobalOscVoice(LayerGlobalOscParameters* module)
    : ZntOsc::OscVoice(module)
{
}

bool ZntLayer::LayerGlobalOscParameters::LayerGlobalOscVoice::render(float**, float**, int, int) noexcept
{
    // The buffers are left untouched; the result stays true while the gate is held or a release
    // velocity is still pending.
    return gate || pendingReleaseVelocity != 0;
}

void ZntLayer::LayerGlobalOscParameters::LayerGlobalOscVoice::setParameter(int index, float value, float previous)
{
    // The value goes through the base first, so it is handled there before the oscillator voices
    // recompute.
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    LayerVoice* parent = layerVoiceOf(*this);
    if (parent == nullptr)
        return;
    if (index == Pitch || index == Tune)
        parent->forEachOscillatorVoice([](ZntOsc::OscVoice& voice) { voice.computePitch(); });
    else if (index == PitchShift)
        parent->forEachOscillatorVoice([](ZntOsc::OscVoice& voice) { voice.computePitchShift(); });
}

void ZntLayer::LayerGlobalOscParameters::LayerGlobalOscVoice::noteOn(int channel, int note, int velocity)
{
    // The qualified call goes straight to the base voice, so no noteOn override in between runs.
    Tamber::IVoice::noteOn(channel, note, velocity);
}

// Module ----------------------------------------------------------------------------------------------

ZntLayer::LayerGlobalOscParameters::LayerGlobalOscParameters(InstrumentContext* instrument, ZntLayer& layer)
    : ZntOsc(instrument, layer.getUID() + uidSuffix), owner(layer)
{
    setLayer(&layer);
    const LayerSettings& settings = layer.getLayerSettings();
    setRanges(settings.globalTransposeRange, settings.globalPitchShiftRange);
    setProcessingLevel(0);
}

void ZntLayer::LayerGlobalOscParameters::start()
{
    ZntOsc::start();
    if (ModuleEvents* hub = getModuleEvents())
        subscribe(hub->uidChanged,
                  [this](const std::string& oldUid, const std::string& newUid) { followLayerRename(oldUid, newUid); });
}

void ZntLayer::LayerGlobalOscParameters::stop()
{
    // The subscribed lambda captures this, so it is dropped before the base stops.
    unsubscribeAll();
    ZntOsc::stop();
}

std::string ZntLayer::LayerGlobalOscParameters::getPath()
{
    return globalOscInfo.id;
}

std::string ZntLayer::LayerGlobalOscParameters::getPluginName()
{
    return globalOscInfo.name;
}

const ZntPluginInfo& ZntLayer::LayerGlobalOscParameters::getPluginInfo()
{
    return globalOscInfo;
}

std::string ZntLayer::LayerGlobalOscParameters::getParameterDisplay(int index, float value)
{
    if (index != Tune)
        return ZntOsc::getParameterDisplay(index, value);
    const float range = owner.getLayerSettings().fineTuneRange50 ? 50.0f : 100.0f;
    // Maps 0..1 to -range..range, with 0.5 as zero: 0.75 shows 25 with a range of 50, or 50 with
    // 100. The cast drops the fraction towards zero.
    return fmt::format("{}", static_cast<int>((2.0f * value - 1.0f) * range));
}

void ZntLayer::LayerGlobalOscParameters::renderReplacing(float** inputs, float** outputs, int offset,
                                                         int frames) noexcept
{
    renderAccumulating(inputs, outputs, offset, frames);
}

Tamber::IVoiceManager* ZntLayer::LayerGlobalOscParameters::createVoiceManager()
{
    return makeVoiceManager<LayerGlobalOscVoice>(this, 2);
}

void ZntLayer::LayerGlobalOscParameters::setRanges(std::int64_t transpose, std::int64_t pitchShift)
{
    OscSettings& settings = getOscSettings();
    // Ranges are symmetric around zero: a transpose of 24 gives -24 to 24.
    settings.transposeMin = -transpose;
    settings.transposeMax = transpose;
    settings.pitchMin = -pitchShift;
    settings.pitchMax = pitchShift;
}

void ZntLayer::LayerGlobalOscParameters::followLayerRename(const std::string& oldUid, const std::string& newUid)
{
    // Renames of other modules arrive here too. The match needs the owner to still report its old
    // uid when the event fires.
    if (oldUid != owner.getUID())
        return;
    // Copied before changeUID, since listeners need both the old and the new uid. Firing re-enters
    // this handler, which returns at the check above because the old uid is then this module's,
    // not the layer's.
    const std::string previous = uid;
    changeUID(newUid + uidSuffix);
    // Listeners (host parameters, links, scripts) follow the hidden module as they follow its layer.
    if (ModuleEvents* hub = getModuleEvents())
        hub->uidChanged.fire(previous, uid);
}

} // namespace Znt
