// The polysynth oscillator's polyphase decimator: its coefficient sets and their gain.
#include <gtest/gtest.h>

#include <array>

#include "dspblocks/resampling/OscillatorDecimator.h"

using Fenn::Q7M::OscillatorDecimator;

TEST(OscillatorDecimator, FactorFourAtFortyEightKilohertzAndAtFortyFourOneUseDifferentSets)
{
    OscillatorDecimator at48, at44;
    at48.setFactor(4, 48000.0f);
    at44.setFactor(4, 44100.0f);
    ASSERT_EQ(at48.taps(), 6);
    EXPECT_FLOAT_EQ(at48.coefficient(0, 0), 0.1714763f);
    EXPECT_FLOAT_EQ(at44.coefficient(0, 0), 0.1897087f);
    EXPECT_FLOAT_EQ(at44.coefficient(3, 5), -0.009156776f);

    OscillatorDecimator twice;
    twice.setFactor(2, 44100.0f);
    EXPECT_EQ(twice.taps(), 4);
    // A constant passes at about unity gain through every factor.
    for (OscillatorDecimator* d : {&at48, &at44, &twice})
    {
        const std::array<float, 4> ones{1.0f, 1.0f, 1.0f, 1.0f};
        float y = 0.0f;
        for (int i = 0; i < 20; ++i)
            y = d->process(ones.data());
        EXPECT_NEAR(y, 1.0f, 0.02f) << d->factor();
    }
}
