#pragma once

#include "dspblocks/simd/VSimd.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Znt {

// The matrix reverb's sixteen feedback lines, run four to a vector. Each line computes
// what a TappedDelayLine with the same settings computes (main input and delay, two
// input taps, two output taps, a one-pole and a gain on each, the same mute on a change
// of distance), with one difference: the one-poles carry no +1 -1 flush, because the
// audio thread runs with flush-to-zero and denormals-are-zero and the reverb's input
// carries a tiny alternating offset, so the tail never turns denormal. Without the
// flush the recursion is a multiply and an add long instead of four operations.
//
// The lines keep their rings one after another in one buffer, so each tap reads along
// its own line and a cache line serves it for sixteen frames; they share their write
// point, so one position, offset per lane, finds every lane's sample. Mutes are
// handled per run of frames in which no mute starts or ends: a run with no muted line
// takes the loop without masks, which is every run once the room has settled.
//
// Not thread-safe: its owner calls every operation, setters included, from the thread
// that processes it (or while processing is stopped).
class TappedLineBank
{
public:
    static constexpr std::size_t numLines = 16;
    /** Samples in each line; every position wraps through mask. */
    static constexpr std::uint32_t length = 131072;
    static constexpr std::uint32_t mask = length - 1;

    // One line's settings and mute, as TappedDelayLine keeps them; the bank packs them
    // into lanes when a run begins.
    class Line
    {
    public:
        /** Main delay in whole samples; a change mutes the line for the shorter of the
            old and new delays, plus one sample. */
        void setDelay(float samples) noexcept;
        /** The main delay D. */
        float getDelay() const noexcept { return static_cast<float>(mainDistance); }

        void setInputGain(float gain) noexcept { input.gain = gain; }
        /** Coefficient of the main input's low-pass: 0 passes the input, towards 1 darker. */
        void setInputDamping(float coefficient) noexcept { input.setCoefficient(coefficient); }

        /** Distance of an input tap from the write point; a change mutes the line. */
        void setInputTapDelay1(float samples) noexcept { setDistance(inputTap1.distance, samples); }
        void setInputTapDelay2(float samples) noexcept { setDistance(inputTap2.distance, samples); }
        void setInputTapGain1(float gain) noexcept { inputTap1.gain = gain; }
        void setInputTapGain2(float gain) noexcept { inputTap2.gain = gain; }
        void setInputTapDamping1(float coefficient) noexcept { inputTap1.setCoefficient(coefficient); }
        void setInputTapDamping2(float coefficient) noexcept { inputTap2.setCoefficient(coefficient); }

        /** Distance of an output tap from the write point; a change mutes the line. */
        void setOutputTapDelay1(float samples) noexcept { setDistance(outputTap1.distance, samples); }
        void setOutputTapDelay2(float samples) noexcept { setDistance(outputTap2.distance, samples); }
        void setOutputTapGain1(float gain) noexcept { outputTap1.gain = gain; }
        void setOutputTapGain2(float gain) noexcept { outputTap2.gain = gain; }
        void setOutputTapDamping1(float coefficient) noexcept { outputTap1.setCoefficient(coefficient); }
        void setOutputTapDamping2(float coefficient) noexcept { outputTap2.setCoefficient(coefficient); }

        /** Samples left in the current mute. */
        std::uint32_t getMuteCountdown() const noexcept { return muteCountdown; }

    private:
        friend class TappedLineBank;

        // A distance from the write point with the gain and low-pass of what passes it.
        struct Tap
        {
            std::uint32_t distance;
            float gain = 1.0f;
            float coefficient = 0.0f;
            float weight = 1.0f;

            void setCoefficient(float b) noexcept
            {
                coefficient = b;
                weight = 1.0f - b;
            }
        };

        void setDistance(std::uint32_t& distance, float samples) noexcept;

        // A fresh TappedDelayLine's: main delay and output taps at the far end, input
        // taps at the write point, input gain 0.
        std::uint32_t mainDistance = mask;
        std::uint32_t muteCountdown = 0;
        Tap input{0, 0.0f};
        Tap inputTap1{0};
        Tap inputTap2{0};
        Tap outputTap1{mask};
        Tap outputTap2{mask};
    };

    /** Silent lines with a fresh TappedDelayLine's settings. */
    TappedLineBank();

    Line& line(std::size_t k) noexcept { return lines[k]; }
    const Line& line(std::size_t k) const noexcept { return lines[k]; }

    /**
     * Packs the lines' settings for the frames that follow and answers how many of the
     * next `limit` frames pass before a mute ends (all of them when none runs).
     */
    int beginRun(int limit) noexcept;
    /** True when some line is muted during the run beginRun started. */
    bool runIsMasked() const noexcept { return masked; }
    /**
     * One frame of the run: feedback[k] enters line k's main input, a1 and a2 every
     * line's input taps; the output taps add into o1 and o2 in line order; main[k] is
     * line k's main output. Masked must be runIsMasked(). Settings must not change
     * before endRun.
     */
    template <bool Masked>
    void processFrame(const float* feedback, float a1, float a2, float& o1, float& o2, float* main) noexcept;
    /** Ends the run after `frames` frames: the mutes count them down. */
    void endRun(int frames) noexcept;

