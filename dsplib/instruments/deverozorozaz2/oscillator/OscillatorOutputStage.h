#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/resampling/OscillatorDecimator.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorNoise.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/SubOscillator.h"

namespace Fenn::Q7M {

/**
    Everything the polysynth oscillator does once its n oversampled samples of an output
    sample exist: the oversampled DC block and the FM export, decimation, the ring
    modulator with the other oscillator, the output-rate DC blockers, the sub-oscillator,
    the noise and the post sine. Coefficients persist while the rate, factor and noise
    colour stay; states are cleared at every note start. Plain value; the voice's audio
    thread owns it.
*/
class OscillatorOutputStage
{
public:
    /** One output sample's side outputs. */
    struct Outputs
    {
        float main = 0.0f; ///< decimated x output gain, DC-blocked
        float ring = 0.0f; ///< ring modulation (0 without a ring source), DC-blocked
        float sub = 0.0f;
        float noise = 0.0f;
        float postSine = 0.0f;
    };

    /** Rate, factor (1, 2, 4) and noise colour: recomputes coefficients only when one moved. */
    void prepare(float sampleRate, std::int32_t factor, std::int32_t noiseColour) noexcept;

    /** Note start: clears every state; the sub shape and the post sine's start phase. */
    void reset(std::int32_t subShape, float initialPhase) noexcept;

    /** The sub low-pass ("SubLP", 50..20000 Hz). */
    void setSubLowpass(float hz) noexcept { sub.setLowpass(hz); }
    /** The ring low-pass ("RingModLP", 100..20000 Hz). */
    void setRingLowpass(float hz) noexcept;

    /**
        One output sample. samples: the n oversampled samples, DC-blocked in place and
        copied to the FM export; ringSource: the other oscillator's n samples, or null
        (then the ring output is 0 and the blocked samples go to the ring export);
        crossing: the sub threshold's crossing index or -1; phase: the main or model
        phase at the sample's end; frequency: Hz, for the post sine.
    */
    void process(float* samples, const float* ringSource, float outputGain, std::int32_t crossing, float phase,
                 float frequency, bool noiseOn, bool postSineOn, Outputs& out) noexcept;

    const float* fmExport() const noexcept { return fmBlock.data(); }
    const float* ringExport() const noexcept { return ringBlock.data(); }
    std::int32_t factor() const noexcept { return n; }
    const OscillatorDecimator& decimator() const noexcept { return mainDecimator; }
    const SubOscillator& subOscillator() const noexcept { return sub; }

private:
    float rate = 0.0f;
    std::int32_t n = 0;
    std::int32_t colour = -1;
    float dcOversampled = 0.0f, dcOutput = 0.0f, ringCoefficient = 1.0f;
    OscillatorDecimator mainDecimator, ringDecimator;
    OscillatorNoise noise;
    SubOscillator sub;
    float oversampledLp = 0.0f, mainLp = 0.0f, ringLp = 0.0f, subLp = 0.0f, noiseLp = 0.0f, ringState = 0.0f;
    float postPhase = 0.0f;
    std::array<float, OscillatorDecimator::maximumFactor> fmBlock{};
    std::array<float, OscillatorDecimator::maximumFactor> ringBlock{};
};

} // namespace Fenn::Q7M
