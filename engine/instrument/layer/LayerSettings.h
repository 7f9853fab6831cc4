#pragma once

#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/base/SettingsFields.h"

#include <cstdint>

namespace Znt {

// How a layer allocates voices (polyphony, mono and legato behaviour, stealing and
// its fades), its portamento options, its exclusive zone, the ranges of its global
// pitch controls, MIDI routing to its global racks, its meter scale, a drone note
// and its number of clones: the layer's "pluginSettings". The layer applies them
// after its state is read; voices, the voice manager and the hidden oscillator
// module read them while they run.
//
// Threads: written on the UI thread, read on the audio thread without a lock; each
// member is read and written whole.
class ZntLayer::LayerSettings : public ZntPlugin::Settings
{
public:
    LayerSettings() { reset(); }

    /** The 32 keys with their members and defaults, in the order they are written. */
    static const SettingsFields<LayerSettings>& fields();

    void getState(picojson::value& out) override;
    /** The defaults, then every key present; an absent "fineTuneRange50" reads as false (±100 cents). */
    bool setState(picojson::value& in) override;
    using ZntPlugin::Settings::setState;
    /** Every member to its default (a new layer tunes ±50 cents). */
    void reset() override;

    /** The fade rates (1 / time in ms, 0 for a time of 0) follow the times. */
    void updateRates() noexcept;

    std::int64_t polyphony;
    std::int64_t polyphonyLinux;
    bool monoBehavior;
    bool trueLegato;
    bool useParametersForPolyAndTrueLegato;
    bool portamentoRestoredVoices;
    bool portamentoIsLegato;
    std::int64_t exclusiveZone;
    bool useParameterForExclusiveZone;
    std::int64_t maxExclusiveZones;
    std::int64_t globalPitchShiftRange;
    std::int64_t globalTransposeRange;
    bool fineTuneRange50;
    bool quantizeGlobalPitch;
    bool quantizeGlobalTranspose;
    bool alwaysPlaying;
    bool dontMixIntoOutput;
    bool passMidiToGlobalEffects;
    bool passMidiToGlobalModulators;
    float levelDezipperTimeMs;
    float noEnvFadeoutTimeMs;
    float restoredVoiceFadeinTimeMs;
    float stealVoiceFadeOutTimeMs;
    float dbMin;
    float dbMax;
    bool dbMode;
    bool stealRepeatedVoices;
    bool fastVoiceStealing;
    std::int64_t autoTriggerNoteNum;
    std::int64_t autoTriggerNoteNumChannel;
    bool autoTriggerNoteNumSkipMidiPlayers;
    std::int64_t numClones;

    /** 1 / "noEnvFadeoutTimeMs" (0 when the time is 0). */
    float noEnvFadeoutRate = 0.0f;
    /** 1 / "restoredVoiceFadeinTimeMs". */
    float restoredVoiceFadeinRate = 0.0f;
    /** 1 / "stealVoiceFadeOutTimeMs". */
    float stealVoiceFadeOutRate = 0.0f;
};

} // namespace Znt
