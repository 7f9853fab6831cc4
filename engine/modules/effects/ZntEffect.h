#pragma once

#include "dspblocks/smoothing/OnePoleGlide.h"
#include "engine/modules/base/ZntPlugin.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// The kind base of every audio effect module: the engine's own effects and
// filters, the bridged library effects, parallel chains and FX buses. Effects are
// stereo, add "Dry/Wet" (3) and a placeholder (4) to the common parameters, so an
// effect's own parameters begin at 5, and may ask for a bypass ramp that fades
// them out instead of cutting them off.
//
// The ramp lives in the effect and is shared by all its voices. It is started on
// whatever thread switches the bypass (the UI thread, or the audio thread when a
// voice ends a finished ramp) and advanced by the voices on the audio thread; its
// fields are atomics, and the step count is published last so that a voice that
// sees a new ramp sees its target and step too.
class ZntEffect : public ZntPlugin
{
public:
    // The parameters every effect adds to the common ones.
    enum EffectParameter
    {
        DryWet = 3, // share of the processed signal: 0 dry only, 1 wet only
        Unused = 4, // placeholder that keeps an effect's own parameters at 5
        NumEffectParameters = 5
    };

    template <class V>
    class VoiceWithDryWetDezipper;
    class EffectVoiceWithLatency;

    /** An effect of instrument under the uid name; the ramp is 0.2 s at the instrument's rate. */
    ZntEffect(InstrumentContext* instrument, const std::string& name);
    ~ZntEffect() override;

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return NumEffectParameters; }
    /** Names of 0 to 4; derived effects answer their own indices. */
    std::string getParameterName(int index) override;
    /** Defaults of 0 to 4 ("Dry/Wet" fully wet). */
    float getParameterDefaultValue(int index) override;
    /** Common displays for 0 to 2, the generic percent display above. */
    std::string getParameterDisplay(int index, float value) override;
    /** Effects process in place: the voices add to what the outputs hold, nothing is cleared. */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Switches bypass, through the ramp when the effect uses one. */
    void setBypassed(bool state) override;
    /** Raises the hub's effect-changed event, so modulators linked to this effect reconnect. */
    void notifyChanged() override;
    /** Sets the level and rebuilds the voices, without the base's checks. */
    void changeProcessingLevel(std::uint8_t level) override;

    /** True for effects whose voices play the bypass ramp (chains and buses). */
    virtual bool usesBypassRamp() { return false; }

    // The bypass ramp, as the voices of ramping effects play it ------------------------------

    /** Advances the ramp by one sample (when it runs) and answers the ramp gain. Audio thread. */
    float advanceBypassRamp() noexcept
    {
        int left = rampStepsLeft.load(std::memory_order_acquire);
        if (left <= 0)
            return rampGain.load(std::memory_order_relaxed);
        --left;
        rampStepsLeft.store(left, std::memory_order_relaxed);
        const float gain = rampTarget.load(std::memory_order_relaxed) -
                           static_cast<float>(left) * rampStep.load(std::memory_order_relaxed);
        rampGain.store(gain, std::memory_order_relaxed);
        return gain;
    }

    /** Ends a running ramp at once at its target. */
    void finishBypassRamp() noexcept;

    /** After a block: a ramp that has faded the effect out now bypasses it. */
    void completeBypassRamp();

    bool isBypassRampRunning() const noexcept { return rampStepsLeft.load(std::memory_order_acquire) > 0; }
    float getBypassRampGain() const noexcept { return rampGain.load(std::memory_order_relaxed); }
    float getBypassRampTarget() const noexcept { return rampTarget.load(std::memory_order_relaxed); }
    std::int32_t getBypassRampStepsLeft() const noexcept { return rampStepsLeft.load(std::memory_order_acquire); }
    std::int32_t getBypassRampLength() const noexcept { return rampLength; }

private:
    std::atomic<float> rampTarget{1.0f};
    std::atomic<float> rampStep{0.0f};
    std::atomic<float> rampGain{1.0f};
    std::atomic<std::int32_t> rampStepsLeft{0};
    std::int32_t rampLength;
    float rampLengthReciprocal;
};

