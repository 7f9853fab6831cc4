#pragma once

#include "dspblocks/delay/DelayRing.h"
#include "dspblocks/filters/BiquadFilter.h"
#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "@NMDVB": an algorithmic stereo reverb. The voice sums both inputs, filters the
// sum with a low cut and a high cut, delays it by a pre-delay, spreads it through
// two stages of eight delay lines (a tap bank and a Hadamard diffuser) and feeds a
// feedback delay network of eight lines (the tank) whose outputs pass three-band
// decay filters and recirculate through an orthonormal 8 x 8 Hadamard matrix, so
// the tank loses energy only through its decay filters. The outputs are fixed sums
// of four taps of each stage, mixed with the dry input by "Dry/Wet".
//
// Threads: render and setParameter run on the audio thread and allocate nothing;
// the lines are allocated when the voice is made and when the sample rate changes,
// which the engine does while processing is held.
class NomadReverbEffect : public ModuleKit<NomadReverbEffect, ZntEffect, "@NMDVB">
{
public:
    // The reverb's own parameters, after those of every effect.
    enum Parameter
    {
        PreDelay = 5,  // 0..250 ms before the reverb starts
        Density = 6,   // tank line lengths: up to 65 ms at 0, up to 240 ms at 1
        Size = 7,      // diffuser line lengths: up to 10 ms at 0, up to 80 ms at 1
        DecayTime = 8, // 0.1 s at 0 to 10 s at 1 (time to fall 60 dB in the mid band)
        Damping = 9,   // how much faster the high band decays: 1x at 0, 5x at 1
        LowCut = 10,   // input high-pass at the note 64 × value
        HiCut = 11,    // input low-pass at the note 63 × value + 64
        NumParameters = 12
    };

    static constexpr int numLines = 8;
    // Samples the reverb's stages take at once; every line is longer than twice as many.
    static constexpr int blockLength = 64;

    // "pluginSettings" of the reverb.
    class NomadReverbEffectSettings : public TableSettings<NomadReverbEffectSettings>
    {
    public:
        NomadReverbEffectSettings() { reset(); }
        static const SettingsFields<NomadReverbEffectSettings>& fields();

        bool clearOnTransportStop;
        bool clearOnTransportStart;
    };

    // A delay line of whole-sample delays up to its maximum (both ends included).
    class DelayLine
    {
    public:
        /** Allocates the line for a rate (UI thread): silent, writing at 0, reading at the current delay. */
        void prepare(float rate, float maximumMs);
        /** Delay in ms, truncated to whole samples and kept within the line. */
        void setDelay(float milliseconds) noexcept;
        /** Writes v, answers the sample of the current delay (v itself at delay 0). */
        float process(float v) noexcept
        {
            ring.samples[static_cast<std::size_t>(ring.writeIndex)] = v;
            const float out = ring.samples[static_cast<std::size_t>(read)];
            read = read + 1 < length ? read + 1 : 0;
            ring.writeIndex = ring.writeIndex + 1 < length ? ring.writeIndex + 1 : 0;
            return out;
        }
        /** Silence; the delay stays. */
        void clear() noexcept;

        /**
         * n samples as n calls of process would take and answer them: in[i x inStride]
         * written, out[i x outStride] answered. The line must be longer than n plus the
         * delay; in and out may not overlap.
         */
        void processBlock(const float* in, std::size_t inStride, float* out, std::size_t outStride, int n) noexcept
        {
            if (getDelaySamples() >= n)
            {
                readBlock(out, outStride, n);
                writeBlock(in, inStride, n);
            }
            else
            {
                writeBlock(in, inStride, n);
                readBlock(out, outStride, n);
            }
        }
        /** The next n answers, which a delay of at least n has already written. */
        void readBlock(float* out, std::size_t outStride, int n) noexcept
        {
            const float* samples = ring.samples.data();
            read = forRuns(read, n, [&](int done, std::int32_t at, int run) {
                for (int k = 0; k < run; ++k)
                    out[static_cast<std::size_t>(done + k) * outStride] = samples[at + k];
            });
        }
        /** The next n samples written. */
        void writeBlock(const float* in, std::size_t inStride, int n) noexcept
        {
            float* samples = ring.samples.data();
            ring.writeIndex = forRuns(ring.writeIndex, n, [&](int done, std::int32_t at, int run) {
                for (int k = 0; k < run; ++k)
                    samples[at + k] = in[static_cast<std::size_t>(done + k) * inStride];
            });
        }

