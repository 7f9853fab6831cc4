#pragma once

#include <cstdint>
#include <cstring>

#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dspblocks/delay/DelayLineBuffer.h"

namespace Fenn::Q7M {

/**
    The core of the chorus family: Lines rings of one length that share a write place
    running downward by Stride floats a sample (2 for an interleaved stereo line), each
    followed by Guard copies of its first floats, so that interpolating reads run past
    the end without a wrap test. Its helpers are the tap that slides to a planned delay
    and the dry/wet mix. An effect keeps its own numbers, sweep and interpolation; all
    of this is inline, so the effects' loops compile as they did with their own copies.
*/
template <std::int32_t Guard, std::int32_t Lines = 1, std::int32_t Stride = 1>
class ModulatedDelayLine
{
public:
    /**
        A read place that slides towards a planned delay: each sample its fraction moves
        by increment, which is never positive, so the read never moves ahead of the writes.
    */
    struct SlidingTap
    {
        std::int32_t readIndex = 100;
        float fraction = 0.0f;
        float increment = 0.0f; ///< never positive
        float target = 0.0f;

        void restart(std::int32_t index, float startIncrement) noexcept
        {
            readIndex = index;
            fraction = 0.0f;
            increment = startIncrement;
        }

        /** One sample on; the read place wraps from below 0 to ringLength - 1. */
        void step(std::int32_t ringLength) noexcept
        {
            fraction += increment;
            while (fraction < 0.0f)
            {
                fraction += 1.0f;
                if (--readIndex < 0)
                    readIndex = ringLength - 1;
            }
        }
    };

    /**
        The dry and the wet gain, gliding block by block. Each effect sets its own mix law;
        "wet" is wherever that effect applies it (some scale the line's input instead).
    */
    struct DryWet
    {
        BlockSmoothedValue dry;
        BlockSmoothedValue wet;

        void set(float dryTarget, float wetTarget) noexcept
        {
            dry.target = dryTarget;
            wet.target = wetTarget;
        }

        /** Fixes this block's steps; answers whether either gain still moves. */
        bool startBlock(float smoothingStep) noexcept
        {
            bool moving = dry.startBlock(smoothingStep);
            moving |= wet.startBlock(smoothingStep);
            return moving;
        }

        void advance() noexcept
        {
            dry.advance();
            wet.advance();
        }

        void jump() noexcept
        {
            dry.jump();
            wet.jump();
        }

        /** After a reset: the dry level at once, the wet path fading in from silence. */
        void fadeIn() noexcept
        {
            dry.jump();
            wet.current = 0.0f;
        }

        /** dry × dryIn + wet × wetIn at the present gains. */
        float operator()(float dryIn, float wetIn) const noexcept { return dry.current * dryIn + wet.current * wetIn; }
    };

    /** A time in samples. */
    static float millisecondsToSamples(float ms, float sampleRate) noexcept { return ms * 0.001f * sampleRate; }

    /** The LFO phase step (2 units a cycle) of a rate in Hz, for one tick of samplesPerTick. */
    static float phaseIncrement(float hz, float invSampleRate, std::int32_t samplesPerTick = 1) noexcept
    {
        return 2.0f * static_cast<float>(samplesPerTick) * hz * invSampleRate;
    }

    /** Without a line (a stream without a usable rate) the input passes dry; answers whether it did. */
    bool passesDry(const kxStereoBlock& io) const noexcept
    {
        if (ring > 0)
            return false;
        io.passDry();
        return true;
    }

    /** Sizes every ring to `floats` plus the guard (reallocating only when that changes),
        clears it and puts the write place at 0. Allocates. */
    void prepare(std::int32_t floats)
    {
        for (DelayLineBuffer& line : lines)
            line.prepare(floats, Guard);
        ring = lines[0].length();
        write = 0;
    }

    /** Floats in each ring, before the guard; 0 without a line. */
    std::int32_t length() const noexcept { return ring; }

    float* data(std::int32_t line = 0) noexcept { return lines[line].data(); }

    /** Where the present sample is written. */
    std::int32_t writeIndex() const noexcept { return write; }
    void moveWriteIndex(std::int32_t index) noexcept { write = index; }

    /** The write place one sample on: down by Stride, and from the start round to the end
        with the guard copies renewed. */
    void stepWrite() noexcept { stepWrite(write); }

    /** stepWrite on a caller's copy of the write place, for loops that keep it in a
        register (stores to the output could otherwise alias the member); the caller
        hands it back with moveWriteIndex. */
    void stepWrite(std::int32_t& place) noexcept
    {
        if (place < Stride)
        {
            for (DelayLineBuffer& line : lines)
                std::memcpy(line.data() + ring, line.data(), Guard * sizeof(float));
            place = ring - 1;
        }
        else
        {
            place -= Stride;
        }
    }

private:
    DelayLineBuffer lines[Lines];
    std::int32_t ring = 0;
    std::int32_t write = 0;
};

} // namespace Fenn::Q7M