    // The block path: in a run without mutes, whole blocks of frames at once, each line's
    // samples read and written along its ring four frames to a vector. It computes what
    // processFrame computes frame by frame, to the bit, wherever the lines' distances let
    // a block's reads stay blind to the block's own writes: no main read reaches a sample
    // that the block writes or adds to, and no input tap adds to what an output tap reads
    // earlier within the block. Elsewhere (and in masked runs) processFrame runs.

    /** Most frames one block takes. */
    static constexpr int maxBlock = 64;
    /**
     * How many of the next `limit` frames (a multiple of four, 0 for none) one block may
     * take now, within the run beginRun started: none cross the end of a ring. Keeps the
     * positions that mainOutputs and processBlock use for them.
     */
    int blockFrames(int limit) noexcept;
    /** rows[k][n]: line k's main output at the n-th of the block's frames, which the block's
        inputs cannot reach; the rows stay valid until processBlock. */
    void mainOutputs(const float** rows) const noexcept;
    /**
     * The block's frames, as processFrame<false> once per frame: feedback[stride k + n]
     * enters line k at frame n, a1[n] and a2[n] the input taps; o1[n] and o2[n] are set to
     * the output taps' sums. Frames is what blockFrames answered, or a multiple of four below it.
     */
    void processBlock(int frames, const float* feedback, std::size_t stride, const float* a1, const float* a2,
                      float* o1, float* o2) noexcept;

    // A glide of the input taps' gains, in the block and frame paths alike: from the gains
    // as they are, each frame takes a one-pole step of every gain towards its target (three
    // operations per four lines and tap), so that a glide costs neither a repacking nor a
    // run cut short. Meanwhile the lines' own input tap gains (their settings) wait unused.

    /** Starts the glide, or gives it new targets from where it is now. */
    void glideInputTapGains(const std::array<float, numLines>& target1, const std::array<float, numLines>& target2,
                            float coefficient) noexcept;
    /** Ends the glide: the lines' input tap gains hold again from the next frame. */
    void endInputTapGlide() noexcept { gliding = false; }
    /** Line k's two input tap gains as its next frame applies them. */
    std::array<float, 2> inputTapGains(std::size_t k) const noexcept;

    /** Back to a fresh bank without allocating: silent lines, filters at rest, no mute, no
        glide, and a fresh TappedDelayLine's settings, which the owner then sets anew. */
    void clear() noexcept;

private:
    using Lanes = VSimd<float, 4>;
    using Ints = VSimd<std::int32_t, 4>;
    static constexpr std::size_t numGroups = numLines / 4;

    // A tap of four lines in lanes: its offsets from the write point (minus its
    // distances), gains and low-pass coefficients, and the low-passes' states.
    struct TapLanes
    {
        Ints offset;
        Lanes gain, coefficient, weight, state;

        void pack(const std::array<Line, numLines>& lines, std::size_t group, Line::Tap Line::*tap) noexcept;
        /** The low-pass of v, its state kept in lanes that mask clears. */
        template <bool Masked>
        Lanes step(Lanes v, Lanes active) noexcept;
        /** Where the tap's four samples lie in the buffer at write point base. */
        void positions(Ints base, Ints lineStarts, std::uint32_t* at) const noexcept
        {
            placeLanes(base, offset, lineStarts, at);
        }
    };

    /** Where four samples at these offsets from write point base lie in the buffer. */
    static void placeLanes(Ints base, Ints offset, Ints lineStarts, std::uint32_t* at) noexcept
    {
        const Ints wrapped = (base + offset) & Ints(static_cast<std::int32_t>(mask));
        (wrapped | lineStarts).storeAligned(at);
    }

    // The input taps' gains of four lines while they glide, with their targets.
    struct InputGlide
    {
        Lanes gain1, gain2, target1, target2;
    };

    struct Group
    {
        Lanes active;    // lanes not muted in the current run
        Ints lineStarts; // where each lane's ring begins in the buffer
        Ints readOffset; // the main output's, as a tap's offset
        TapLanes input, inputTap1, inputTap2, outputTap1, outputTap2;
        InputGlide glide;
    };

    // What a block reads and writes, in the order of blockPositions.
    enum Access
    {
        MainInput,
        InputTap1,
        InputTap2,
        OutputTap1,
        OutputTap2,
        MainOutput,
        numAccesses
    };

    /** The most frames a block may take for the line's distances (a multiple of four, 0 for none). */
    static int blockLimitOf(const Line& line) noexcept;
    std::array<Line, numLines> lines;
    std::array<Group, numGroups> groups;
    std::vector<float> ring;
    // Where each access of each line begins in the buffer for the block blockFrames measured.
    alignas(16) std::array<std::array<std::uint32_t, numLines>, numAccesses> blockPositions{};
    // The lines as beginRun last packed them.
    std::array<Line, numLines> packedLines{};
    bool packedValid = false;
    // Lines whose second input tap adds before the first (it is nearer the write point).
    std::array<bool, numLines> secondTapFirst{};
    std::uint32_t writePoint = mask;
    int blockLimit = 0;
    bool masked = false;
    Lanes glideCoefficient;
    bool gliding = false;
};

} // namespace Znt
