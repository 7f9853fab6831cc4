/*
 * Keeps one table that pairs the member variables with their JSON keys and defaults; writing,
 * reading and resetting all walk that table, so a setting added there takes part in the three of
 * them. The three fade rates are not in the table. They are derived from the fade times, so reset
 * and setState both end by recomputing them.
 */
#include "engine/instrument/layer/LayerSettings.h"

namespace Znt {

namespace {

float rateOf(float milliseconds) noexcept
{
    // A time of 0 gives rate 0 instead of a division by zero, and the voice code reads rate 0 as
    // "no fade". A time of 4 ms gives 0.25.
    return milliseconds != 0.0f ? 1.0f / milliseconds : 0.0f;
}

} // namespace

const SettingsFields<ZntLayer::LayerSettings>& ZntLayer::LayerSettings::fields()
{
    using S = LayerSettings;
    // Built on the first call and shared by all layers afterwards; it holds member pointers and
    // defaults, not the values of one layer.
    static const SettingsFields<S> table{
        field("polyphony", &S::polyphony, 16),
        field("polyphonyLinux", &S::polyphonyLinux, 16),
        field("monoBehavior", &S::monoBehavior, true),
        field("trueLegato", &S::trueLegato, false),
        field("useParametersForPolyAndTrueLegato", &S::useParametersForPolyAndTrueLegato, false),
        field("portamentoRestoredVoices", &S::portamentoRestoredVoices, false),
        field("portamentoIsLegato", &S::portamentoIsLegato, false),
        field("exclusiveZone", &S::exclusiveZone, 0),
        field("useParameterForExclusiveZone", &S::useParameterForExclusiveZone, false),
        field("maxExclusiveZones", &S::maxExclusiveZones, 64),
        field("globalPitchShiftRange", &S::globalPitchShiftRange, 12),
        field("globalTransposeRange", &S::globalTransposeRange, 12),
        field("fineTuneRange50", &S::fineTuneRange50, true),
        field("quantizeGlobalPitch", &S::quantizeGlobalPitch, false),
        field("quantizeGlobalTranspose", &S::quantizeGlobalTranspose, false),
        field("alwaysPlaying", &S::alwaysPlaying, false),
        field("dontMixIntoOutput", &S::dontMixIntoOutput, false),
        field("passMidiToGlobalEffects", &S::passMidiToGlobalEffects, false),
        field("passMidiToGlobalModulators", &S::passMidiToGlobalModulators, false),
        field("levelDezipperTimeMs", &S::levelDezipperTimeMs, 10.0f),
        field("noEnvFadeoutTimeMs", &S::noEnvFadeoutTimeMs, 3.0f),
        field("restoredVoiceFadeinTimeMs", &S::restoredVoiceFadeinTimeMs, 3.0f),
        field("stealVoiceFadeOutTimeMs", &S::stealVoiceFadeOutTimeMs, 3.0f),
        field("dbMin", &S::dbMin, -96.0f),
        field("dbMax", &S::dbMax, 0.0f),
        field("dbMode", &S::dbMode, false),
        field("stealRepeatedVoices", &S::stealRepeatedVoices, false),
        field("fastVoiceStealing", &S::fastVoiceStealing, false),
        field("autoTriggerNoteNum", &S::autoTriggerNoteNum, -1),
        field("autoTriggerNoteNumChannel", &S::autoTriggerNoteNumChannel, 0),
        field("autoTriggerNoteNumSkipMidiPlayers", &S::autoTriggerNoteNumSkipMidiPlayers, false),
        field("numClones", &S::numClones, 0),
    };
    return table;
}

void ZntLayer::LayerSettings::getState(picojson::value& out)
{
    fields().write(*this, out);
}

bool ZntLayer::LayerSettings::setState(picojson::value& in)
{
    // Resetting first means that a key absent from the state falls back to its default rather than
    // keeping the value from before the load.
    reset();
    // Layers saved before the ±50 cent range existed tuned over ±100 cents.
    fineTuneRange50 = false;
    fields().read(*this, in);
    // The rates still belong to the default times here. With a loaded "stealVoiceFadeOutTimeMs" of
    // 5, the rate stays 1/3 until this call makes it 0.2.
    updateRates();
    return true;
}

void ZntLayer::LayerSettings::reset()
{
    fields().reset(*this);
    updateRates();
}

void ZntLayer::LayerSettings::updateRates() noexcept
{
    noEnvFadeoutRate = rateOf(noEnvFadeoutTimeMs);
    restoredVoiceFadeinRate = rateOf(restoredVoiceFadeinTimeMs);
    stealVoiceFadeOutRate = rateOf(stealVoiceFadeOutTimeMs);
}

} // namespace Znt
