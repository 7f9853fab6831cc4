#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "dspblocks/delay/DelayRing.h"
#include "dspblocks/smoothing/Dezipper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@Waveguide": a resonator tuned to "Pitch". Per channel, the input driven into a
// cubic clip excites a loop of a forward line one period long, a loop gain
// ("Coupling"), a one-pole low-pass ("Damping") and a return line of the same
// length whose output joins the next input. The wet signal is the forward line's
// output after a 20 Hz DC blocker; it can be fed back into the input ("Feedback")
// and is mixed with the dry input by "Dry/Wet". "Pitch" and "Dry/Wet" glide per
// voice. The channels share their parameters and exchange no signal.
//
// Threads: voices render and take their parameters on the audio thread; the
// display reads the settings on the thread that asks, and a settings change
// resets the voices on the thread that applies it, with the instrument's
// processing held off meanwhile; it changes no ring length.
// The four rings are sized when a voice is made and grown when the sample rate is
// applied (the engine holds processing off then); render never allocates.
class ZntWaveguide : public ModuleKit<ZntWaveguide, ZntEffect, "@Waveguide">
{
public:
    // The waveguide's own parameters, after those of every effect.
    enum Parameter
    {
        Pitch = 5,    // the loop's frequency: note 127 v of the default scale, glided
        Damping = 6,  // cutoff of the loop's low-pass, "minCutoff".."maxCutoff" Hz
        Coupling = 7, // loop gain, "minCoupling".."maxCoupling"
        Feedback = 8, // the wet signal back into the input, "minFeedback".."maxFeedback"
        Scaling = 9,  // input gain 0.75 v + 0.25
        NumParameters = 10
    };

    /** The longest period a ring holds, in seconds. */
    static constexpr float maxDelaySeconds = 2.0f;

    // "pluginSettings" of the waveguide: the ranges of three parameters and two glide times.
    class WaveguideEffectSettings : public TableSettings<WaveguideEffectSettings>
    {
    public:
        WaveguideEffectSettings() { reset(); }
        static const SettingsFields<WaveguideEffectSettings>& fields();

        float minFeedback;
        float maxFeedback;
        float minCoupling;
        float maxCoupling;
        float minCutoff;
        float maxCutoff;
        /** Glide times in ms; 0 jumps. */
        float dryWetDezipperTime;
        float pitchDezipperTime;
    };

    // One voice: a loop per channel, its damping filter and the two glides.
    class Voice : public StereoVoice<ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>>
    {
    public:
        using Base = ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>;

        /** A voice with its rings sized for the module's rate (UI thread). */
        explicit Voice(ZntWaveguide* module);

        /** Both loops on one block, mixed by the gliding "Dry/Wet". */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** "Dry/Wet" and "Pitch" glide targets, damping, coupling and input gain. */
        void setParameter(int index, float value, float previous) override;
        /** The note does not change the sound. */
        void noteOff(int, int, int) override {}
        /** New glide times; the loops fall silent (UI thread, the instrument's processing held off meanwhile). */
        void settingsChanged() override;
        /** The rings grown for a new rate (UI thread, processing held off), then every parameter again. */
        void applyAllParameters() override;
        /** Glides on their targets, silent loops, the delay from the current "Pitch". Allocates nothing. */
        void reset() override;

        float getDelaySamples() const noexcept { return left.delaySamples; }
        std::size_t getRingLength() const noexcept { return left.forward.samples.size(); }
        const Dezipper& getPitch() const noexcept { return pitch; }

    private:
        // Each loop reads its rings at D + 1 samples back from the write index (tap), linearly.
        using DelayRing = Znt::DelayRing<float>;

        // The loop of one channel.
        struct WaveguideLine
        {
            DelayRing forward;
            DelayRing back;
            float coupling = 1.0f;
            float returnSample = 0.0f;
            float delaySamples = 0.0f;
            // D + 1 as whole samples back from the write index and the weight of the sample after it.
            std::int32_t readBack = 1;
            float readFraction = 0.0f;
            float sampleRate = 44100.0f;
            float dcCoefficient = 0.0f;
            float dcPreviousInput = 0.0f;
            float dcPreviousOutput = 0.0f;
            float lowpassOut = 0.0f;
            float lowpassState = 0.0f;

            void sizeFor(float rate);
            void clear() noexcept;
            /** D for a frequency: sampleRate / hz, at most the ring length − 2, so the read never leaves the ring. */
            void setFrequency(float hz) noexcept;
            float step(float u, float dampingG, float dampingNorm, float offset) noexcept;
        };

        ZntWaveguide* guide;
        float lastOutLeft = 0.0f;
        float lastOutRight = 0.0f;
        WaveguideLine left;
        WaveguideLine right;
        float dampingG = 0.0f;
        float dampingNorm = 1.0f;
        float inputGain = 0.65f;
        Dezipper pitch;
    };

    ZntWaveguide(InstrumentContext* instrument, const std::string& name);
    ~ZntWaveguide() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Coupling" and "Feedback" when their ranges are symmetric about 0. */
    bool isParameterBipolar(int index) override;
    /** "Damping" as a frequency, "Scaling" in dB; percent otherwise. */
    std::string getParameterDisplay(int index, float value) override;
    /** Reads the state with the instrument's processing held off: new settings reset the voices. */
    bool readState(picojson::value& in, bool fullState) override;

    // The mappings the voices use, over the current settings.
    float getFeedbackGain(float value) const noexcept;
    float getLoopGain(float value) const noexcept;
    float getCutoff(float value) const noexcept;
    static float getInputGain(float value) noexcept { return 0.75f * value + 0.25f; }
    /** Hertz of a "Pitch" value: note 127 v of the default scale. */
    static float getPitchFrequency(float value) noexcept;

    const WaveguideEffectSettings& waveguideSettings() const noexcept
    {
        return static_cast<const WaveguideEffectSettings&>(*getSettings());
    }
};

} // namespace Znt
