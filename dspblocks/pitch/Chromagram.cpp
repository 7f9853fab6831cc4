/*
 * Folds spectrum bins into pitch classes and matches them against six triad shapes. A caller fills
 * the classes with one of the accumulate methods, may scale them or thin them to local peaks in
 * place, then asks for the chord. Scoring is relative to the strongest class, so six shapes cover
 * the triads on every root.
 */
#include "dspblocks/pitch/Chromagram.h"

#include <algorithm>
#include <cmath>

namespace Fenn::Q7M {

namespace {

struct ChordTemplate
{
    int rootOffset;    ///< semitones from the strongest class down to the root
    float weights[12]; ///< by interval above the strongest class
    bool minor;
};

// Major and minor triads with the root, the third or the fifth as the strongest class.
constexpr ChordTemplate templates[Chromagram::numTemplates] = {
    {0, {1.1f, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}, false}, {4, {1, 0, 0, 1, 0, 0, 0, 0, 1.1f, 0, 0, 0}, false},
    {7, {1, 0, 0, 0, 0, 1.1f, 0, 0, 0, 1, 0, 0}, false}, {0, {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}, true},
    {3, {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, true},     {7, {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0}, true},
};

} // namespace

const char* const Chromagram::chordNames[numClasses] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};

// The count is the divisor of the wrap-arounds below, so it must be at least 1; the upper bound
// keeps loops inside values.
Chromagram::Chromagram(std::int32_t count_) noexcept : count(std::clamp(count_, 1, numClasses)) {}

int Chromagram::pitchClass(double hertz) noexcept
{
    // 12 / ln 2 semitones per natural-log unit; the offset puts C at 0 and rounds to the
    // nearest equal-tempered note.
    const double position = 17.31234 * std::log(hertz) - 35.8763;
    // Zero hertz gives minus infinity and negative hertz NaN; the negated comparison rejects both.
    // For 440 Hz the position is about 69.5, cut to 69, and 69 mod 12 is 9, the class of A.
    if (!(position >= 0.0) || !std::isfinite(position))
        return -1;
    return static_cast<int>(position) % numClasses;
}

void Chromagram::clear() noexcept
{
    std::fill(values, values + count, 0.0f);
}

void Chromagram::accumulateMagnitudes(const float* magnitudes, int first, int last, double binWidth) noexcept
{
    clear();
    double hertz = first * binWidth;
    for (int i = first; i <= last; ++i, hertz += binWidth)
    {
        const int pc = pitchClass(hertz);
        if (pc >= 0)
            values[pc] += magnitudes[i];
    }
}

void Chromagram::accumulateHarmonicProduct(const float* magnitudes, int first, int last, double binWidth) noexcept
{
    clear();
    double hertz = first * binWidth;
    for (int i = first; i <= last; ++i, hertz += binWidth)
    {
        const int pc = pitchClass(hertz);
        // The lower bins are read even when they lie before first, so magnitudes must be valid
        // from first / 4 on.
        if (pc >= 0)
            values[pc] += magnitudes[i] * magnitudes[i / 2] * magnitudes[i / 4];
    }
}

float Chromagram::normalise() noexcept
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, values[i]);
    if (largest > 0.0f)
    {
        const float scale = 1.0f / largest;
        for (float& v : values)
            v *= scale;
    }
    return largest;
}

void Chromagram::keepPeaks() noexcept
{
    float before[numClasses];
    // Comparing against a copy keeps a class already zeroed in this pass from making its neighbour
    // look like a peak. Equal neighbours remove each other.
    std::copy(values, values + numClasses, before);
    for (int i = 0; i < count; ++i)
    {
        const float v = before[i];
        if (!(v > before[(i + 1) % count] && v > before[(i + count - 1) % count]))
            values[i] = 0.0f;
    }
}

int Chromagram::strongestClass() const noexcept
{
    int strongest = 0;
    if (count >= 2)
        for (int i = 1; i < count; ++i)
            if (values[i] > values[strongest])
                strongest = i;
    return strongest;
}

float Chromagram::templateScore(int t) const noexcept
{
    const int strongest = strongestClass();
    float score = 0.0f;
    for (int i = 0; i < count; ++i)
        score += values[(strongest + i) % count] * templates[t].weights[i];
    return score;
}

int Chromagram::detectChord(bool* minor) const noexcept
{
    // Template 0 stands unless another scores strictly higher (and above 0).
    int best = 0;
    // A lone class of 1 scores 1.1 here and at most 1 elsewhere, so it reads as major.
    float bestScore = std::max(templateScore(0), 0.0f);
    for (int t = 1; t < numTemplates; ++t)
    {
        const float score = templateScore(t);
        if (score > bestScore)
        {
            best = t;
            bestScore = score;
        }
    }
    // Adding numClasses keeps the dividend from going negative: D (2) as the fifth of a chord
    // gives 2 - 7 + 12 = 7, which is G.
    const int root = (strongestClass() - templates[best].rootOffset + numClasses) % count;
    if (minor)
    {
        *minor = templates[best].minor;
        return root;
    }
    return (root + 3) % numClasses;
}

} // namespace Fenn::Q7M
