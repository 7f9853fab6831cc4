/*
 * Runs SaturationLadderFilter sample by sample and checks its gain, its six models, its control
 * ranges and the moment at which changes take effect. Response and model are only requested;
 * updateMode puts them in use and also flushes tiny states, while updateModel applies the drive.
 * The helper configured goes through these calls in that order, and run then collects the output.
 * The table of response mixes is checked on its own.
 */
#include "dspblocks/filters/LadderResponses.h"
#include "dspblocks/filters/SaturationLadderFilter.h"
#include "tests/support/AllocationCounter.h"

#include "tests/support/Q7Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Fenn::Q7M {

// Reaches the states that only updateMode flushes.
struct SaturationLadderFilterProbe
{
    // The accessors return a pointer and references into the filter, so a test can write a state
    // as well as read it.
    static float* stages(SaturationLadderFilter& f) { return f.stages_; }
    static float& feedbackSignal(SaturationLadderFilter& f) { return f.feedbackSignal_; }
    static float& toneHighpassOutput(SaturationLadderFilter& f) { return f.toneHighpass_.y1; }
};

} // namespace Fenn::Q7M

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::noise;

namespace {

// The values are positions in ladderResponses; 22 is the last of its 23 entries.
enum LadderResponse
{
    LadderLP4 = 0,
    LadderHP4 = 8,
    LadderHP1AP3 = 22
};

// An owner's set-up: 44.1 kHz, cutoff 1 kHz, the given model and drive, applied.
SaturationLadderFilter configured(SaturationLadderFilter::Model model, float drive, float resonance = 0.0f)
{
    SaturationLadderFilter f(44100.0f);
    f.setCutoff(std::pow(1000.0f / 44100.0f, 3.0f));
    f.setResonance(resonance);
    f.setDrive(drive);
    f.requestModel(model);
    f.requestResponse(LadderLP4);
    // The requested model has to be in use before updateModel applies the drive to it, so
    // updateMode comes first.
    f.updateMode();
    f.updateModel();
    return f;
}

std::vector<float> run(SaturationLadderFilter& f, const std::vector<float>& input)
{
    std::vector<float> out;
    out.reserve(input.size());
    for (float x : input)
        out.push_back(f.process(x));
    return out;
}

} // namespace

TEST(LadderResponses, OneTableOfTwentyThreeMixes)
{
    EXPECT_STREQ(ladderResponses[LadderLP4].name, "LP4");
    EXPECT_STREQ(ladderResponses[LadderHP1AP3].name, "HP1_AP3");
    EXPECT_EQ(ladderResponses[LadderHP1AP3].weights[3], -10.0f);
    // The array starts at 1 so that the zeros checked below must have been written by the call.
    float weights[5] = {1, 1, 1, 1, 1};
    ladderResponseWeights(23, weights);
    for (float w : weights)
        EXPECT_EQ(w, 0.0f) << "a response past the table is silent";
    // Every response but the all-passes and band-rejects sums its weights to 0 or 1:
    // 1 passes DC, 0 blocks it.
    ladderResponseWeights(LadderHP4, weights);
    EXPECT_EQ(weights[0] + weights[1] + weights[2] + weights[3] + weights[4], 0.0f);
}

// Two filters with the same settings and the same input stay equal bit for bit, so the first
// difference in output shows when a request took effect.
TEST(SaturationLadderFilter, ResponseAndModelRequestsActAtTheNextUpdateModeOnly)
{
    auto requested = configured(SaturationLadderFilter::Overdrive, 0.3f);
    auto untouched = configured(SaturationLadderFilter::Overdrive, 0.3f);
    const auto input = noise(3000, 0.5f, 1);
    run(requested, input);
    run(untouched, input);

    requested.requestResponse(LadderHP4);
    requested.requestModel(SaturationLadderFilter::Rectify);
    EXPECT_EQ(run(requested, input), run(untouched, input)) << "process ignores pending requests";
    EXPECT_EQ(requested.responseInUse(), LadderLP4);

    requested.updateMode();
    // The untouched filter gets the same call because updateMode also flushes states. The requests
    // are then the only difference left between the two.
    untouched.updateMode();
    EXPECT_EQ(requested.responseInUse(), LadderHP4);
    EXPECT_EQ(requested.modelInUse(), SaturationLadderFilter::Rectify);
    EXPECT_NE(run(requested, input), run(untouched, input));
}

TEST(SaturationLadderFilter, LowPassPassesTheBassAtTheFilteredPathGain)
{
    // LP4, no resonance, Overdrive at drive 0: DC passes at 0.0625 x 4 x 4.15 (the
    // shaper term is high-passed away).
    auto f = configured(SaturationLadderFilter::Overdrive, 0.0f);
    float y = 0.0f;
    // One second of constant input lets the filter settle; the last output should be 0.01 * 1.0375
    // = 0.010375.
    for (int i = 0; i < 44100; ++i)
        y = f.process(0.01f);
    EXPECT_NEAR(y, 0.01f * 0.0625f * 4.0f * 4.15f, 2e-5f);

    // 10 kHz, a decade above the cutoff: four poles take it down by far more than 60 dB.
    const double w = 2.0 * 3.141592653589793 * 10000.0 / 44100.0;
    double re = 0.0, im = 0.0;
    // 44100 samples hold exactly 10000 cycles of the tone, so the sums below pick out 10 kHz
    // alone, and a constant left from the first part cancels. The 4410 samples before them let the
    // filter settle.
    constexpr int measured = 44100;
    for (int i = 0; i < 4410 + measured; ++i)
    {
        const float y = f.process(0.5f * static_cast<float>(std::sin(w * i)));
        if (i >= 4410)
        {
            re += y * std::cos(w * i);
            im += y * std::sin(w * i);
        }
    }
    // The two sums are the cosine and sine parts of the output, and twice their length over the
    // count is its amplitude. The limit of -60 dB means less than 0.0005 for an input of 0.5.
    const double amplitude = 2.0 * std::hypot(re, im) / measured;
    EXPECT_LT(20.0 * std::log10(amplitude / 0.5), -60.0);
}

