#pragma once

#include <algorithm>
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

    /** prepare for seconds at a sample rate; no line (length 0) for a rate that gives none. Allocates. */
    void prepareSeconds(float seconds, float sampleRate, std::int32_t spare)
    {
        const float samples = seconds * sampleRate;
        prepare(samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0, spare);
    }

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
    void write(float y) noexcept { writeAt(line.get(), points[0], points[1], points[2], points[3], points[4], y); }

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
            case Effect::Mix: mix = v; break;
            case Effect::Fdbk: feedback = 0.995f * v; break;
            case Effect::HiDamp: damping = dampingFor(v, sampleRate); break;
            default: break;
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

    /**
        One block of a diffusing echo from in to out (the same buffers or apart). Per frame
        frames.frame(a, b, l, r, outL, outR) takes the two taps and the input frame, writes the
        outputs and answers what goes into the line (through the damping, coefficient
        damping); while a restart runs, frames.fadeToDry(fade, l, r, outL, outR) then blends
        the outputs towards the dry frame. Runs beginBlock .. endBlock around the frames.

        A block without a restart asked for or under way takes a form of its own, the same
        arithmetic in the same order, bit for bit, with the positions and the damping in
        registers; runFrames is the frame-by-frame form it is held to.
    */
    template <class Frames>
    void run(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, Frames& frames,
             float damping, float restartStep) noexcept
    {
        if (!restarting() && changeCounter == takenCounter && lineLength > 0)
        {
            beginBlock();
            runSteady(inL, inR, outL, outR, n, frames, damping);
            endBlock();
        }
        else
        {
            runFrames(inL, inR, outL, outR, n, frames, damping, restartStep);
        }
    }

    /** run frame by frame through the restart's steps, whatever the block holds. */
    template <class Frames>
    void runFrames(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, Frames& frames,
                   float damping, float restartStep) noexcept
    {
        beginBlock();
        for (std::int64_t i = 0; i < n; ++i)
        {
            checkRestart();
            const float l = inL[i];
            const float r = inR[i];
            float oL, oR;
            const float x = frames.frame(readA(), readB(), l, r, oL, oR);
            if (restarting())
                frames.fadeToDry(fade, l, r, oL, oR);
            outL[i] = oL;
            outR[i] = oR;
            feed(x, damping, restartStep);
        }
        endBlock();
    }

    std::int32_t tapA() const noexcept { return appliedA; }
    std::int32_t tapB() const noexcept { return appliedB; }
    std::int32_t targetTapA() const noexcept { return targetA; }
    std::int32_t targetTapB() const noexcept { return targetB; }

private:
    [[gnu::always_inline]] static void writeAt(float* l, std::int64_t p0, std::int64_t p1, std::int64_t p2,
                                               std::int64_t p3, std::int64_t p4, float y) noexcept
    {
        const float a = l[p1] - 0.5f * y;
        l[p0] = y + 0.5f * a;
        const float b = l[p2] - 0.5f * a;
        l[p1] = a + 0.5f * b;
        const float c = l[p3] - 0.5f * b;
        l[p2] = b + 0.5f * c;
        const float d = l[p4] - 0.5f * c;
        l[p3] = c + 0.5f * d;
        l[p4] = d;
    }

    template <class Frames>
    void runSteady(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n, Frames& frames,
                   float k) noexcept
    {
        // Locals: every write into the line (or to the outputs) could alias the members,
        // which would then be reloaded and stored again at every frame.
        float* const l = line.get();
        std::int32_t at[7] = {points[0], points[1], points[2], points[3], points[4], readIndexA, readIndexB};
        float y = damped;
        for (std::int64_t i = 0; i < n;)
        {
            // A stretch over which no position passes 0: each counts down by one a frame.
            std::int64_t stretch = n - i;
            for (const std::int32_t p : at)
                stretch = std::min<std::int64_t>(stretch, static_cast<std::int64_t>(p) + 1);
            for (std::int64_t j = 0; j < stretch; ++j, ++i)
            {
                float oL, oR;
                const float x = frames.frame(l[at[5] - j], l[at[6] - j], inL[i], inR[i], oL, oR);
                outL[i] = oL;
                outR[i] = oR;
                y += (x - y) * k;
                writeAt(l, at[0] - j, at[1] - j, at[2] - j, at[3] - j, at[4] - j, y);
            }
            for (std::int32_t& p : at)
            {
                p -= static_cast<std::int32_t>(stretch);
                if (p < 0)
                    p += lineLength;
            }
        }
        std::copy_n(at, 5, points);
        readIndexA = at[5];
        readIndexB = at[6];
        damped = y;
    }

    std::int32_t wrapped(std::int64_t index) const noexcept
    {
        return static_cast<std::int32_t>(index >= lineLength ? index - lineLength : index);
    }

    std::unique_ptr<float[]> line;
    std::int32_t capacity = 0;
    std::int32_t lineLength = 0;
    std::int32_t writeIndex = 0;
    std::int32_t points[5] = {}; ///< P0 (the write point) .. P4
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
