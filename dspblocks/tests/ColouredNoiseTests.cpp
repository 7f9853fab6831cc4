/*
 * Runs the two sum orders of the noise shaper on one shared stream of random draws and compares
 * them sample by sample. Each case gives both the same colour and rate, bounds their difference
 * and checks whether the colour changed the draws at all.
 */
#include "dspblocks/noise/ColouredNoise.h"
#include "dspblocks/random/RandomState.h"

#include <gtest/gtest.h>

#include <cstdint>

using Fenn::Q7M::ColouredNoise;
using Fenn::Q7M::NoiseSum;
using Last = ColouredNoise<NoiseSum::WhiteLast>;
using First = ColouredNoise<NoiseSum::WhiteFirst>;

// The two sum orders are written out twice; a coefficient mistyped in one of them
// would change only the instrument that uses it.
TEST(ColouredNoise, BothSumOrdersGiveTheSameColourUpToRounding)
{
    struct Case
    {
        std::int32_t colour;
        float tolerance;
        bool plain;
        const char* why;
    };
    const Case cases[] = {
        {Last::Pink, 1e-5f, false, "pink: the same terms in another order"},
        {Last::White, 0.0f, true, "white passes the draw"},
        {Last::Blue, 1e-5f, false, "blue: the same terms in another order"},
        {Last::Violet, 0.0f, false, "violet has one term"},
        {Last::Violet + 3, 0.0f, true, "a colour outside the menu plays white"},
    };
    for (const auto& c : cases)
    {
        Last last;
        First first;
        last.setColour(c.colour);
        first.setColour(c.colour);
        last.setRate(48000.0f);
        first.setRate(48000.0f);
        std::uint64_t state = Tamber::randomSeed;
        bool moved = false;
        for (int i = 0; i < 4096; ++i)
        {
            // One draw feeds both shapers; with separate draws they would differ by far more than
            // rounding.
            state = Tamber::nextRandomState(state);
            const float w = Tamber::bipolarOf(Tamber::randomBitsOf(state));
            const float a = last.shape(w);
            const float b = first.shape(w);
            ASSERT_NEAR(a, b, c.tolerance) << c.why << " at " << i;
            // One changed sample in 4096 is enough. Without this, two shapers that both passed the
            // draw through would agree with each other and satisfy the tolerance.
            moved = moved || a != w;
            if (c.plain)
            {
                ASSERT_EQ(a, w) << c.why;
            }
        }
        EXPECT_EQ(moved, !c.plain) << c.why;
    }
}