        /** Samples the line holds: the maximum's samples, rounded up, plus the sample written now. */
        std::int32_t getLength() const noexcept { return length; }
        /** The current delay in whole samples. */
        std::int32_t getDelaySamples() const noexcept
        {
            return ring.writeIndex >= read ? ring.writeIndex - read : ring.writeIndex + length - read;
        }
        float getDelayMs() const noexcept { return delayMs; }

    private:
        void updateReadPosition() noexcept;
        // The ring's runs split where it wraps: at most two per block.
        template <class Copy>
        std::int32_t forRuns(std::int32_t from, int n, Copy&& copy) const noexcept
        {
            std::int32_t at = from;
            for (int done = 0; done < n;)
            {
                const int run = std::min(n - done, length - at);
                copy(done, at, run);
                done += run;
                at += run;
                if (at == length)
                    at = 0;
            }
            return at;
        }

        float sampleRate = 44100.0f;
        float maximumMs = 0.0f;
        float delayMs = 0.0f;
        // Its samples and write index; the read index follows the delay.
        DelayRing<float> ring;
        std::int32_t length = 1;
        std::int32_t read = 0;
    };

    // The three-band decay of one tank line per pass: two first-order shelves in one section.
    class DecayFilter
    {
    public:
        /** The rate: crossovers kept below Nyquist, state cleared, the section redesigned exactly. */
        void setSampleRate(float rate) noexcept;
        /**
         * Attenuations per pass in dB of the bands below lowHz, between and above highHz
         * (the section designed with the fast tangent, as at every parameter change).
         */
        void setAttenuations(float lowDb, float midDb, float highDb, float lowHz, float highHz) noexcept;
        /** One sample through the section (transposed direct form II, as the biquad runs). */
        float process(float x) noexcept
        {
            const float y = filter.getB0() * x + state1;
            state1 = filter.getB1() * x - filter.getA1() * y + state2;
            state2 = filter.getB2() * x - filter.getA2() * y;
            return y;
        }
        void clear() noexcept
        {
            filter.clear();
            state1 = state2 = 0.0f;
        }

        // The section's two states, for the tank's block form that runs eight sections side by side.
        float getState1() const noexcept { return state1; }
        float getState2() const noexcept { return state2; }
        void setStates(float s1, float s2) noexcept
        {
            state1 = s1;
            state2 = s2;
        }

        const Tamber::Dsp::BiquadFilter<float, float>& getFilter() const noexcept { return filter; }

    private:
        void design(float lowK, float highK) noexcept;

        Tamber::Dsp::BiquadFilter<float, float> filter; // the design; the states are below
        float state1 = 0.0f, state2 = 0.0f;
        float sampleRate = 44100.0f;
        float inverseSampleRate = 1.0f / 44100.0f;
        float lowDb = 0.0f, midDb = 0.0f, highDb = 0.0f;
        float lowCrossover = 250.0f, highCrossover = 8000.0f;
    };

    // The feedback delay network.
    class Tank
    {
    public:
        /** Eight lines of up to 240 ms at a rate (UI thread). */
        void prepare(float rate);
        /** New line lengths in ms, then the decay. */
        void setLengths(const std::array<float, numLines>& milliseconds) noexcept;
        void setDecayTime(float seconds) noexcept;
        void setHighRatio(float ratio) noexcept;
        void setHighCrossover(float hz) noexcept;
        /** Filters, input gain: the decay of every line for its length and the decay time. */
        void updateDecay() noexcept;
        /** One sample: the diffuser's outputs in, the decay filters' outputs into tankOut. */
        void process(const float* in, float* tankOut) noexcept;
        /**
         * n samples of process at once, each sample's eight values side by side (in[8 i + line]):
         * n may be at most the shortest line's delay, so that the block reads only what
         * earlier blocks wrote.
         */
        void processBlock(const float* in, float* tankOut, int n) noexcept;
        /** The shortest delay of the eight lines, in samples. */
        std::int32_t shortestDelay() const noexcept;
        void clear() noexcept;

        const std::array<float, numLines>& getLengths() const noexcept { return lengths; }
        const DecayFilter& getDecayFilter(int line) const noexcept { return filters[static_cast<std::size_t>(line)]; }
        float getInputGain() const noexcept { return inputGain; }
        float getDecayTime() const noexcept { return decayTime; }
        float getHighRatio() const noexcept { return highRatio; }
        const DelayLine& getLine(int line) const noexcept { return lines[static_cast<std::size_t>(line)]; }

