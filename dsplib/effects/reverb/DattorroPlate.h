#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "dsplib/core/kxParameterInfo.h"
#include "dspblocks/delay/DelayLineBuffer.h"

namespace Fenn::Q7M {

/**
    The plate of the two Dattorro reverbs: the figure-of-eight tank of Jon Dattorro's
    "Effect Design, Part 1" (1997). The mono sum of the input passes a pre-delay, a
    one-pole high-pass (the low cut), the one-pole input low-pass (the bandwidth) and
    four allpass diffusers, then enters both halves of the tank. Each half is a
    modulated allpass, a delay, a one-pole damping low-pass, the decay gain, a second
    allpass and a second delay; its end feeds the other half's start through the decay
    gain again. Fourteen taps into the tank's delays and allpasses give the left and the
    right output.

    Every length is the figure's, given at its reference rate of 29761 Hz, scaled to the
    stream's rate; the one-pole filters keep their time constants across rates (a pole
    p at the reference rate is p^(29761 / rate)), so the plate sounds alike at every rate.

    Its thirteen sample buffers (pre-delay, four diffusers, four per tank half) are
    members in signal order; prepare sizes them (allocating only when a length
    changes), the rest runs on the audio thread without allocating.
*/
class DattorroPlate
{
public:
    /** The plate's parameters, shared by both reverbs; the full reverb adds the octaves. */
    enum Parameter : std::int32_t
    {
        Mix = 0,        ///< dry/wet, equal loudness at the middle
        PreDelay,       ///< 0 .. 200 ms before the plate hears the input
        Bandwidth,      ///< input low-pass: 100 % is the figure's bright 0.9995, lower is darker
        InputDiffusion, ///< smear of the input before the tank (the figure's 0.75 / 0.625 at 83 %)
        Decay,          ///< tank gain per pass, 0 .. 0.99: how long the plate rings
        DecayDiffusion, ///< density of the tank's modulated allpasses (the figure's 0.70 at 78 %)
        Damping,        ///< high-frequency loss inside the tank, per pass
        ModRate,        ///< 0.05 .. 5 Hz, speed of the tank's allpass modulation
        ModDepth,       ///< 0 .. 32 reference samples of excursion (the figure's 16 at 50 %)
        Width,          ///< stereo width of the reverb, 0 % mono .. 100 % as tapped
        LowCut,         ///< 20 Hz .. 2 kHz high-pass on what enters the plate
        NumPlateParameters
    };

    /** The entries of parameterTable: the plate's and the full reverb's three octave controls. */
    static constexpr std::int32_t NumParametersWithOctaves = NumPlateParameters + 3;

    /** The rate the figure's lengths are given at. */
    static constexpr float referenceRate = 29761.0f;
    static constexpr float maxPreDelaySeconds = 0.2f;
    static constexpr float maxExcursion = 32.0f; ///< reference samples

    /** The thirteen lines, in the order they are declared and heard. */
    enum Line : std::int32_t
    {
        PreDelayLine = 0,
        Diffuser1,
        Diffuser2,
        Diffuser3,
        Diffuser4,
        LeftModulatedAllpass,
        LeftDelay1,
        LeftAllpass,
        LeftDelay2,
        RightModulatedAllpass,
        RightDelay1,
        RightAllpass,
        RightDelay2,
        NumLines
    };

    /** The descriptor table of the full reverb; the simplified one uses its first
        NumPlateParameters entries. */
    static const kxParameterInfo* parameterTable() noexcept;

    /** A reference length scaled to rate: round(samples × rate / 29761), at least 1. */
    static std::int32_t scaledLength(float referenceSamples, float rate) noexcept;

    /** Sizes the lines for the rate (allocating only when a length changes), recomputes
        the rate-dependent coefficients from the stored values and clears the tank. A
        rate that is not positive leaves the plate without lines: it then passes only
        the dry signal. */
    void prepare(float rate);

    /** Silences the tank, filters and pre-delay; the modulation restarts at phase 0. */
    void clear() noexcept;

    /** Applies a plate parameter's normalised value; indices beyond the plate's are ignored. */
    void setParameter(std::int32_t index, float value) noexcept;

    /**
        One stereo frame in place: the dry frame scaled by the mix, plus the reverb of
        its mono sum. tankFeed is added to the diffused input of both tank halves (the
        full reverb's octaves); wetMono receives the mid of the reverb before mix and
        width, what a feed back into the tank would hear.
    */
    void processFrame(float& left, float& right, float tankFeed, float& wetMono) noexcept;

    /** The most frames processBlock takes at once. */
    static constexpr int maxBlock = 64;

    /**
        Up to maxBlock frames in place as processFrame with no tank feed would give them,
        wetMono[i] each frame's mid. The output taps are read a block at a time.
    */
    void processBlock(float* left, float* right, int n, float* wetMono) noexcept;

    /**
        processFrame in two steps, for a block of up to maxBlock frames whose tank feed
        comes frame by frame: diffuseBlock takes the frames' input through the pre-delay,
        the input filters and the diffusers into x (it reads left and right only), then
        finishFrame on each frame in turn does the rest with the frame's feed.
    */
    void diffuseBlock(const float* left, const float* right, int n, float* x) noexcept;
    void finishFrame(float& left, float& right, float x, float tankFeed, float& wetMono) noexcept;

