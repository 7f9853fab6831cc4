#pragma once

#include <cstdint>
#include <vector>

#include "dsplib/effects/reverb/ReverbFlush.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The late tail of the library's room and modulated reverbs: eight delay lines in a
    feedback delay network. Each line's output passes a low and a high first-order shelf,
    which set the decay below and above two crossovers against the mid decay, is scaled
    to the decay time over the line's length, and returns to all eight lines through an
    orthogonal matrix (a butterfly between the two halves, then a four-point Householder
    reflection inside each), so that every echo reaches every line with the same weight
    and the loop never gains energy. The lengths glide when the size changes and swing
    with a slow sine of their own per line, which breaks up the metallic ringing of fixed
    lengths.

    The eight lines are two vectors of four lanes, stored interleaved (a frame of all
    eight side by side). How they meet the rate is their owner's choice (RateDesign):
    read between samples by a linear blend, with shelves of plain one-pole steps, or the
    same at every rate.
    prepare allocates (never on the audio thread); the setters compute coefficients
    without allocating; process runs per frame on the audio thread.
*/
class FeedbackDelayNetwork8
{
public:
    static constexpr int numLines = 8;
    using Lanes = VSimd<float, 4>;

    /** Largest gain of one pass through a line at any frequency: the decay's ceiling. */
    static constexpr float loopGainCeiling = 0.9985f;

    /** How the lines' reads and the shelves meet the rate. */
    enum class RateDesign
    {
        /** A linear blend between samples, which dulls the highs on every pass by the
            more the lower the rate, and shelves of plain one-pole steps (the modulated
            reverb's voicing). */
        Plain,
        /** A first-order allpass between samples, which delays without dulling, and
            shelves matched to their analog form (MatchedFirstOrder): the decay at every
            frequency up to 20 kHz is the same at every rate. */
        SameAtEveryRate,
    };

    /** The design the network runs with: its reads from the next block on, its shelves
        from the next setDecay or setLengths (an owner sets it once, before preparing). */
    void setRateDesign(RateDesign design) noexcept { rateDesign = design; }

    /** Sizes the lines for lengths up to maxLineSeconds swung by up to
        maxModulationSeconds at the rate, and clears them. A rate that is not positive
        leaves the network without lines: it then gives silence. */
    void prepare(float sampleRate, float maxLineSeconds, float maxModulationSeconds);
    bool isPrepared() const noexcept { return settings.lineSize > 0; }

    /** The lines' lengths in seconds, each held within the prepared maximum; they glide
        there over some 50 ms, or jump with glide false. */
    void setLengths(const float (&seconds)[numLines], bool glide) noexcept;

    /** The time to fall by 60 dB at mid frequencies, and its multiples below lowHz and
        above highHz; a loop gain over the ceiling is scaled down to it. */
    void setDecay(float seconds, float lowMultiple, float highMultiple, float lowHz, float highHz) noexcept;

    /** The swing of the lengths: its rate in Hz (each line runs at its own multiple of
        it) and its depth in seconds, held within the prepared maximum. */
    void setModulation(float hz, float depthSeconds) noexcept;

    /** Silences the lines and the filters; lengths jump to their targets. */
    void clear() noexcept;

    /** n frames: the left input feeds the even lines, the right the odd ones; the two
        outputs are orthogonal sums of all eight lines. The network's running state is
        held in registers for the stretch. */
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
    {
        if (rateDesign == RateDesign::SameAtEveryRate)
            run<true>(inLeft, inRight, outLeft, outRight, n);
        else
            run<false>(inLeft, inRight, outLeft, outRight, n);
    }

    /** Line k's gain per pass at mid frequencies (for tests). */
    float midGain(int line) const noexcept;
    /** Line k's largest gain per pass at any frequency (for tests). */
    float largestGain(int line) const noexcept;
    /** Line k's current length in samples (for tests). */
    float lengthInSamples(int line) const noexcept;

private:
    /** What changes from frame to frame. */
    struct Running
    {
        Lanes lengthA{8.0f};
        Lanes lengthB{8.0f};
        Lanes cosineA{1.0f};
        Lanes cosineB{1.0f};
        Lanes sineA{0.0f};
        Lanes sineB{0.0f};
        Lanes lowA{0.0f};
        Lanes lowB{0.0f};
        Lanes highA{0.0f};
        Lanes highB{0.0f};
        Lanes passedA{0.0f}; ///< the allpass reads' last outputs
        Lanes passedB{0.0f};
        std::int32_t writeIndex = 0;
        std::int32_t sinceCircle = 0; ///< frames since the sines were last pulled back (allpass reads)
    };

