#pragma once

#include <cstdint>
#include <vector>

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

    The eight lines are two vectors of four lanes; their reads are linearly interpolated.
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

    /** Sizes the lines for lengths up to maxLineSeconds swung by up to
        maxModulationSeconds at the rate, and clears them. A rate that is not positive
        leaves the network without lines: it then gives silence. */
    void prepare(float sampleRate, float maxLineSeconds, float maxModulationSeconds);
    bool isPrepared() const noexcept { return lineSize > 0; }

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

    /** One frame: the left input feeds the even lines, the right the odd ones; the two
        outputs are orthogonal sums of all eight lines. */
    void process(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        Lanes readA;
        Lanes readB;
        readLines(readA, readB);
        const Lanes a = damped(readA, lowA, highA, 0);
        const Lanes b = damped(readB, lowB, highB, 1);
        // The butterfly between the halves, then each half reflected about its mean.
        const Lanes together = (a + b) * Lanes(0.70710678f);
        const Lanes apart = (a - b) * Lanes(0.70710678f);
        const Lanes feedbackA = together - Lanes(0.5f * sum(together));
        const Lanes feedbackB = apart - Lanes(0.5f * sum(apart));
        const Lanes input(inLeft, inRight, -inLeft, -inRight);
        writeLines(feedbackA + input + Lanes(denormalGuard), feedbackB - input + Lanes(denormalGuard));
        outLeft = sum(readA * tapLeftA + readB * tapLeftB);
        outRight = sum(readA * tapRightA + readB * tapRightB);
    }

    /** Line k's gain per pass at mid frequencies (for tests). */
    float midGain(int line) const noexcept;
    /** Line k's largest gain per pass at any frequency (for tests). */
    float largestGain(int line) const noexcept;
    /** Line k's current length in samples (for tests). */
    float lengthInSamples(int line) const noexcept;

private:
    /** The lines' delayed samples at their swung lengths; advances the glide and the sines. */
    void readLines(Lanes& a, Lanes& b) noexcept
    {
        lengthA += (targetA - lengthA) * glideCoefficient;
        lengthB += (targetB - lengthB) * glideCoefficient;
        advanceSines();
        const Lanes positionA = lengthA + depth * sineA;
        const Lanes positionB = lengthB + depth * sineB;
        alignas(16) std::int32_t whole[numLines];
        truncateToInt(positionA, whole);
        truncateToInt(positionB, whole + 4);
        const Lanes fractionA = positionA - truncate(positionA);
        const Lanes fractionB = positionB - truncate(positionB);
        alignas(16) float near[numLines];
        alignas(16) float far[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            const float* line = storage.data() + k * lineSize;
            near[k] = line[(writeIndex - whole[k]) & mask];
            far[k] = line[(writeIndex - whole[k] - 1) & mask];
        }
        const Lanes nearA = Lanes::load(near);
        const Lanes nearB = Lanes::load(near + 4);
        a = nearA + (Lanes::load(far) - nearA) * fractionA;
        b = nearB + (Lanes::load(far + 4) - nearB) * fractionB;
    }

    /** One half's shelves and decay gain; half 0 holds lines 0..3, half 1 lines 4..7. */
    Lanes damped(Lanes x, Lanes& low, Lanes& high, int half) const noexcept
    {
        low += (x - low) * lowCoefficient;
        const Lanes shelved = x + lowShelf[half] * low;
        high += (shelved - high) * highCoefficient;
        return gain[half] * (shelved + highShelf[half] * (shelved - high));
    }

    void writeLines(Lanes a, Lanes b) noexcept
    {
        alignas(16) float values[numLines];
        a.store(values);
        b.store(values + 4);
        for (int k = 0; k < numLines; ++k)
            storage[static_cast<std::size_t>(k * lineSize + writeIndex)] = values[k];
        writeIndex = (writeIndex + 1) & mask;
    }

    /** The sines turn by their step, their radius pulled back to 1 so rounding never grows it. */
    void advanceSines() noexcept
    {
        const Lanes cA = cosineA * stepCosA - sineA * stepSinA;
        const Lanes sA = sineA * stepCosA + cosineA * stepSinA;
        const Lanes cB = cosineB * stepCosB - sineB * stepSinB;
        const Lanes sB = sineB * stepCosB + cosineB * stepSinB;
        const Lanes radiusA = Lanes(1.5f) - Lanes(0.5f) * (cA * cA + sA * sA);
        const Lanes radiusB = Lanes(1.5f) - Lanes(0.5f) * (cB * cB + sB * sB);
        cosineA = cA * radiusA;
        sineA = sA * radiusA;
        cosineB = cB * radiusB;
        sineB = sB * radiusB;
    }

    void recomputeDecay() noexcept;

    // Keeps the recirculating lines out of subnormal numbers once the input stops.
    static constexpr float denormalGuard = 1e-18f;

    std::vector<float> storage;
    std::int32_t lineSize = 0;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
    float sampleRate = 0.0f;
    float longestLength = 0.0f;  ///< samples a length may reach, swing included
    float deepestSwing = 0.0f;   ///< samples the swing may reach

    Lanes lengthA{8.0f};
    Lanes lengthB{8.0f};
    Lanes targetA{8.0f};
    Lanes targetB{8.0f};
    Lanes glideCoefficient{0.0f};

    Lanes depth{0.0f};
    Lanes cosineA{1.0f};
    Lanes sineA{0.0f};
    Lanes cosineB{1.0f};
    Lanes sineB{0.0f};
    Lanes stepCosA{1.0f};
    Lanes stepSinA{0.0f};
    Lanes stepCosB{1.0f};
    Lanes stepSinB{0.0f};

    Lanes gain[2] = {Lanes(0.0f), Lanes(0.0f)};
    Lanes lowShelf[2] = {Lanes(0.0f), Lanes(0.0f)};  ///< gain below the low crossover against the mids, less 1
    Lanes highShelf[2] = {Lanes(0.0f), Lanes(0.0f)}; ///< gain above the high crossover against the mids, less 1
    Lanes lowCoefficient{0.0f};
    Lanes highCoefficient{0.0f};
    Lanes lowA{0.0f};
    Lanes lowB{0.0f};
    Lanes highA{0.0f};
    Lanes highB{0.0f};

    // Two rows of an eight-point Hadamard matrix: the two sides hear every line, uncorrelated.
    Lanes tapLeftA{0.35f, -0.35f, 0.35f, -0.35f};
    Lanes tapLeftB{0.35f, -0.35f, 0.35f, -0.35f};
    Lanes tapRightA{0.35f, 0.35f, -0.35f, -0.35f};
    Lanes tapRightB{-0.35f, -0.35f, 0.35f, 0.35f};

    float decaySeconds = 2.0f;
    float lowMultiple = 1.0f;
    float highMultiple = 1.0f;
    float lowHz = 250.0f;
    float highHz = 4000.0f;
};

} // namespace Fenn::Q7M