    private:
        std::array<DelayLine, numLines> lines;
        std::array<DecayFilter, numLines> filters;
        std::array<float, numLines> lengths{};
        std::array<float, numLines> outputs{};
        float inputGain = 1.0f;
        float decayTime = 1.0f;
        float lowRatio = 1.0f, midRatio = 1.0f, highRatio = 1.0f;
        float lowCrossover = 250.0f, highCrossover = 8000.0f;
    };

    // The whole reverb of one voice.
    class ReverbCore
    {
    public:
        /** Every line allocated for the rate, the default sizes, cuts and decay (UI thread). */
        explicit ReverbCore(float rate);

        /** A new rate: every line reallocated and silent, every filter redesigned (processing held). */
        void setSampleRate(float rate);
        /** Silence everywhere; every setting stays. */
        void clear() noexcept;
        /** One stereo sample in place: the reverb of l + r mixed with l and r by the dry and wet gains. */
        void process(float& left, float& right) noexcept;
        /** A block of stereo samples in place, as process on each sample in turn. */
        void process(float* left, float* right, int frames) noexcept;

        void setPreDelay(float value) noexcept;
        void setDensity(float value) noexcept;
        void setSize(float value) noexcept;
        void setDecayTime(float value) noexcept { tank.setDecayTime(9.9f * value + 0.1f); }
        void setDamping(float value) noexcept { tank.setHighRatio(1.0f / (4.0f * value + 1.0f)); }
        void setLowCut(float value) noexcept;
        void setHighCut(float value) noexcept;
        void setMix(float dry, float wet) noexcept
        {
            dryGain = dry;
            wetGain = wet;
        }

        const Tank& getTank() const noexcept { return tank; }
        const DelayLine& getDiffuserLine(int line) const noexcept { return diffuser[static_cast<std::size_t>(line)]; }
        const DelayLine& getTapLine(int line) const noexcept { return taps[static_cast<std::size_t>(line)]; }
        const DelayLine& getPreDelayLine() const noexcept { return preDelay; }
        const Tamber::Dsp::BiquadFilter<float, float>& getLowCut() const noexcept { return lowCut; }
        const Tamber::Dsp::BiquadFilter<float, float>& getHighCut() const noexcept { return highCut; }
        float getSampleRate() const noexcept { return sampleRate; }

    private:
        void setCut(Tamber::Dsp::BiquadFilter<float, float>& filter, int type, float hz) noexcept;
        // Up to blockLength samples through every stage a stage at a time.
        void processBlock(float* left, float* right, int n) noexcept;

        std::array<DelayLine, numLines> taps;
        std::array<DelayLine, numLines> diffuser;
        Tank tank;
        float sampleRate;
        DelayLine preDelay;
        Tamber::Dsp::BiquadFilter<float, float> highCut;
        Tamber::Dsp::BiquadFilter<float, float> lowCut;
        float dryGain = 0.5f;
        float wetGain = 0.5f;
    };

    // One reverb voice.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(NomadReverbEffect* module) : ZntPlugin::ZntVoice(module), core(module->getSampleRate()) {}

        int getNumChannels() override { return 2; }
        /** The reverb mixed into the block by "Dry/Wet", in place. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        void setParameter(int index, float value, float previous) override;
        /** The core at the module's new rate, then every parameter (processing held). */
        void applyAllParameters() override;
        /** Silence; the lines keep their delays. */
        void reset() override;
        void clearState() override { reset(); }

        const ReverbCore& getCore() const noexcept { return core; }

    private:
        ReverbCore core;
    };

    NomadReverbEffect(InstrumentContext* instrument, const std::string& name);
    ~NomadReverbEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int) override { return false; }
    std::string getParameterDisplay(int index, float value) override;
    bool clearOnTransportStart() override { return reverbSettings().clearOnTransportStart; }
    bool clearOnTransportStop() override { return reverbSettings().clearOnTransportStop; }

    /** The frequency of "LowCut" and of "HiCut" for a value, from the process-wide tuning scale. */
    static float lowCutFrequency(float value) noexcept;
    static float highCutFrequency(float value) noexcept;

    const NomadReverbEffectSettings& reverbSettings() const noexcept
    {
        return static_cast<const NomadReverbEffectSettings&>(*getSettings());
    }
};

} // namespace Znt
