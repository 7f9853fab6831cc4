#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "dspblocks/delay/DelayRing.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@RotarySpeaker": a rotating loudspeaker cabinet. The mono sum of the input is
// split by two clipped state-variable filters into a low band and a horn band;
// each band gets two amplitude-and-delay modulations from triangle modulators
// turning at rates given in revolutions per minute, two fixed cross-delays (40 and
// 35 ms) add the cabinet's reflections, and the result is spread into stereo and
// mixed with the input by "Dry/Wet" (unsmoothed). A speed change applies at once:
// the modulators keep their phase and direction, with no inertia.
//
// Threads: voices render and take their parameters on the audio thread; the
// display reads the settings on the thread that asks. The six rings are sized when
// a voice is made and when the sample rate is applied (the engine holds processing
// off then); render never allocates.
class ZntRotarySpeaker : public ModuleKit<ZntRotarySpeaker, ZntEffect, "@RotarySpeaker">
{
public:
    // The rotary speaker's own parameters, after those of every effect.
    enum Parameter
    {
        BottomSpeed = 5,    // rate of the modulators of the horn band, "minLowSpeedRpm".."maxLowSpeedRpm"
        TopSpeed = 6,       // rate of the modulators of the low band, "minUpSpeedRpm".."maxUpSpeedRpm"
        SplitFrequency = 7, // cutoff of the low band, "minSplitFrequency".."maxSplitFrequency"
        SplitRez = 8,       // resonance of the split filter: damping (1 − value)^4
        HornFrequency = 9,  // cutoff of the horn band, "minHornFrequency".."maxHornFrequency"
        HornRez = 10,       // resonance of the horn filter
        NumParameters = 11
    };

    // "pluginSettings" of the rotary speaker: the ranges of the four mapped parameters.
    class RotarySpeakerSettings : public TableSettings<RotarySpeakerSettings>
    {
    public:
        RotarySpeakerSettings() { reset(); }
        static const SettingsFields<RotarySpeakerSettings>& fields();

        float minLowSpeedRpm;
        float maxLowSpeedRpm;
        float minUpSpeedRpm;
        float maxUpSpeedRpm;
        float minSplitFrequency;
        float maxSplitFrequency;
        float minHornFrequency;
        float maxHornFrequency;
    };

    // A state-variable filter whose low-pass output is clipped to ±1 inside the
    // loop, so that it stays bounded even without damping.
    struct ClippedSvf
    {
        float lp = 0.0f, bp = 0.0f, hp = 0.0f;
        float s1 = 0.0f, s2 = 0.0f;
        // The coefficients of cutoff 0.1 with k = 1.
        float g = 0.32491970f, k = 1.0f, h1 = 0.75476271f, G = 0.24523728f, H = 0.92619824f;
        // Products of those the step uses: g G H, G H, g h1 and 1 − g k.
        float xGain = 0.073801719f, s1Gain = 0.22713834f, gh1 = 0.24523728f, bpGain = 0.6750803f;
        float cachedCutoff = 0.1f; // normalised frequency last applied
        float cachedRez = -1.0f;   // "Rez" value last applied; no parameter takes -1

        /** A normalised cutoff (held within 0..0.499); the tangent only when it moved. */
        void setCutoff(float normalised) noexcept;
        /** A "Rez" value: damping (1 − value)^4, only when it moved. */
        void setRez(float value) noexcept;
        /** One sample: the low-pass output, with the remainder x − lp in rest. */
        float step(float x, float& rest) noexcept;
        /** Outputs and states to 0. */
        void clear() noexcept;

    private:
        void updateGains() noexcept;
    };

    // A triangle between 0 and 1 that turns back at either end.
    struct TriangleModulator
    {
        float phase = 0.0f;
        float step = 0.0f; // per sample; its sign is the direction

        /** A new rate in cycles per sample: the step becomes 2 × rate, in the direction it had. */
        void setRate(float cyclesPerSample) noexcept;
        /** One sample; answers the new phase. */
        float advance() noexcept;
    };

    // One voice: the filters, the modulators and the rings.
    class Voice : public StereoVoice<>
    {
    public:
        /** A voice with its rings sized for the module's rate (UI thread). */
        explicit Voice(ZntRotarySpeaker* module);

        /** The cabinet on one block, mixed by "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Speeds, cutoffs and resonances, from the current settings. */
        void setParameter(int index, float value, float previous) override;
        /** A note-off leaves the cabinet turning. */
        void noteOff(int, int, int) override {}
        /** The rings sized for a new rate (UI thread, processing held off), then every parameter again. */
        void applyAllParameters() override;
        /** Modulators to their start phases (pairs a quarter cycle apart), filters and rings silent. */
        void reset() override;

        const TriangleModulator& getBottomA() const noexcept { return bottomA; }
        const TriangleModulator& getTopA() const noexcept { return topA; }
        const ClippedSvf& getSplitFilter() const noexcept { return splitFilter; }
        std::size_t getTapLineLength() const noexcept { return hornALine.samples.size(); }
        std::size_t getCrossLine40Length() const noexcept { return crossLine40.samples.size(); }
        std::size_t getCrossLine35Length() const noexcept { return crossLine35.samples.size(); }

    private:
        // Read with the voice's own tap (a delay in double samples) or a whole ring back, in render.
        using Ring = Znt::DelayRing<float>;

        void prepareLines();

        ZntRotarySpeaker* rotary;
        ClippedSvf splitFilter;
        ClippedSvf hornFilter;
        TriangleModulator bottomA, bottomB, topA, topB;
        Ring hornALine, hornBLine, lowALine, lowBLine;
        Ring crossLine40, crossLine35;
    };

    ZntRotarySpeaker(InstrumentContext* instrument, const std::string& name);
    ~ZntRotarySpeaker() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** Speeds as "40.0 RPM", frequencies as "400 Hz" or "1.70 kHz"; percent otherwise. */
    std::string getParameterDisplay(int index, float value) override;

    // The mappings of the four ranged parameters over the current settings (no clamping).
    float getLowSpeedRpm(float value) const noexcept;
    float getUpSpeedRpm(float value) const noexcept;
    float getSplitFrequency(float value) const noexcept;
    float getHornFrequency(float value) const noexcept;

    const RotarySpeakerSettings& rotarySettings() const noexcept
    {
        return static_cast<const RotarySpeakerSettings&>(*getSettings());
    }
};

} // namespace Znt
