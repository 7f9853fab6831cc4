/*
 * Checks the gain a key zone gives a key: nothing outside the zone, a linear fade at each edge and
 * full gain between, or for a default zone on all 128 keys.
 */
#include "dsplib/patch/synth/KeyZone.h"

#include <gtest/gtest.h>

using Fenn::Q7M::KeyZone;

TEST(KeyZone, FadesInAndOutAtItsEdges)
{
    KeyZone zone;
    zone.setLow(36);
    zone.setHigh(60);
    zone.setLowFade(11);
    zone.setHighFade(11);
    struct Case
    {
        int key;
        float gain;
        const char* why;
    };
    // A fade of 11 divides by 12, so the edge key still sounds: key 41 gives (41 - 36 + 1) / 12 =
    // 6 / 12.
    const Case cases[] = {
        {35, 0.0f, "below the zone"},
        {36, 1.0f / 12.0f, "the lowest key starts the fade"},
        {41, 6.0f / 12.0f, "halfway up the low fade"},
        {47, 1.0f, "the low fade ends at low + 11"},
        {50, 11.0f / 12.0f, "inside the high fade: min((60 - 50 + 1) / 12, 1)"},
        {60, 1.0f / 12.0f, "the highest key"},
        {61, 0.0f, "above the zone"},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(zone.gainFor(c.key), c.gain) << c.why;
}

TEST(KeyZone, DefaultsPassEveryKeyAtFullGain)
{
    const KeyZone zone;
    for (int key = 0; key <= 127; ++key)
        ASSERT_EQ(zone.gainFor(key), 1.0f) << key;
    EXPECT_EQ(zone.gainFor(-1), 0.0f);
    EXPECT_EQ(zone.gainFor(128), 0.0f);
}
