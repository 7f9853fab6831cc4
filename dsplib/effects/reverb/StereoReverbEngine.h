#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/delay/AllpassDiffuser6.h"

namespace Fenn::Q7M {

/**
    A compact stereo late reverb for effects that carry a reverb stage of their own (the
    synth multi-effect chains). Four six-stage allpass chains form the loops of a feedback
    delay network: each chain's output passes a low and a high first-order shelf that set
    the decay of the bass and the treble against the mids, is scaled to the decay time
    over the chain's length, and returns to all four chain inputs through an orthogonal
    (Hadamard) mix, so that the echoes thicken without the loop ever gaining energy.
    Chains 1 and 3 hear the left input, 2 and 4 the right.

    Settings, all normalised 0..1:
    - density: the allpass gains (0.3 .. 0.7), how quickly the echoes blur into a wash;
    - size: the stage delays, from a fifth of the largest room up to it (loops of 69 .. 87 ms);
    - ambience: how much of each chain's less diffused third stage joins the output;
    - decay time: 0.1 s · 150^x, from 0.1 s to 15 s (time to fall by 60 dB);
    - low and high decay: the decay time below the low and above the high crossover, as a
      multiple 2x of the decay time (0.5 keeps it);
    - low crossover 50 Hz · 10^x, high crossover 1 kHz · 20^x.

    Only setSampleRate allocates (the chains' lines, sized for the largest room); the
    setters recompute coefficients; processSwapped runs on the audio thread.
*/
class StereoReverbEngine
{
public:
    static constexpr int numChains = 4;

    StereoReverbEngine();

    /** Sizes the chains for the rate (reallocating only when their length changes),
        recomputes the coefficients and clears. A rate that is not positive leaves the
        engine without lines: it then passes nothing but the dry input through. */
    void setSampleRate(float sampleRate);

    void setDensity(float x) noexcept;
    void setSize(float x) noexcept;
    void setAmbience(float x) noexcept;
    void setLowDecay(float x) noexcept;
    void setDecayTime(float x) noexcept;
    void setHighDecay(float x) noexcept;
    void setLowCrossover(float x) noexcept;
    void setHighCrossover(float x) noexcept;

    /** n samples of a stereo pair replaced by the reverb, in place. The left output takes
        chains 1 and 4 and the right chains 2 and 3 (the third and fourth exchanged), so
        each side carries the echoes of both inputs. */
    void processSwapped(float* left, float* right, std::int32_t numSamples) noexcept;

    /** Silences the tail: chain lines and filter states to zero. */
    void clear() noexcept;

    /** The feedback gain of chain k at mid frequencies (for tests). */
    float loopGain(int k) const noexcept { return midGain[static_cast<std::size_t>(k)]; }
    const AllpassDiffuser6& chain(int k) const noexcept { return chains[static_cast<std::size_t>(k)]; }

private:
    void recompute() noexcept;

    std::array<AllpassDiffuser6, numChains> chains;

    float sampleRate = 0.0f;
    float density = 0.5f;
    float size = 0.5f;
    float ambience = 0.0f;
    float lowDecay = 0.5f;
    float decayTime = 0.5f;
    float highDecay = 0.5f;
    float lowCrossover = 0.5f;
    float highCrossover = 0.5f;

    std::array<float, numChains> midGain{};
    std::array<float, numChains> lowRatio{};  ///< gain below the low crossover against the mids
    std::array<float, numChains> highRatio{}; ///< gain above the high crossover against the mids
    float lowCoefficient = 0.0f;
    float highCoefficient = 0.0f;

    std::array<float, numChains> lowState{};
    std::array<float, numChains> highState{};
    std::array<float, numChains> returned{}; ///< each chain's damped output, heard by all next sample
};

} // namespace Fenn::Q7M
