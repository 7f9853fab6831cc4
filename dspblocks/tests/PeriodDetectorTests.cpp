// The autocorrelation period detector.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dspblocks/pitch/PeriodDetector.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/Q7Signals.h"

using namespace Fenn::Q7M;
using TestSupport::Q7Signals::periodicTone;

TEST(PeriodDetector, APeriodicToneIsFoundAtItsPeriodNotAMultiple)
{
    struct Case
    {
        double period;
        const char* reason;
    };
    const Case cases[] = {
        {100.0, "100 and 200 both lie in 3..240: the first peak wins"},
        {47.5, "a period between samples is refined by the parabola"},
        {20.0, "short: many multiples in range"},
        {150.0, "long: one peak"},
    };
    PeriodDetector detector;
    detector.setup(270, 240);
    for (const Case& c : cases)
    {
        // The tone is as long as the two setup values together, so that 270 samples can still be
        // compared with those 240 further on.
        const auto tone = periodicTone(270 + 240, c.period);
        float confidence = 0.0f;
        const float period = detector.detectPeriod(tone.data(), 3, 240, &confidence);
        EXPECT_NEAR(period, c.period, 0.02 * c.period) << c.reason;
        EXPECT_GT(confidence, 0.7f) << c.reason;
        EXPECT_LE(confidence, 1.0f) << c.reason;
    }
}

TEST(PeriodDetector, SilenceAndEmptyLagRangesGiveTheMaximumLagWithNoConfidence)
{
    PeriodDetector detector;
    detector.setup(270, 240);
    const std::vector<float> quiet(270 + 240, 0.0f);
    const auto tone = periodicTone(270 + 240, 100.0);
    struct Case
    {
        const float* input;
        int minLag;
        int maxLag;
        float period;
        const char* reason;
    };
    const Case cases[] = {
        {quiet.data(), 3, 240, 240.0f, "silence: every correlation is 0, nothing arms"},
        {tone.data(), 240, 240, 240.0f, "no lag to search"},
        {tone.data(), 0, 2, 2.0f, "a minimum lag below 1 is taken as 1; one lag arms nothing"},
    };
    for (const Case& c : cases)
    {
        // Starting at 1 proves that the detector writes the 0 itself.
        float confidence = 1.0f;
        EXPECT_EQ(detector.detectPeriod(c.input, c.minLag, c.maxLag, &confidence), c.period) << c.reason;
        EXPECT_EQ(confidence, 0.0f) << c.reason;
    }
    EXPECT_EQ(detector.detectPeriod(tone.data(), 3, 240, nullptr) > 0.0f, true) << "the confidence is optional";
}

// A period of 60 lies below the held limit of 100 and is found as usual. For a period of 150 the
// search ends at 100 without a peak and returns that limit, not the 240 asked for.
TEST(PeriodDetector, AMaximumLagAboveTheOneSetUpIsHeldToIt)
{
    // The correlation array holds the lags given to setup: a larger maximum would write
    // past it (the address sanitizer watches).
    PeriodDetector detector;
    detector.setup(270, 100);
    const auto tone = periodicTone(270 + 240, 60.0);
    float confidence = 0.0f;
    const float period = detector.detectPeriod(tone.data(), 3, 240, &confidence);
    EXPECT_NEAR(period, 60.0f, 1.5f);
    EXPECT_GT(confidence, 0.7f);
    // The temporary tone lives until the end of the whole expression, so its pointer is valid
    // during the call. Its 400 samples cover the 270 + 100 that the held range needs.
    EXPECT_EQ(detector.detectPeriod(periodicTone(400, 150.0).data(), 3, 240, &confidence), 100.0f)
        << "a period beyond the held range is not found";
}

TEST(PeriodDetector, DetectionAllocatesNothing)
{
    PeriodDetector detector;
    detector.setup(270, 240);
    const auto tone = periodicTone(270 + 240, 88.0);
    // Counting begins once setup has run and the tone exists, so only the ten searches are
    // measured.
    TestSupport::AllocationCounter counter;
    float confidence = 0.0f;
    for (int i = 0; i < 10; ++i)
        detector.detectPeriod(tone.data(), 3, 240, &confidence);
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST(PeriodDetector, TheHannWindowHasNoZeroAtEitherEnd)
{
    float w[7] = {};
    fillHannWindow(w, 7);
    // The window is 0.5 - 0.5 * cos(2 * pi * (i + 1) / (n + 1)). For n = 7 the first value uses
    // 1/8 of a turn and gives about 0.146, and i = 3 uses half a turn and gives 1. The zeros would
    // fall at i = -1 and i = 7, just outside the array.
    EXPECT_NEAR(w[0], 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> / 8.0f), 1e-6f);
    EXPECT_NEAR(w[3], 1.0f, 1e-6f) << "the middle of an odd window";
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(w[i], w[6 - i], 1e-6f) << i;
    float untouched = 42.0f;
    // A count of zero or less must write nothing, not even the first element.
    fillHannWindow(&untouched, 0);
    fillHannWindow(&untouched, -3);
    EXPECT_EQ(untouched, 42.0f);
}