    /** Whether prepare gave the plate its lines. */
    bool isPrepared() const noexcept { return lines[0].size > 0; }

    /** The delay in samples of a line at the prepared rate (0 before prepare). */
    std::int32_t lineLength(Line line) const noexcept { return lines[static_cast<std::size_t>(line)].delay; }

    /** The tank gain per pass now applied. */
    float decayGain() const noexcept { return decay; }

    /** The damping low-pass's pole at the prepared rate. */
    float dampingPole() const noexcept { return damping; }

private:
    /** A circular line of size samples, read at delays of 0 .. size - 1 after each write. */
    struct CircularLine
    {
        DelayLineBuffer buffer;
        std::int32_t size = 0;
        std::int32_t delay = 0; ///< the nominal delay (the figure's length, scaled)
        std::int32_t write = 0; ///< where the next sample goes

        void prepare(std::int32_t nominal, std::int32_t extra);
        void clear() noexcept;
        void push(float x) noexcept
        {
            float* data = buffer.data();
            data[write] = x;
            if (++write == size)
                write = 0;
        }
        /** The sample pushed d pushes ago (1 = the last one). */
        float tap(std::int32_t d) const noexcept
        {
            std::int32_t index = write - d;
            if (index < 0)
                index += size;
            return buffer.data()[index];
        }
        /** A fractional delay, linearly interpolated, d within 1 .. size - 1. */
        float tapFractional(float d) const noexcept
        {
            const float whole = std::floor(d);
            const auto i = static_cast<std::int32_t>(whole);
            const float f = d - whole;
            const float a = tap(i);
            const float b = tap(i + 1);
            return a + f * (b - a);
        }
    };

    /** The figure's allpass: w = x - g·w[n-N] is stored, y = w[n-N] + g·w. */
    static float allpass(CircularLine& line, float x, float g) noexcept
    {
        const float delayed = line.tap(line.delay);
        const float w = x - g * delayed;
        line.push(w);
        return delayed + g * w;
    }

    static float allpassAt(CircularLine& line, float x, float g, float delay) noexcept
    {
        const float delayed = line.tapFractional(delay);
        const float w = x - g * delayed;
        line.push(w);
        return delayed + g * w;
    }

    /** A tap of the output, the figure's reference offset scaled and held within the line. */
    struct OutputTap
    {
        Line line;
        float referenceOffset;
        float sign;
        std::int32_t offset = 1;
    };

    /** The pre-delay and the input filters of one frame. */
    [[gnu::always_inline]] inline float runInput(float input) noexcept;
    /** The input diffusers' allpass over n samples in place, as allpass on each in turn. */
    static void allpassBlock(CircularLine& line, float* x, int n, float g) noexcept;
    /** Both tank halves for one frame's diffused input. */
    [[gnu::always_inline]] inline void runHalves(float x) noexcept;
    /** runHalves on n frames' diffused inputs in turn; both halves' last lines must delay by n or more. */
    void runHalvesBlock(const float* x, int n) noexcept;
    /** runHalf on n inputs in turn, one of the half's stages at a time. */
    void runHalfBlock(const float* in, Line first, float& dampState, const float* modulation, int n) noexcept;
    /** n frames of one output tap, sign x the tap of each frame added into sums; the
        frames' pushes are all done, the last at the line's write position. */
    void addTap(const OutputTap& t, float* sums, int n) const noexcept;

    /** One tank half from its modulated allpass on (first), given its input; answers its end. */
    [[gnu::always_inline]] inline float runHalf(float x, Line first, float& dampState, float modulation) noexcept;
    void updateRateDependent() noexcept;
    CircularLine& line(Line which) noexcept { return lines[static_cast<std::size_t>(which)]; }

    std::array<CircularLine, NumLines> lines;
    std::array<OutputTap, 7> leftTaps;
    std::array<OutputTap, 7> rightTaps;

    std::array<float, NumPlateParameters> values{};
    float sampleRate = 0.0f;

    float dry = 1.0f;
    float wet = 0.0f;
    float preDelayTarget = 0.0f; ///< samples
    float preDelayNow = 0.0f;    ///< samples, gliding to the target
    float preDelayGlide = 1.0f;  ///< per-sample glide coefficient (30 ms)
    float lowCutCoefficient = 0.0f;
    float lowCutState = 0.0f;
    float bandwidthCoefficient = 1.0f;
    float bandwidthState = 0.0f;
    float inputDiffusion1 = 0.75f;
    float inputDiffusion2 = 0.625f;
    float decay = 0.5f;
    float decayDiffusion1 = 0.7f;
    float decayDiffusion2 = 0.5f;
    float damping = 0.0f;
    float dampLeft = 0.0f;
    float dampRight = 0.0f;
    float excursion = 0.0f; ///< samples at the prepared rate
    float modPhase = 0.0f;  ///< 0 .. 1
    float modIncrement = 0.0f;
    float width = 1.0f;
    float leftEnd = 0.0f; ///< the left half's last output, fed to the right half
    float rightEnd = 0.0f;
};

} // namespace Fenn::Q7M
