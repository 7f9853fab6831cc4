// The polysynth oscillator's output stage: decimators, ring modulator, sub-oscillator,
// noise and post sine, fed by hand-made oversampled blocks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/instruments/deverozorozaz2/oscillator/OscillatorOutputStage.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/SubOscillator.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

/**
    The mean of a pulse sub clocked by a main phase with an exact period of `period`
    output samples, over whole sub cycles: the steps sit between samples, so the duty
    cycle shows in the mean of the band-limited wave (its steps settle at 0.975 of
    their height), not in a count of samples.
*/
float subMean(SubOscillator::Shape shape, std::int32_t period, std::int32_t settle, std::int32_t samples)
{
    SubOscillator sub;
    sub.reset(shape, 48000.0f);
    sub.setLowpass(20000.0f);
    double sum = 0.0;
    for (std::int32_t i = 0; i < settle + samples; ++i)
    {
        // The threshold 0.5 is crossed in the middle of each period, at sub-sample 0.
        const std::int32_t crossing = i % period == period / 2 ? 0 : -1;
        const float y = sub.process(crossing, 1, static_cast<float>(i % period) / static_cast<float>(period));
        if (i >= settle)
            sum += y;
    }
    return static_cast<float>(sum / samples);
}

} // namespace

TEST(SubOscillator, SineMinusTwoCyclesItsOffsetThroughFourQuarters)
{
    SubOscillator sub;
    sub.reset(SubOscillator::SineMinus2, 48000.0f);
    std::vector<float> offsets;
    float phase = 0.0f;
    for (int i = 0; i < 520; ++i)
    {
        sub.process(-1, 1, phase);
        if (offsets.empty() || offsets.back() != sub.sineOffset())
            offsets.push_back(sub.sineOffset());
        phase += 0.01f;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    const std::vector<float> expected{0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f};
    EXPECT_EQ(offsets, expected);
}

TEST(SubOscillator, PulseSubsAreHighForAQuarterOfTheirOwnPeriod)
{
    struct Case
    {
        SubOscillator::Shape shape;
        std::int32_t highSamples;
        std::int32_t cycle;
        const char* why;
    };
    const Case cases[] = {
        {SubOscillator::PulseMinus1, 50, 200, "half a main period in every two"},
        {SubOscillator::PulseMinus2, 100, 400, "one main period in every four"},
    };
    for (const Case& c : cases)
    {
        const float duty = static_cast<float>(c.highSamples) / static_cast<float>(c.cycle);
        EXPECT_NEAR(subMean(c.shape, 100, 1000, 8 * c.cycle), 0.9751f * (2.0f * duty - 1.0f), 0.002f) << c.why;
    }
}

TEST(OscillatorOutputStage, SineSubsBypassTheSubLowpassAndTheFirstOscillatorHasNoRing)
{
    OscillatorOutputStage sine, square;
    sine.prepare(48000.0f, 1, 1);
    square.prepare(48000.0f, 1, 1);
    sine.reset(SubOscillator::SineMinus1, 0.0f);
    square.reset(SubOscillator::SquareMinus1, 0.0f);
    // A 50 Hz low-pass would flatten any filtered sub at 240 Hz.
    sine.setSubLowpass(50.0f);
    square.setSubLowpass(50.0f);
    OscillatorOutputStage::Outputs out;
    float phase = 0.0f;
    float sinePeak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        float block[1] = {0.3f};
        sine.process(block, nullptr, 1.0f, -1, phase, 480.0f, false, false, out);
        EXPECT_EQ(out.ring, 0.0f);
        // The unfiltered sine sub at half the main frequency.
        const float a = 0.5f * phase + sine.subOscillator().sineOffset();
        ASSERT_NEAR(out.sub, -std::sin(2.0f * 3.14159265f * a), 2e-3f) << i;
        sinePeak = std::max(sinePeak, std::fabs(out.sub));
        phase += 0.01f;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
    EXPECT_NEAR(sinePeak, 1.0f, 1e-3f);
    EXPECT_EQ(sine.ringExport()[0], sine.fmExport()[0]) << "the first oscillator hands its blocked samples on";
}

TEST(OscillatorOutputStage, NoiseAndRingRunWithoutAllocating)
{
    for (std::int32_t colour = 0; colour < 4; ++colour)
    {
        OscillatorOutputStage stage;
        stage.prepare(44100.0f, 4, colour);
        stage.reset(SubOscillator::PulseMinus2, 0.25f);
        stage.setRingLowpass(5000.0f);
        stage.setSubLowpass(2000.0f);
        const std::array<float, 4> other{0.5f, -0.5f, 0.25f, 0.0f};
        OscillatorOutputStage::Outputs out;
        float noisePeak = 0.0f;
        TestSupport::AllocationCounter counter;
        for (int i = 0; i < 2000; ++i)
        {
            std::array<float, 4> block{0.1f, 0.2f, -0.3f, 0.4f};
            stage.process(block.data(), other.data(), 1.0f, i % 50 == 0 ? 1 : -1, 0.5f, 440.0f, true, true, out);
            noisePeak = std::max(noisePeak, std::fabs(out.noise));
            ASSERT_TRUE(std::isfinite(out.main + out.ring + out.sub + out.noise + out.postSine));
        }
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_GT(noisePeak, 0.05f) << colour;
    }
}
