#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "dspblocks/pitch/WaveletPitchTracker.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "modules/effects/shared/ZntQmodSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@XTRHPS" ("Pitch Detection"): tracks the fundamental of the left channel, the right
// one or their sum block by block (blocks of the largest power of two within the
// "latency" setting) and publishes the note of the default equal-tempered scale over
// 127 as its control output "Pitch". A block without a pitch (silence) leaves the
// output where it was. The audio passes unchanged and undelayed: the voice gathers
// blocks but writes nothing, as racks render effects in place.
//
// Threads: the analysis runs on the audio thread with each voice's own tracker and
// buffers, so instances on different threads never share state. A latency read from
// a state resizes the buffers while the instrument holds its audio thread off.
class PitchDetectionEffect : public ModuleKit<PitchDetectionEffect, ZntEffect, "@XTRHPS">, public ZntQmodSource
{
public:
    // The module's own parameter, after those of every effect; it does nothing.
    enum Parameter
    {
        UnusedParameter = 5,
        NumParameters = 6
    };

    // The published control output.
    enum Output
    {
        PitchOutput = 0 // "Pitch": note / 127, clamped to 0..1
    };

    // Which input is analysed ("sourceSelection").
    enum Source
    {
        LeftSource = 0,
        RightSource = 1,
        BothSources = 2 // their sum; any other value leaves the analysis buffer as it is
    };

    /** The longest "latency" applied; a state asking for more (or for less than 1) is held to the range. */
    static constexpr std::int64_t maxLatency = 65536;

    // "pluginSettings": the source and the length of the analysis.
    class PitchDetectionEffectSettings : public TableSettings<PitchDetectionEffectSettings>
    {
    public:
        PitchDetectionEffectSettings() { reset(); }
        static const SettingsFields<PitchDetectionEffectSettings>& fields();

        std::int64_t sourceSelection;
        /** Frames of the analysis buffer; blocks are the largest power of two within it. */
        std::int64_t latency;
    };

    // One detector: gathers blocks and tracks each one's pitch.
    class Voice : public ZntEffect::EffectVoiceWithLatency
    {
    public:
        explicit Voice(PitchDetectionEffect* module);

        int getNumChannels() override { return 2; }
        /** Tracks the pitch of the block that just filled; the output rings are not touched. */
        bool processBlock(float** inputRings, float** outputRings, unsigned length) noexcept override;
        /** Writes nothing: the channels keep the input, undelayed. */
        void mixLatencyOutput(float**, float**, int, int) override {}
        /** The latency setting is applied again. */
        void settingsChanged() override { applyLatency(); }
        /** The latency setting is applied again (a block gathered at an unchanged length survives). */
        void reset() override { applyLatency(); }
        void clearState() override { reset(); }

        /** Analysis buffer of the (held) latency, cleared; block length and tracker scratch to match. */
        void applyLatency();

        const std::vector<double>& getAnalysisBuffer() const noexcept { return analysis; }

    private:
        PitchDetectionEffect* detector;
        std::vector<double> analysis;
        Tamber::Dsp::WaveletPitchTracker tracker;
    };

    PitchDetectionEffect(InstrumentContext* instrument, const std::string& name);
    ~PitchDetectionEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The base's reading with the audio thread held off, since a new latency resizes the voices' buffers. */
    bool readState(picojson::value& in, bool fullState) override;

    /** The latency setting held to 1 .. maxLatency. */
    unsigned appliedLatency() const noexcept;

    const PitchDetectionEffectSettings& detectionSettings() const noexcept
    {
        return static_cast<const PitchDetectionEffectSettings&>(*getSettings());
    }
};

} // namespace Znt
