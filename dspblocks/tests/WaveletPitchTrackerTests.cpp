/*
 * Feeds synthesised tones to the tracker and measures its answer in cents, then feeds it blocks
 * without a usable pitch and expects a refusal. A tracker needs prepare() before track(), since
 * the prepared capacity limits how much of a block is read. track() reports success through its
 * return value and writes the frequency through its last argument, so the tests check the return
 * value before they use the frequency.
 */
#include "dspblocks/pitch/WaveletPitchTracker.h"

#include "tests/support/Q7Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using Tamber::Dsp::WaveletPitchTracker;
using TestSupport::rateHz;

namespace {

using std::numbers::pi;

// The partials of a test tone.
enum class Timbre
{
    Sine,
    Sawtooth,    // harmonics 1..10 at 1/k, all below half the rate in these cases
    Square,      // odd harmonics 1..9 at 1/k: a flat, rippled crest
    StrongOctave // a sine with its octave at 0.8: two crests of different height per period
};

// n samples of a tone at hz with a DC offset.
std::vector<double> tone(double hz, Timbre timbre, std::size_t n = 4096, double amplitude = 0.4, double offset = 0.0)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The start phase of 0.3 keeps the tone from beginning exactly on a zero crossing.
        const double phase = 2.0 * pi * hz * static_cast<double>(i) / rateHz + 0.3;
        double x = 0.0;
        switch (timbre)
        {
        case Timbre::Sine: x = std::sin(phase); break;
        case Timbre::Sawtooth:
            for (int k = 1; k <= 10; ++k)
                x += std::sin(k * phase) / k;
            break;
        case Timbre::Square:
            for (int k = 1; k <= 9; k += 2)
                x += std::sin(k * phase) / k;
            break;
        case Timbre::StrongOctave: x = std::sin(phase) + 0.8 * std::sin(2.0 * phase + 1.0); break;
        }
        v[i] = amplitude * x + offset;
    }
    return v;
}

double cents(double hz, double reference)
{
    // An octave is 1200 cents, so one cent is about 0.06 percent: 0.25 Hz at 440 Hz.
    return 1200.0 * std::log2(hz / reference);
}

} // namespace

TEST(WaveletPitchTrackerTest, ATrackedToneGivesItsFundamentalWithinACent)
{
    struct Case
    {
        const char* why;
        double hz;
        Timbre timbre;
        double amplitude;
        double offset;
    };
    const Case cases[] = {
        {"concert A", 440.0, Timbre::Sine, 0.4, 0.0},
        {"the low E of a bass: under five periods in the block", 41.2, Timbre::Sine, 0.4, 0.0},
        {"a period between whole samples", 1234.5, Timbre::Sine, 0.4, 0.0},
        {"near the highest fundamental looked for", 2900.0, Timbre::Sine, 0.4, 0.0},
        {"a quiet tone is still a tone", 440.0, Timbre::Sine, 1e-4, 0.0},
        {"a DC offset moves the mean the crests are found around", 261.63, Timbre::Sine, 0.4, 0.3},
        {"a bright tone: its harmonics do not win", 196.0, Timbre::Sawtooth, 0.3, 0.0},
        {"a bright high tone", 2000.0, Timbre::Sawtooth, 0.3, 0.0},
        {"a square wave: the ripples on its crest do not move it", 1234.5, Timbre::Square, 0.4, 0.1},
        {"a low square wave", 110.0, Timbre::Square, 0.4, 0.0},
        {"a strong octave does not halve the period", 330.0, Timbre::StrongOctave, 0.4, 0.0},
    };
    // One tracker serves all the cases without being prepared again, so anything left over from
    // the previous tone would show up as an error in the next.
    WaveletPitchTracker tracker;
    tracker.prepare(4096);
    for (const Case& c : cases)
    {
        const auto samples = tone(c.hz, c.timbre, 4096, c.amplitude, c.offset);
        double hz = 0.0;
        // Has to stop the test: hz stays 0 when nothing is found, and the logarithm in cents()
        // would then be minus infinity.
        ASSERT_TRUE(tracker.track(samples.data(), samples.size(), rateHz, hz)) << c.why;
        EXPECT_NEAR(cents(hz, c.hz), 0.0, 1.0) << c.why << ": " << hz << " Hz";
    }
}

