#pragma once

#include <cstdint>

#include "dsplib/effects/reverb/GrainLayer.h"
#include "dsplib/effects/reverb/NetworkReverbEffect.h"

namespace Fenn::Q7M {

/**
    The library's modulated reverb with a granular layer. The input waits in a
    pre-delay, is cut below and above, smeared by a stereo allpass chain and feeds an
    eight-line feedback delay network whose lines swing like a chorus (speed and
    amount), with its decay and a low and a high damping. The tank's output feeds a
    granular layer (GrainLayer): transposed, windowed grains that fade with the tank
    (Once) or sustain themselves through a bounded return (Infinite). Tank and grains
    are blended, set in width and mixed with the dry input.

    Delays, widths and gains glide; the grains take their length and pitch as each
    starts. Lines and rings are sized in setStreamInfo for the largest settings at the
    rate; process allocates nothing.
*/
class ModReverb : public NetworkReverbEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        PreDelay = 0,     ///< 0 .. 500 ms before the tank hears the input
        PreLowCut,        ///< the tank's input cut below, 20 Hz .. 2 kHz
        PreHighCut,       ///< the tank's input cut above, 1 .. 20 kHz
        Diffusion,        ///< how much the input is smeared before the tank: soft or grainy onsets
        Decay,            ///< mid-frequency decay to -60 dB, 0.3 .. 30 s
        DampingLow,       ///< how much faster the lows die, 0 % (as the mids) .. 100 % (four times)
        DampingHigh,      ///< how much faster the highs die, 0 % .. 100 % (ten times)
        BaseGranularMix,  ///< 0 %: the tank alone, 100 %: the grains alone
        GranularMode,     ///< Once: grains of the tank; Infinite: grains that feed themselves
        GranularFeedback, ///< how much of the grains returns to them in Infinite mode
        ModSpeed,         ///< the lines' swing, 0.05 .. 5 Hz
        ModAmount,        ///< the lines' swing, 0 .. 3 ms: from a still tank to a wide chorus
        StereoWidth,      ///< width of the wet, 0 (mono) .. 100 %
        DryWetMix,        ///< dry/wet balance at constant power
        GrainLength,      ///< 10 .. 500 ms per grain
        GrainPitch,       ///< the grains' transposition, -24 .. +24 semitones
        GrainShape,       ///< the grain window, near rectangular .. sine arch .. narrow bell
        GrainSkew,        ///< the window's peak early (a sharp attack) .. late (a swell)
        NumParameters
    };

    ModReverb(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ModReverb() override;

    const FeedbackDelayNetwork8& tankNetwork() const noexcept { return network; }
    const GrainLayer& grainLayer() const noexcept { return grains; }
    /** The mid decay time in seconds that Decay gives. */
    static float decaySecondsAt(float normalised) noexcept;

private:
    void applyParameter(std::int64_t index, float value) override;
    void prepareStages(float rate) override;
    void clearStages() noexcept override;
    void runStretches(bool gliding, const float* inL, const float* inR, float* outL, float* outR,
                      std::int64_t numSamples) noexcept override;

    /** One stretch (the pre-delay, the tank and the grains each run over it), its glides all moving or all still. */
    template <bool Gliding>
    void runStretch(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;

    void updateDecay() noexcept;
    void updateModulation() noexcept;
    void updateGrains() noexcept;

    GrainLayer grains;

    Glide granularShare;
    Glide preDelay; ///< samples
};

} // namespace Fenn::Q7M
