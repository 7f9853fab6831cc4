#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/kxStreamInfo.h"

namespace Fenn::Q7M {

/**
    The mono line of the diffusing echoes (diffuser delay, diffusor delay MKII), worked
    as a chain of four allpass stages so that every repeat is more smeared than the last,
    and read by two taps placed symmetrically around the delay time (further apart as
    the diffusion rises). A change of the taps or of the diffusion is not crossfaded: the
    owner fades its output to dry, the line is emptied and the echo fades back in at the
    new setting (the restart fade kept here).

    Positions are whole samples and fixed for a block; a read at offset n returns the
    sample written n samples earlier (0: the full line length). prepare allocates; the
    rest runs on the audio thread or between its blocks.
*/
class DiffusingLine
{
public:
    /** length samples (plus spare ones never read), reallocated only when that changes,
        cleared; the write index at 0. Allocates. */
    void prepare(std::int32_t length, std::int32_t spare);

    std::int32_t length() const noexcept { return lineLength; }

    /**
        New target taps for a delay time T (samples) at the target diffusion amount: T is
        halved while one and a half times it does not fit the line; the spread
        s = trunc(rate x 0.04 x amount) puts tap A at trunc(T) + s and tap B at trunc(T) - s
        (trunc(T) when that is negative). A change of either tap asks for a restart.
    */
    void setTime(float time, float sampleRate) noexcept;

    /** The diffusion amount the next restart takes up (Diffusion squared). */
    void setAmount(float amount) noexcept { targetAmount = amount; }
    float amountTarget() const noexcept { return targetAmount; }

    /** Asks for a restart (a fade out, an empty line, a fade back in). */
    void requestRestart() noexcept { ++changeCounter; }

    /** Taps and amount take their targets at once; no restart pending or running. */
    void settle() noexcept;

    /** Fixes the block's diffusion points and read positions from the taps and amount in use. */
    void beginBlock() noexcept;

    /** Starts a restart when one is asked for and none runs (per sample, first). */
    void checkRestart() noexcept
    {
        if (!fadingOut && !returning && changeCounter != takenCounter)
        {
            fadingOut = true;
            fade = 0.0f;
        }
    }

    /** Whether the output is fading to dry or back. */
    bool restarting() const noexcept { return fadingOut || returning; }
    /** 0 with the echo fully in, 1 at the dry point of a restart. */
    float restartFade() const noexcept { return fade; }

    float readA() const noexcept { return line[static_cast<std::size_t>(readIndexA)]; }
    float readB() const noexcept { return line[static_cast<std::size_t>(readIndexB)]; }

    /** Writes y through the four allpass stages (coefficient 0.5) at the write point. */
    void write(float y) noexcept
    {
        float* l = line.get();
        const float a = l[points[1]] - 0.5f * y;
        l[points[0]] = y + 0.5f * a;
        const float b = l[points[2]] - 0.5f * a;
        l[points[1]] = a + 0.5f * b;
        const float c = l[points[3]] - 0.5f * b;
        l[points[2]] = b + 0.5f * c;
        const float d = l[points[4]] - 0.5f * c;
        l[points[3]] = c + 0.5f * d;
        l[points[4]] = d;
    }

    /** The damping coefficient of High Damp v: a one-pole from about 796 Hz at 0 to 14.6 kHz
        at 97 %, open (1) from 98 %. */
    static float dampingFor(float v, float sampleRate) noexcept;

    /** The echo settings the diffusing delays share, from their Mix, Fdbk and HiDamp
        parameters (named alike in each effect's enum). */
    struct EchoSettings
    {
        float mix = 0.0f;
        float feedback = 0.0f; ///< up to 0.995 a repeat
        float damping = 1.0f;

        /** Takes the value v of Mix, Fdbk or HiDamp; another index changes nothing. */
        template <class Effect>
        void set(std::int64_t index, float v, float sampleRate) noexcept
        {
            switch (index)
            {
            case Effect::Mix:
                mix = v;
                break;
            case Effect::Fdbk:
                feedback = 0.995f * v;
                break;
            case Effect::HiDamp:
                damping = dampingFor(v, sampleRate);
                break;
            default:
                break;
            }
        }
    };

    /** The samples per beat after a tempo change: the stream's, or the previous ones when
        the stream has no tempo (0 BPM would make the time endless). */
    static float beatLength(const kxStreamInfo* stream, float previous) noexcept;

    /**
        One sample into the line: x through the damping low-pass (coefficient k; its state
        is kept), faded out with the echo while a restart runs, written through the allpass
        stages; then every position moves on and the restart fade takes its step.
    */
    void feed(float x, float k, float restartStep) noexcept
    {
        damped += (x - damped) * k;
        write(restarting() ? damped * (1.0f - fade) : damped);
        advance();
        stepRestart(restartStep);
    }

    /** The damping's state cleared. */
    void clearDamping() noexcept { damped = 0.0f; }

    /** Every position one sample on (counting down). */
    void advance() noexcept
    {
        for (std::int32_t& p : points)
            p = p == 0 ? lineLength - 1 : p - 1;
        readIndexA = readIndexA == 0 ? lineLength - 1 : readIndexA - 1;
        readIndexB = readIndexB == 0 ? lineLength - 1 : readIndexB - 1;
    }

    /** One sample of the restart fade: at the dry point the line is emptied and the new
        taps and amount are taken (heard from the next block); then back in. */
    void stepRestart(float step) noexcept;

    /** The write index moves to where this block's writing ended. */
    void endBlock() noexcept { writeIndex = points[0]; }

    std::int32_t tapA() const noexcept { return appliedA; }
    std::int32_t tapB() const noexcept { return appliedB; }
    std::int32_t targetTapA() const noexcept { return targetA; }
    std::int32_t targetTapB() const noexcept { return targetB; }

private:
    std::int32_t wrapped(std::int64_t index) const noexcept
    {
        return static_cast<std::int32_t>(index >= lineLength ? index - lineLength : index);
    }

    std::unique_ptr<float[]> line;
    std::int32_t capacity = 0;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0;
    std::int32_t points[5] = {};  ///< P0 (the write point) .. P4
    std::int32_t readIndexA = 0;
    std::int32_t readIndexB = 0;

    std::int32_t targetA = 0;
    std::int32_t targetB = 0;
    std::int32_t appliedA = 0;
    std::int32_t appliedB = 0;
    float targetAmount = 0.0f;
    float appliedAmount = 0.0f;
    std::uint32_t changeCounter = 0;
    std::uint32_t takenCounter = 0;

    float damped = 0.0f;
    float fade = 0.0f;
    bool fadingOut = false;
    bool returning = false;
};

} // namespace Fenn::Q7M
