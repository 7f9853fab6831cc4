// The first-order sections the room reverb's cuts and shelves are made of: at every rate
// each follows its analog form up to 20 kHz, where a plain one-pole step drifts off it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/effects/reverb/MatchedFirstOrder.h"

using Fenn::Q7M::MatchedFirstOrder;
using namespace TestSupport::Q7Signals;

namespace {

/** The analog section's gain at f. */
double analogGain(double f, double hz, double atDc, double atInfinity)
{
    const double r = f / hz;
    return std::sqrt((r * r * atInfinity * atInfinity + atDc * atDc) / (r * r + 1.0));
}

/** The section's gain at f, measured on a sine run through its one-pole form. */
double sectionGain(const MatchedFirstOrder& s, double f, float sampleRate)
{
    const auto frames = static_cast<std::int64_t>(0.25f * sampleRate);
    const auto x = sine(frames, f, sampleRate, 0.5f);
    std::vector<float> y(x.size());
    float lp = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        lp += (x[i] - lp) * s.coefficient;
        y[i] = s.ofLowPass * lp + s.ofRest * (x[i] - lp);
    }
    const auto settled = static_cast<std::int64_t>(0.05f * sampleRate);
    return toneAmplitude(slice(y, settled, frames - settled), f, sampleRate) /
           toneAmplitude(slice(x, settled, frames - settled), f, sampleRate);
}

} // namespace

TEST(MatchedFirstOrder, EachSectionFollowsItsAnalogFormUpToTwentyKilohertzAtEveryRate)
{
    struct Case
    {
        float hz;
        float atDc;
        float atInfinity;
        double withinDb; ///< the largest distance from the analog gain, 20 Hz .. 20 kHz
        const char* why;
    };
    const Case cases[] = {
        {20.0f, 0.0f, 1.0f, 0.02, "the lowest low cut"},
        {1000.0f, 0.0f, 1.0f, 0.02, "the highest low cut"},
        {1000.0f, 1.0f, 0.0f, 1.1, "the lowest high cut: a first order's stop band, about 1 dB off at 44.1 kHz"},
        {12000.0f, 1.0f, 0.0f, 0.6, "a high cut near Nyquist: most off at 20 kHz, next to it"},
        {20000.0f, 1.0f, 0.0f, 0.6, "the highest high cut, beyond Nyquist at 44.1 kHz"},
        {1000.0f, 1.03f, 1.0f, 0.002, "a low shelf lifting the lows"},
        {16000.0f, 1.0f, 1.02f, 0.02, "a high shelf lifting the top octave"},
        {500.0f, 1.0f, 0.9f, 0.02, "a high shelf dulling all but the lows"},
    };
    for (const Case& c : cases)
        for (const float sampleRate : {44100.0f, 48000.0f, 96000.0f, 384000.0f})
        {
            SCOPED_TRACE(c.why);
            const MatchedFirstOrder s = MatchedFirstOrder::of(c.hz, sampleRate, c.atDc, c.atInfinity);
            for (const double f : {20.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 20000.0})
            {
                const double analog = analogGain(f, c.hz, c.atDc, c.atInfinity);
                if (analog < 1e-3)
                    continue; // deeper than the sine's measure reaches
                EXPECT_NEAR(20.0 * std::log10(sectionGain(s, f, sampleRate) / analog), 0.0, c.withinDb)
                    << c.hz << " Hz at " << sampleRate << " Hz, heard at " << f << " Hz";
            }
        }
}
