#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    Twelve pitch-class energies (C first) folded from a magnitude spectrum, and the major
    or minor triad that fits them best: six templates (each chord with its root, third or
    fifth as the strongest class) scored against the classes from the strongest one up.
    A plain value type, allocation-free; runs on its owner's thread.
*/
class Chromagram
{
public:
    static constexpr int numClasses = 12;

    /** count pitch classes, 1..12 (the chord display uses 12). */
    explicit Chromagram(std::int32_t count = numClasses) noexcept;
    virtual ~Chromagram() = default;

    /** The pitch class of a frequency in Hz (A4 = 440 Hz, C = 0); -1 below about 7.5 Hz,
        where the mapping has no class. */
    static int pitchClass(double hertz) noexcept;

    /** Zeroes the classes. */
    void clear() noexcept;

    /** Clears, then adds magnitudes[first .. last] to the classes of their bins. */
    void accumulateMagnitudes(const float* magnitudes, int first, int last, double binWidth) noexcept;

    /** Clears, then adds the product of each bin with the bins an octave and two octaves
        down (i / 2, i / 4), which favours the fundamentals of harmonic sounds. */
    void accumulateHarmonicProduct(const float* magnitudes, int first, int last, double binWidth) noexcept;

    /** Scales the classes so that the largest is 1 (when above 0); answers that largest. */
    float normalise() noexcept;

    /** Keeps only the classes greater than both their neighbours (round the octave). */
    void keepPeaks() noexcept;

    /** The root class of the best-fitting triad; minor (when given) tells its kind.
        Without minor the root is answered counted from A: (root + 3) mod 12. */
    int detectChord(bool* minor = nullptr) const noexcept;

    /** The number of triad templates detectChord scores. */
    static constexpr int numTemplates = 6;

    /** How well template t (0..5: major with root, third or fifth strongest, then the
        same for minor) fits, counted from the strongest class. */
    float templateScore(int t) const noexcept;

    float value(int index) const noexcept { return values[index]; }
    void setValue(int index, float v) noexcept { values[index] = v; }
    std::int32_t getCount() const noexcept { return count; }

    /** The chord names by root class. */
    static const char* const chordNames[numClasses];

private:
    int strongestClass() const noexcept;

    std::int32_t count;
    float values[numClasses] = {};
};

} // namespace Fenn::Q7M