TEST(SaturationLadderFilter, ResampleAtFullDriveHoldsItsSample)
{
    auto f = configured(SaturationLadderFilter::Resample, 0.5f);
    const auto input = noise(20000, 0.5f, 2);
    // Counts the outputs that differ from the one before, which is the number of times the hold
    // took a new value.
    auto changes = [](const std::vector<float>& out) {
        int n = 0;
        for (std::size_t i = 1; i < out.size(); ++i)
            n += out[i] != out[i - 1] ? 1 : 0;
        return n;
    };
    // 20000 samples last about 0.4535 s, which at 2 kHz makes some 907 holds; the bound of 800
    // leaves room for that estimate.
    EXPECT_GT(changes(run(f, input)), 800) << "at drive 0.5 the hold runs at 2 kHz: about 900 holds";

    // Only the drive changes and the model stays, so updateModel is enough here. In 20000 samples
    // the phase then moves by 20000 * 4e-6 = 0.08, too little for a second step.
    f.setDrive(1.0f);
    f.updateModel();
    // The phase now creeps 4e-6 per sample: one step at the very most in 20000 samples.
    const auto held = run(f, input);
    EXPECT_LE(changes(held), 1);
    // A filter that had fallen silent would also show no changes, so the held value must not be 0.
    EXPECT_NE(held.back(), 0.0f);
}

TEST(SaturationLadderFilter, UpdateModeFlushesDenormalSizedStates)
{
    auto f = configured(SaturationLadderFilter::Overdrive, 0.2f);
    SaturationLadderFilterProbe::stages(f)[2] = 1e-20f;
    SaturationLadderFilterProbe::stages(f)[3] = 1e-17f;
    // The negative value checks that the flush goes by magnitude. Together with the 1e-17 that
    // survives, it puts the flush level between 5e-19 and 1e-17.
    SaturationLadderFilterProbe::feedbackSignal(f) = -5e-19f;
    SaturationLadderFilterProbe::toneHighpassOutput(f) = 1e-30f;
    f.updateMode();
    EXPECT_EQ(SaturationLadderFilterProbe::stages(f)[2], 0.0f);
    EXPECT_EQ(SaturationLadderFilterProbe::stages(f)[3], 1e-17f) << "above the flush level";
    EXPECT_EQ(SaturationLadderFilterProbe::feedbackSignal(f), 0.0f);
    EXPECT_EQ(SaturationLadderFilterProbe::toneHighpassOutput(f), 0.0f);
}

TEST(SaturationLadderFilter, EveryModelStaysBoundedOnLoudResonantInput)
{
    struct Case
    {
        SaturationLadderFilter::Model model;
        float drive;
        const char* why;
    };
    const Case cases[] = {
        {SaturationLadderFilter::Resample, 0.05f, "fast sample and hold"},
        {SaturationLadderFilter::BitCrush, 0.5f, "quantised through a bias of 262500"},
        {SaturationLadderFilter::Rectify, 0.7f, "rectified"},
        {SaturationLadderFilter::HardClip, 1.0f, "fully clipped"},
        {SaturationLadderFilter::Distort, 1.0f, "fully distorted"},
        {SaturationLadderFilter::Overdrive, 1.0f, "full overdrive"},
    };
    auto loud = noise(44100, 0.5f, 3);
    for (auto& x : loud)
        x *= 8.0f;
    for (const auto& c : cases)
    {
        auto f = configured(c.model, c.drive, 1.0f);
        float peak = 0.0f;
        for (float y : run(f, loud))
        {
            // This check has to come before the peak: std::max(peak, NaN) returns peak, so a NaN
            // would leave no trace in it.
            ASSERT_TRUE(std::isfinite(y)) << c.why;
            peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 100.0f) << c.why;
        // A silent output would pass the upper bound, so some signal must get through.
        EXPECT_GT(peak, 0.0f) << c.why;
    }
}

TEST(SaturationLadderFilter, ControlsAreHeldToTheirRanges)
{
    SaturationLadderFilter f;
    f.setCutoff(1.0f);
    EXPECT_EQ(f.cutoff(), 0.99f);
    f.setCutoff(0.0f);
    EXPECT_EQ(f.cutoff(), 4e-6f);
    f.setCutoffLinear(0.1f);
    EXPECT_FLOAT_EQ(f.cutoff(), 0.195f);
    f.setResonance(2.0f);
    // The resonance reads back as 1.2 * 0.8 = 0.96, and the feedback is 1.1 times that, 1.056. A
    // negative resonance below ends at a feedback of 0, not at a negative one.
    EXPECT_FLOAT_EQ(f.resonance(), (2.0f - 0.8f) * 0.8f);
    EXPECT_FLOAT_EQ(f.feedback(), 1.1f * 0.96f);
    f.setResonance(-1.0f);
    EXPECT_EQ(f.feedback(), 0.0f);
}

TEST(SaturationLadderFilter, ProcessingAllocatesNothing)
{
    auto f = configured(SaturationLadderFilter::HardClip, 0.5f, 0.5f);
    const auto input = noise(4096, 0.5f, 4);
    TestSupport::AllocationCounter counter;
    float sum = 0.0f;
    for (float x : input)
        sum += f.process(x);
    // updateMode is called inside the counted stretch, so it must not allocate either.
    f.updateMode();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
}
