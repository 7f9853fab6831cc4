/*
 * Checks that a two-lane ladder filter gives exactly the bits of two scalar filters fed the same
 * left and right noise. Two equal sets of filters are prepared for each character and response:
 * one set runs sample by sample, the other lends its state to the lanes through load and gets it
 * back through store. Coefficients change on both sets during the run, and at the end the stored
 * state is compared as well as the output.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "dspblocks/simd/VSimd.h"
#include "tests/support/Q7Signals.h"
#include "dspblocks/filters/AnalogLadderFilterPair.h"

using namespace Fenn::Q7M;

namespace {

// A voice's set-up of one channel's filter at 48 kHz: cutoff in Hz, resonance, drive, character, response.
void setUpForPair(AnalogLadderFilter& f, float hz, float resonance, float drive, std::int32_t character,
                  std::int32_t response)
{
    f.init();
    f.setSampleTime(1.0f / 48000.0f);
    f.requestedResponse = response;
    f.requestedSaturation = character;
    f.updateTypeCoefficients();
    // The cutoff is handed over as the cube of its share of the sample rate: 900 Hz gives 0.01875,
    // cubed about 6.59e-6.
    const float x = hz / 48000.0f;
    f.setCutoff(x * x * x);
    f.setResonance(resonance);
    f.setDrive(drive);
    f.updateCoefficients();
}

} // namespace

// The lanes repeat the scalar arithmetic; any drift between the two shows here before it reaches a voice.
TEST(AnalogLadderFilterPair, MatchesTwoScalarFiltersToTheBitForEveryCharacterAndAtCoefficientChanges)
{
    // Both channels have the same settings, so different noise is what makes swapped or mixed
    // lanes show.
    const std::vector<float> left = TestSupport::Q7Signals::noise(2048, 0.8f, 3);
    const std::vector<float> right = TestSupport::Q7Signals::noise(2048, 0.8f, 7);
    for (std::int32_t character = 0; character < 6; ++character)
        for (const std::int32_t response : {0, 5, 8, 22})
        {
            std::array<AnalogLadderFilter, 2> scalar, paired;
            for (std::array<AnalogLadderFilter, 2>* set : {&scalar, &paired})
                for (AnalogLadderFilter& f : *set)
                    setUpForPair(f, 900.0f, 0.9f, 0.7f, character, response);
            AnalogLadderFilterPair lanes;
            lanes.load(paired[0], paired[1]);
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                // First true at sample 255 and last at 2047, so each run has eight changes and the
                // first block runs on the set-up coefficients.
                if (i % 256 == 255)
                {
                    // A control tick: the filters take new coefficients between a store and a load.
                    lanes.store(paired[0], paired[1]);
                    // Climbs from 965 Hz at sample 255 to 6341 Hz at sample 2047.
                    const float hz = 200.0f + 3.0f * static_cast<float>(i);
                    for (std::array<AnalogLadderFilter, 2>* set : {&scalar, &paired})
                        for (AnalogLadderFilter& f : *set)
                        {
                            const float x = hz / 48000.0f;
                            f.setCutoff(x * x * x);
                            f.updateCoefficients();
                        }
                    // The lanes take up the new coefficients here, together with the state stored
                    // just before; without that store they would resume from the state of the
                    // previous load.
                    lanes.load(paired[0], paired[1]);
                }
                const float expectedL = scalar[0].process(left[i]);
                const float expectedR = scalar[1].process(right[i]);
                const AnalogLadderFilterPair::Pair got = lanes.process(AnalogLadderFilterPair::Pair(left[i], right[i]));
                // Comparing bits also tells 0 from -0, which a float comparison calls equal.
                // ASSERT ends the test at the first difference, since later samples depend on the
                // same filter state.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[0]), std::bit_cast<std::uint32_t>(expectedL))
                    << "character " << character << " response " << response << " sample " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(got[1]), std::bit_cast<std::uint32_t>(expectedR))
                    << "character " << character << " response " << response << " sample " << i;
            }
            lanes.store(paired[0], paired[1]);
            for (std::size_t c = 0; c < 2; ++c)
            {
                // Matching output does not prove that store wrote the state back, so values from
                // several parts of the filter are compared too.
                EXPECT_EQ(paired[c].s1, scalar[c].s1);
                EXPECT_EQ(paired[c].level, scalar[c].level);
                EXPECT_EQ(paired[c].stage[3], scalar[c].stage[3]);
                EXPECT_EQ(paired[c].highpass.y1, scalar[c].highpass.y1);
                EXPECT_EQ(paired[c].biasA, scalar[c].biasA);
                EXPECT_EQ(paired[c].biasGlideActive, scalar[c].biasGlideActive);
            }
        }
}