    /** The factors of one half's shelves and decay gain (see damped). */
    struct Shelves
    {
        Lanes ofInput{0.0f};
        Lanes ofLow{0.0f};
        Lanes ofHigh{0.0f};
        Lanes shelvedInput{1.0f};
        Lanes shelvedLow{0.0f};
    };

    /** What the setters fix, read by every frame. */
    struct Settings
    {
        Lanes targetA{8.0f};
        Lanes targetB{8.0f};
        Lanes glideCoefficient{0.0f};
        Lanes depth{0.0f};
        Lanes stepCosA{1.0f};
        Lanes stepSinA{0.0f};
        Lanes stepCosB{1.0f};
        Lanes stepSinB{0.0f};
        Shelves shelvesA;
        Shelves shelvesB;
        Lanes lowCoefficient{0.0f};
        Lanes highCoefficient{0.0f};
        std::int32_t lineSize = 0;
        std::int32_t mask = 0;
    };

    /** n frames with the network's running state in registers. */
    template <bool Allpass>
    void run(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
    {
        Running r = running;
        const Settings c = settings;
        float* lines = storage.data();
        for (int i = 0; i < n; ++i)
        {
            frame<Allpass>(r, c, lines, inLeft[i], inRight[i], outLeft[i], outRight[i]);
            // An allpass read stirs a little where its whole part steps, and the sines' last
            // bits decide the frame it steps on: they are pulled back on the same frames
            // however the host cuts its blocks, so that every block size sounds the same.
            if constexpr (Allpass)
                if (++r.sinceCircle == circleFrames)
                {
                    keepSinesOnTheCircle(r);
                    r.sinceCircle = 0;
                }
        }
        if constexpr (!Allpass)
            keepSinesOnTheCircle(r);
        running = r;
    }

    /** One frame of the network. */
    template <bool Allpass>
    static void frame(Running& r, const Settings& c, float* lines, float inLeft, float inRight, float& outLeft,
                      float& outRight) noexcept
    {
        Lanes readA;
        Lanes readB;
        readLines<Allpass>(r, c, lines, readA, readB);
        const Lanes a = damped(readA, r.lowA, r.highA, c.shelvesA, c);
        const Lanes b = damped(readB, r.lowB, r.highB, c.shelvesB, c);
        // The butterfly between the halves, then each half reflected about its mean.
        const Lanes together = (a + b) * Lanes(0.70710678f);
        const Lanes apart = (a - b) * Lanes(0.70710678f);
        const Lanes feedbackA = together - Lanes(0.5f * sum(together));
        const Lanes feedbackB = apart - Lanes(0.5f * sum(apart));
        const Lanes input(inLeft, inRight, -inLeft, -inRight);
        writeLines(r, c, lines, feedbackA + (input + Lanes(silenceOffset)), feedbackB + (Lanes(silenceOffset) - input));
        // Two rows of an eight-point Hadamard matrix: the two sides hear every line, uncorrelated.
        const Lanes alternate(tapLevel, -tapLevel, tapLevel, -tapLevel);
        const Lanes pairs(tapLevel, tapLevel, -tapLevel, -tapLevel);
        outLeft = sum((readA + readB) * alternate);
        outRight = sum((readA - readB) * pairs);
    }

    /** The lines' delayed samples at their swung lengths; advances the glide and the sines. */
    template <bool Allpass>
    static void readLines(Running& r, const Settings& c, const float* lines, Lanes& a, Lanes& b) noexcept
    {
        r.lengthA += (c.targetA - r.lengthA) * c.glideCoefficient;
        r.lengthB += (c.targetB - r.lengthB) * c.glideCoefficient;
        advanceSines(r, c);
        const Lanes positionA = r.lengthA + c.depth * r.sineA;
        const Lanes positionB = r.lengthB + c.depth * r.sineB;
        // The allpass takes 0.5 .. 1.5 samples of the delay, so its coefficient stays
        // within -0.2 .. 1/3 and what a jump of the whole part stirs dies within a few samples.
        const Lanes wholeOffset(Allpass ? 0.5f : 0.0f);
        alignas(16) std::int32_t whole[numLines];
        truncateToInt(positionA - wholeOffset, whole);
        truncateToInt(positionB - wholeOffset, whole + 4);
        const Lanes fractionA = positionA - truncate(positionA - wholeOffset);
        const Lanes fractionB = positionB - truncate(positionB - wholeOffset);
        // The samples go into registers one by one: a vector load of four scalar stores
        // would wait for the stores to drain.
        const auto at = [&](int k, std::int32_t back) {
            return lines[((r.writeIndex - back) & c.mask) * numLines + k];
        };
        const Lanes nearA(at(0, whole[0]), at(1, whole[1]), at(2, whole[2]), at(3, whole[3]));
        const Lanes farA(at(0, whole[0] + 1), at(1, whole[1] + 1), at(2, whole[2] + 1), at(3, whole[3] + 1));
        const Lanes nearB(at(4, whole[4]), at(5, whole[5]), at(6, whole[6]), at(7, whole[7]));
        const Lanes farB(at(4, whole[4] + 1), at(5, whole[5] + 1), at(6, whole[6] + 1), at(7, whole[7] + 1));
        if constexpr (Allpass)
        {
            const Lanes one(1.0f);
            a = (one - fractionA) / (one + fractionA) * (nearA - r.passedA) + farA;
            b = (one - fractionB) / (one + fractionB) * (nearB - r.passedB) + farB;
            r.passedA = a;
            r.passedB = b;
        }
        else
        {
            a = nearA + (farA - nearA) * fractionA;
            b = nearB + (farB - nearB) * fractionB;
        }
    }

    /**
        One half's shelves and decay gain, g (s + hs (s - high')) with s = x + ls low' and
        the states low' and high' one-pole steps towards x and s: written out over the
        states before the step, the sample passes one multiply and one add, and all the
        rest is worked out from the states beside it.
    */
    static Lanes damped(Lanes x, Lanes& low, Lanes& high, const Shelves& h, const Settings& c) noexcept
    {
        const Lanes out = h.ofInput * x + (h.ofLow * low - h.ofHigh * high);
        const Lanes shelved = h.shelvedInput * x + h.shelvedLow * low;
        low += (x - low) * c.lowCoefficient;
        high += (shelved - high) * c.highCoefficient;
        return out;
    }

    /** The eight lines are interleaved, a frame of all eight side by side: two stores. */
    static void writeLines(Running& r, const Settings& c, float* lines, Lanes a, Lanes b) noexcept
    {
        float* frame = lines + r.writeIndex * numLines;
        a.store(frame);
        b.store(frame + 4);
        r.writeIndex = (r.writeIndex + 1) & c.mask;
    }

    /** The sines turn by their step: a rotation, two multiplies and an add deep. */
    static void advanceSines(Running& r, const Settings& c) noexcept
    {
        const Lanes cA = r.cosineA * c.stepCosA - r.sineA * c.stepSinA;
        const Lanes sA = r.sineA * c.stepCosA + r.cosineA * c.stepSinA;
        const Lanes cB = r.cosineB * c.stepCosB - r.sineB * c.stepSinB;
        const Lanes sB = r.sineB * c.stepCosB + r.cosineB * c.stepSinB;
        r.cosineA = cA;
        r.sineA = sA;
        r.cosineB = cB;
        r.sineB = sB;
    }

    /** The sines' radius pulled back to 1 after a stretch (with allpass reads, every
        circleFrames frames), so rounding never grows it; between, it moves by a few parts
        in ten million. */
    static void keepSinesOnTheCircle(Running& r) noexcept
    {
        const Lanes radiusA = Lanes(1.5f) - Lanes(0.5f) * (r.cosineA * r.cosineA + r.sineA * r.sineA);
        const Lanes radiusB = Lanes(1.5f) - Lanes(0.5f) * (r.cosineB * r.cosineB + r.sineB * r.sineB);
        r.cosineA *= radiusA;
        r.sineA *= radiusA;
        r.cosineB *= radiusB;
        r.sineB *= radiusB;
    }

    void recomputeDecay() noexcept;

    // Each side's taps: the lines' sum over eight, at about -9 dB.
    static constexpr float tapLevel = 0.35f;
    static constexpr std::int32_t circleFrames = 64;

    std::vector<float> storage;
    float sampleRate = 0.0f;
    float longestLength = 0.0f; ///< samples a length may reach, swing included
    float deepestSwing = 0.0f;  ///< samples the swing may reach
    Running running;
    Settings settings;
    float midGains[numLines] = {};     ///< gain per pass at mid frequencies
    float largestGains[numLines] = {}; ///< gain per pass at the louder end of the shelves

    float decaySeconds = 2.0f;
    float lowMultiple = 1.0f;
    float highMultiple = 1.0f;
    float lowHz = 250.0f;
    float highHz = 4000.0f;
    RateDesign rateDesign = RateDesign::Plain;
};

} // namespace Fenn::Q7M