// A voice base that smooths the "Dry/Wet" mix with a one-pole filter, so that mix
// changes do not click. The coefficient comes from a dezipper time that derived
// voices read from their effect's settings.
template <class V>
class ZntEffect::VoiceWithDryWetDezipper : public V
{
public:
    using V::V;

    /** Index 3 sets the mix target; other indices are the derived voice's. */
    void setParameter(int index, float value, float previous) override
    {
        V::setParameter(index, value, previous);
        if (index != DryWet)
            return;
        mixTarget = value;
        // The glide's threshold, with a NaN distance taken to the floor as well.
        settleThreshold = std::fmax(Tamber::Dsp::OnePoleGlide::thresholdFor(value, mix), 1e-6f);
        settled = value == mix;
    }

    /** The base start, then the mix jumps to its target. */
    void start() override
    {
        V::start();
        mix = mixTarget;
        settled = true;
    }

    /** The mix jumps to the voice's "Dry/Wet" value. */
    void reset() override
    {
        mix = mixTarget = this->getWorkingValue(DryWet);
        settled = true;
    }

    /** Clearing the voice's state includes the mix. */
    void clearState() override { reset(); }

    /** The smoothing coefficient for a dezipper time in ms: 0 (a jump) when the time is 0. */
    static float dezipperCoefficient(float milliseconds, float sampleRate) noexcept
    {
        return milliseconds == 0.0f ? 0.0f
                                    : Tamber::Dsp::OnePoleGlide::coefficientOver(milliseconds * 0.001f * sampleRate);
    }

    /** One smoothing step of the mix (per sample while not settled). */
    float nextMix() noexcept
    {
        mix = Tamber::Dsp::OnePoleGlide::approach(mix, mixTarget, mixCoefficient);
        return mix;
    }

    /** After a smoothed block: close enough to the target settles the mix there. */
    void settleMix() noexcept
    {
        if (Tamber::Dsp::OnePoleGlide::arrived(settleThreshold, mix, mixTarget))
        {
            settled = true;
            mix = mixTarget;
        }
        else
        {
            mix = Tamber::Dsp::OnePoleGlide::flushed(mix);
        }
    }

    float getMix() const noexcept { return mix; }
    float getMixTarget() const noexcept { return mixTarget; }
    float getMixCoefficient() const noexcept { return mixCoefficient; }
    bool isMixSettled() const noexcept { return settled; }

protected:
    float mixCoefficient = 0.0f;
    float mix = 0.0f;
    float mixTarget = 0.0f;
    float settleThreshold = 1e-6f;
    bool settled = true;
};

// A voice base for block algorithms (analysis, spectral work) that need whole
// blocks of a fixed power-of-two length: input is gathered into rings, each full
// block is processed at once, and the output carries the result of the block that
// ended exactly one block length earlier. The dry part of the mix is not delayed.
class ZntEffect::EffectVoiceWithLatency : public ZntPlugin::ZntVoice
{
public:
    using ZntPlugin::ZntVoice::ZntVoice;

    /** Block length = the largest power of two not above samples (at least 1); rings cleared. UI thread. */
    void setLatency(unsigned samples);

    /** Current block length; 0 before setLatency. */
    unsigned getBlockLength() const noexcept { return static_cast<unsigned>(inputLeft.size()); }

    /** Feeds the rings, mixes the delayed result and processes every completed block. */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;

    /** Zeroes the rings and starts a new block. */
    void reset() override;
    void clearState() override { reset(); }

    /** Reads length samples from the input rings and writes length samples into the output rings. */
    virtual bool processBlock(float** inputRings, float** outputRings, unsigned length) noexcept = 0;

    /** Writes count samples: dry + (delayed wet − dry) × the voice's "Dry/Wet" (not smoothed). */
    virtual void mixLatencyOutput(float** inputs, float** outputs, int offset, int count);

protected:
    std::int32_t position = 0;
    std::vector<float> inputLeft, inputRight, outputLeft, outputRight;
    unsigned mask = 0;
};

} // namespace Znt
