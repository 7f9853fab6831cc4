#pragma once

#include "dspblocks/resampling/HalfBandDecimator.h"

#include <vector>

namespace Tamber::Dsp {

// Runs an inner process at 2^level times the outer rate (level 0 to 4). Inputs go up
// by linear interpolation, each outer sample reached by a ramp from the one before
// (across blocks, per channel); outputs come down through one half-band decimator
// per octave, which removes what lies above the outer Nyquist frequency. At level 0
// both directions copy.
//
// Threads: prepare allocates and setLevel clears state; they run where the owner
// changes its rate, never while a block is processed (the VST face holds its audio
// mutex). upsample and downsample run on the audio thread: no allocation, no lock.
class Oversampler
{
public:
    /** Four half-band stages: 16 times the outer rate. */
    static constexpr int maxLevel = 4;

    /** State for numInputs upsampled and numOutputs decimated channels, at level 0. */
    void prepare(int numInputs, int numOutputs);

    /**
     * New level (clamped to 0 … maxLevel): the upsamplers start again from silence
     * and, above level 0, the decimators are cleared.
     */
    void setLevel(int newLevel) noexcept;

    /** The upsamplers start again from silence and the decimators are cleared; the level stays. */
    void reset() noexcept;

    /** An upsampler whose last input is no finite number starts its next ramp from silence. */
    void forgetUnplayableInput(int channel) noexcept;

    int getLevel() const noexcept { return level; }
    /** 2^level: inner samples per outer sample. */
    int getFactor() const noexcept { return factor; }
    int getNumInputs() const noexcept { return static_cast<int>(lastInputs.size()); }
    int getNumOutputs() const noexcept { return static_cast<int>(decimators.size()) / maxLevel; }

    /** frames outer samples of in (null: silence) to factor × frames inner samples at out. */
    void upsample(int channel, const float* in, float* out, int frames) noexcept;

    /**
     * factor × frames inner samples of buffer down to frames outer samples at out
     * (null: the start of buffer). buffer is overwritten on the way; out may be buffer.
     */
    void downsample(int channel, float* buffer, float* out, int frames) noexcept;

private:
    HalfBandDecimator& decimator(int channel, int stage) noexcept;

    std::vector<float> lastInputs;
    std::vector<HalfBandDecimator> decimators;
    int level = 0;
    int factor = 1;
    float step = 1.0f;
};

} // namespace Tamber::Dsp
