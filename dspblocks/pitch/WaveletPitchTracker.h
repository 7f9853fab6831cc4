#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tamber::Dsp {

// Finds the fundamental frequency of a block of audio in the time domain, level by
// level of a Haar wavelet approximation. At each level it marks the crest of every
// lobe of the signal around its mean that reaches three quarters of the level's peak
// on its side (the middle of the part beyond that mark), measures the distances from
// every crest to its next few crests of the same side and takes the most common
// distance, provided most neighbouring crests lie about that far apart. When two
// neighbouring levels agree on that distance (the coarser one half the finer one) the
// period is measured precisely on the finer level; otherwise the signal is halved
// (each pair of samples averaged) and the search goes on one level down. Silence,
// noise and blocks too short for a few periods give no frequency; a fundamental above
// maxFrequency reads an octave or more low.
//
// Every tracker keeps its own scratch, so trackers of different voices or plug-in
// instances run on any threads at once. prepare allocates (off the audio thread);
// track allocates nothing.
class WaveletPitchTracker
{
public:
    /** Levels searched below the signal itself. */
    static constexpr int maxLevels = 6;
    /** Highest fundamental looked for, in Hz: crests of a side closer than its period count once. */
    static constexpr double maxFrequency = 3000.0;

    /** Scratch for blocks of up to samples samples; keeps what it has when that is enough. */
    void prepare(std::size_t samples);

    /** Longest block track reads whole. */
    std::size_t getCapacity() const noexcept { return level.size(); }

    /**
     * The fundamental in Hz of length samples (at most the capacity; the rest is not
     * read) at sampleRate: true with the frequency in hz, or false (hz untouched) when
     * no pitch is found.
     */
    bool track(const double* samples, std::size_t length, double sampleRate, double& hz) noexcept;

private:
    // Interpolated positions (in samples of their level) of the crests of one side.
    struct Crests
    {
        std::vector<double> positions;
        std::size_t count = 0;

        void push(double position) noexcept { positions[count++] = position; }
    };

    // Finds the crests of level[0, n) around mean into highs and lows: those of the
    // lobes reaching upper and of those reaching lower, each at least minDistance after
    // the last of its side.
    void findCrests(std::size_t n, double mean, double upper, double lower, double minDistance) noexcept;
    // The most common distance between nearby crests of a side, in samples; 0 when none.
    std::size_t commonDistance(std::size_t n) noexcept;
    // The period of the finer level's crests spaced about distance apart, in its samples.
    double measuredPeriod(std::size_t distance) const noexcept;

    std::vector<double> level;
    Crests highs, lows, finerHighs, finerLows;
    std::vector<std::uint32_t> histogram;
};

} // namespace Tamber::Dsp