TEST(WaveletPitchTrackerTest, WhatHasNoPitchIsNotFoundAndLeavesTheAnswerAlone)
{
    // A fixed seed, so that a given build meets the same noise on each run.
    std::minstd_rand random(7);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> noise(4096);
    for (double& x : noise)
        x = uniform(random);
    std::vector<double> nonFinite = tone(440.0, Timbre::Sine);
    // A single bad sample among 4096 is enough for the block to be refused.
    nonFinite[100] = std::numeric_limits<double>::quiet_NaN();

    struct Case
    {
        const char* why;
        std::vector<double> samples;
        double sampleRate;
    };
    // These refusals have different causes: no variation around the mean, no repetition, too few
    // samples or periods, and unusable numbers. At 44100 samples a second, 2205 samples hold
    // exactly one period of 20 Hz.
    const Case cases[] = {
        {"silence", std::vector<double>(4096, 0.0), rateHz},
        {"a constant is silence around its mean", std::vector<double>(4096, 0.25), rateHz},
        {"white noise", noise, rateHz},
        {"a block of two samples", tone(440.0, Timbre::Sine, 2), rateHz},
        {"one period is no pattern", tone(20.0, Timbre::Sine, 2205), rateHz},
        {"a NaN in the block", nonFinite, rateHz},
        {"no sample rateHz", tone(440.0, Timbre::Sine), 0.0},
    };
    WaveletPitchTracker tracker;
    tracker.prepare(4096);
    for (const Case& c : cases)
    {
        // No frequency is negative, so -1 shows whether a failed call wrote to the answer.
        double hz = -1.0;
        EXPECT_FALSE(tracker.track(c.samples.data(), c.samples.size(), c.sampleRate, hz)) << c.why;
        EXPECT_EQ(hz, -1.0) << c.why;
    }
}

TEST(WaveletPitchTrackerTest, ABlockLongerThanTheScratchIsReadUpToItsCapacity)
{
    // Without prepare() the capacity is empty, and even a clear tone has to be refused without
    // touching hz.
    WaveletPitchTracker unprepared;
    const auto samples = tone(440.0, Timbre::Sine, 8192);
    double hz = -1.0;
    EXPECT_FALSE(unprepared.track(samples.data(), samples.size(), rateHz, hz)) << "no scratch, nothing read";

    WaveletPitchTracker tracker;
    tracker.prepare(2048);
    EXPECT_EQ(tracker.getCapacity(), 2048u);
    // The block is four times the capacity. It is still accepted, and the 2048 samples that fit
    // are enough for one cent at 440 Hz.
    ASSERT_TRUE(tracker.track(samples.data(), samples.size(), rateHz, hz));
    EXPECT_NEAR(cents(hz, 440.0), 0.0, 1.0);
}

TEST(WaveletPitchTrackerTest, EachTrackerFollowsItsOwnToneWhateverAnotherOneDid)
{
    // No state carries from one block to the next or from one tracker to another.
    WaveletPitchTracker first;
    WaveletPitchTracker second;
    first.prepare(4096);
    second.prepare(4096);
    // The pitch leaps up three octaves and then down two, so a tracker leaning on its previous
    // answer would miss. The calls alternate between the trackers, and the second gets another
    // timbre a fifth higher (165, 1320 and 330 Hz), so shared scratch or state would pull one
    // answer towards the other.
    for (const double hz : {110.0, 880.0, 220.0})
    {
        const auto a = tone(hz, Timbre::Sine);
        const auto b = tone(hz * 1.5, Timbre::Sawtooth);
        double foundA = 0.0;
        double foundB = 0.0;
        ASSERT_TRUE(first.track(a.data(), a.size(), rateHz, foundA));
        ASSERT_TRUE(second.track(b.data(), b.size(), rateHz, foundB));
        EXPECT_NEAR(cents(foundA, hz), 0.0, 1.0);
        EXPECT_NEAR(cents(foundB, hz * 1.5), 0.0, 1.0);
    }
}
