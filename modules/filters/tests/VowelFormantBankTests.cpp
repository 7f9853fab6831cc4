/*
 * Checks the path from a vowel parameter to sound: a value selects a preset row, updateBands
 * blends two rows into band designs and gains, and the banks filter with them. The first bank
 * carries the levels, while the second takes over its designs but keeps a state of its own. The
 * processing tests then feed impulses, empty blocks and long silence through the banks. processAdd
 * adds to its output buffers, so the tests clear or preset them to suit.
 */
#include "modules/filters/formant/BiquadBank.h"
#include "modules/filters/formant/VowelPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using Znt::Vowel::BiquadBank;
using Znt::Vowel::presetForValue;
using Znt::Vowel::updateBands;
using Znt::Vowel::vowelPresets;

namespace {

// Two banks as a voice holds them: five bands each, all enabled.
struct Banks
{
    // The rate has to be known before updateBands runs, since the highest frequency a band may
    // take depends on it.
    explicit Banks(float rate = 44100.0f)
    {
        first.init(rate);
        second.init(rate);
        first.enableAll();
        second.enableAll();
    }
    BiquadBank first, second;
};

} // namespace

TEST(VowelFormantBank, ValuesSelectRowsHalfwayDownAndNeverBeyondTheTable)
{
    struct Case
    {
        const char* why;
        float value;
        const char* name;
    };
    // The 25 rows span 24 steps, so a value picks the row nearest to value · 24. For example, 0.5
    // gives row 12, which is 5 · 2 + 2: the third singer's third vowel.
    const Case cases[] = {
        {"0 is the first row", 0.0f, "Bass A"},
        {"0.5 is the middle row", 0.5f, "CounterTenor I"},
        {"1 is the last row", 1.0f, "Soprano U"},
        {"k + 0.5 rows (k = 7) takes the lower row", 7.5f / 24.0f, "Tenor I"},
        {"k + 0.6 rows (k = 7) takes the upper row", 7.6f / 24.0f, "Tenor O"},
        {"a script's negative value is the first row, not a huge index", -3.0f, "Bass A"},
        {"a value just below 0 is the first row", -0.0001f, "Bass A"},
        {"a script's value above 1 is the last row", 7.0f, "Soprano U"},
        {"a value far beyond a float's integers is the last row", 1e30f, "Soprano U"},
        {"minus infinity is the first row", -std::numeric_limits<float>::infinity(), "Bass A"},
        {"NaN is the first row", std::numeric_limits<float>::quiet_NaN(), "Bass A"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presetForValue(c.value).name, c.name) << c.why;
    // Tries both sides of every boundary between neighbouring rows. Comparing addresses also
    // requires the result to refer to the table's own row and not to a copy. Many of these
    // quotients, such as 0.5 / 24, have no exact float, so the halfway rule has to withstand that
    // rounding.
    for (int k = 0; k < 24; ++k)
    {
        EXPECT_EQ(&presetForValue((static_cast<float>(k) + 0.5f) / 24.0f),
                  &vowelPresets()[static_cast<std::size_t>(k)]);
        EXPECT_EQ(&presetForValue((static_cast<float>(k) + 0.6f) / 24.0f),
                  &vowelPresets()[static_cast<std::size_t>(k + 1)]);
    }
}

TEST(VowelFormantBank, TheTableHoldsTwentyFiveNamedVowelsWithStoredInverseBandwidths)
{
    const auto& table = vowelPresets();
    ASSERT_EQ(table.size(), 25u);
    const char* singers[] = {"Bass", "Tenor", "CounterTenor", "Alto", "Soprano"};
    const char* vowels[] = {"A", "E", "I", "O", "U"};
    // Rows are grouped by singer, with the vowels in order inside each group: singer 3 and vowel 4
    // give row 19, Alto U.
    for (int s = 0; s < 5; ++s)
        for (int v = 0; v < 5; ++v)
            EXPECT_EQ(table[static_cast<std::size_t>(5 * s + v)].name, std::string(singers[s]) + " " + vowels[v]);
    EXPECT_EQ(table[0].formants[0].frequency, 600.0f);
    EXPECT_EQ(table[0].formants[0].inverseBandwidth, 1.0f / 60.0f);
    EXPECT_EQ(table[19].formants[2].inverseBandwidth, 1.0f / 170.0f) << "Alto U, formant 3";
    EXPECT_EQ(table[24].formants[4].gainDb, -60.0f);
    for (const auto& row : table)
        EXPECT_EQ(row.formants[0].gainDb, 0.0f) << row.name << ": levels are relative to the first formant";
}

TEST(VowelFormantBank, HalfwayFromBassAToSopranoUInterpolatesFrequencyQAndLevel)
{
    for (const bool twoStages : {false, true})
    {
        Banks banks;
        updateBands(banks.first, banks.second, 0.0f, 1.0f, 0.5f, twoStages, false);
        const auto& band = banks.first.band(0);
        EXPECT_EQ(band.getType(), int(BiquadBank::Band::Peak));
        // Halfway between 600 Hz and 325 Hz.
        EXPECT_FLOAT_EQ(band.getFrequency(), 462.5f);
        // Bass A has 600 / 60 = 10 and Soprano U 325 / 50 = 6.5. Averaging the bandwidths instead
        // would give 462.5 / 55, about 8.41.
        EXPECT_FLOAT_EQ(band.getQ(), 8.25f) << "the mean of the presets' Qs (10 and 6.5), not of their bandwidths";
        EXPECT_EQ(band.getGainDb(), 30.0f);
        EXPECT_NEAR(banks.first.getGain(0), twoStages ? 0.0316228f : 0.2511886f, 1e-6f)
            << "level 0 dB plus the stage offset";
        // Levels are averaged in decibels before they become a factor: -20 and -60 give -40, and
        // the offset of -12 makes -52 dB, a gain of about 0.0025. With two stages it is -70 dB,
        // about 0.0003, which is why the tolerance is so tight.
        EXPECT_NEAR(banks.first.getGain(4),
                    std::pow(10.0f, ((-20.0f - 60.0f) / 2.0f + (twoStages ? -30.0f : -12.0f)) / 20.0f), 1e-8f);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(banks.second.getGain(i), 1.0f) << "the second bank's gains stay 1";
    }
}

TEST(VowelFormantBank, TheSecondBankRunsTheFirstBanksDesignsAndKeepsItsOwnState)
{
    Banks banks;
    std::vector<float> in(8, 0.0f), out(8, 0.0f), out2(8, 0.0f);
    in[0] = 1.0f;
    updateBands(banks.first, banks.second, 0.1f, 0.9f, 0.3f, true, true);
    // An impulse runs through the second bank first, so that its bands have a history which the
    // next update could disturb.
    banks.second.processAdd(in.data(), in.data(), out.data(), out2.data(), 8);
    const float state = banks.second.band(2).getState1(0);
    // Vowels, morph and tangent all differ from the first call, so designs left over from it would
    // not match. The coefficients are compared exactly, as the two banks must share one design.
    updateBands(banks.first, banks.second, 0.4f, 0.2f, 0.7f, true, false);
    for (int i = 0; i < 5; ++i)
    {
        const auto& a = banks.first.band(i);
        const auto& b = banks.second.band(i);
        EXPECT_EQ(b.getType(), a.getType());
        EXPECT_EQ(b.getFrequency(), a.getFrequency());
        EXPECT_EQ(b.getQ(), a.getQ());
        EXPECT_EQ(b.getB0(), a.getB0());
        EXPECT_EQ(b.getB1(), a.getB1());
        EXPECT_EQ(b.getB2(), a.getB2());
        EXPECT_EQ(b.getA1(), a.getA1());
        EXPECT_EQ(b.getA2(), a.getA2());
    }
    EXPECT_EQ(banks.second.band(2).getState1(0), state) << "a new design keeps the band's state";
}

TEST(VowelFormantBank, MorphDoesNothingBetweenOneVowelAndItself)
{
    Banks a, b;
    // Both ends are the same row (0.3 · 24 = 7.2, row 7) and only the morph differs. Equality to
    // the last bit holds for a + (b - a) · m, where the difference is 0, but a · (1 - m) + b · m
    // could round differently.
    updateBands(a.first, a.second, 0.3f, 0.3f, 0.0f, false, false);
    updateBands(b.first, b.second, 0.3f, 0.3f, 0.85f, false, false);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(a.first.band(i).getB0(), b.first.band(i).getB0()) << i;
        EXPECT_EQ(a.first.band(i).getA1(), b.first.band(i).getA1()) << i;
        EXPECT_EQ(a.first.getGain(i), b.first.getGain(i)) << i;
    }
}

TEST(VowelFormantBank, FormantsAboveTheRatesLimitAreHeldBelowNyquist)
{
    Banks slow(8000.0f);
    updateBands(slow.first, slow.second, 1.0f, 1.0f, 1.0f, false, false);
    // The limit is 0.499 of the rate: 0.499 · 8000 = 3992, just under the Nyquist frequency of
    // 4000, towards which the tangent in a design grows without bound. At 44100 Hz the limit is
    // about 22006, so 4950 passes unchanged below.
    EXPECT_FLOAT_EQ(slow.first.band(4).getFrequency(), 3992.0f) << "Soprano U's 4950 Hz at 8 kHz";
    EXPECT_FLOAT_EQ(slow.second.band(4).getFrequency(), 3992.0f);
    EXPECT_TRUE(std::isfinite(slow.first.band(4).getB0()));
    Banks normal;
    updateBands(normal.first, normal.second, 1.0f, 1.0f, 1.0f, false, false);
    EXPECT_EQ(normal.first.band(4).getFrequency(), 4950.0f);
}

TEST(VowelFormantBank, TheExactAndTheFastTangentGiveDifferentDesignsOfOneFormant)
{
    Banks exact, fast;
    updateBands(exact.first, exact.second, 0.6f, 0.6f, 0.0f, false, false);
    updateBands(fast.first, fast.second, 0.6f, 0.6f, 0.0f, false, true);
    EXPECT_EQ(exact.first.band(1).getFrequency(), fast.first.band(1).getFrequency());
    EXPECT_NE(exact.first.band(1).getB0(), fast.first.band(1).getB0());
    BiquadBank::Band reference;
    // The level of the formant is not part of the design: the band is a peak of 30 dB, and the
    // vowel's level sits in the bank's gain.
    reference.setDesignFast(BiquadBank::Band::Peak, fast.first.band(1).getFrequency(), fast.first.band(1).getQ(),
                            30.0f);
    EXPECT_EQ(fast.first.band(1).getB0(), reference.getB0());
}

TEST(VowelFormantBank, TheStereoBlockAndTheMonoStepSumTheEnabledBandsByTheirGains)
{
    Banks block, mono;
    for (Banks* b : {&block, &mono})
        updateBands(b->first, b->second, 0.2f, 0.7f, 0.4f, false, false);
    block.first.setEnabled(3, false);
    mono.first.setEnabled(3, false);
    std::vector<float> in(64, 0.0f), outL(64, 0.0f), outR(64, 0.0f);
    in[0] = 1.0f;
    block.first.processAdd(in.data(), in.data(), outL.data(), outR.data(), 64);
    for (int n = 0; n < 64; ++n)
    {
        // The mono path returns the sum for one sample, while the block added its sum to a cleared
        // buffer, so the two can be compared directly.
        const float y = mono.first.processSample(in[static_cast<std::size_t>(n)]);
        // The guard of ±1e-24 in the block's states is far below what the comparison sees.
        EXPECT_NEAR(outL[static_cast<std::size_t>(n)], y, 1e-6f) << n;
        EXPECT_EQ(outL[static_cast<std::size_t>(n)], outR[static_cast<std::size_t>(n)]) << n;
    }
    EXPECT_EQ(block.first.band(3).getState1(0), 0.0f) << "a disabled band keeps its state";
}

TEST(VowelFormantBank, AnEmptyBankOrAnEmptyBlockLeavesTheOutputsAlone)
{
    Banks banks;
    updateBands(banks.first, banks.second, 0.5f, 0.5f, 0.5f, false, false);
    std::vector<float> in(4, 1.0f), out(4, 0.25f);
    // With a length of 0 nothing may be written, not even a zero, so the preset 0.25 must survive
    // in both halves of the buffer.
    banks.first.processAdd(in.data(), in.data(), out.data(), out.data() + 2, 0);
    EXPECT_EQ(out, std::vector<float>(4, 0.25f));
    BiquadBank empty;
    empty.init(44100.0f, 0);
    empty.enableAll();
    std::vector<float> left(4, 0.5f), right(4, -0.5f);
    // A bank without bands adds nothing to the block outputs, whereas processSample returns its
    // sum, which is then 0.
    empty.processAdd(in.data(), in.data(), left.data(), right.data(), 4);
    EXPECT_EQ(left, std::vector<float>(4, 0.5f));
    EXPECT_EQ(right, std::vector<float>(4, -0.5f));
    EXPECT_EQ(empty.processSample(1.0f), 0.0f);
}

TEST(VowelFormantBank, SilenceKeepsTheBandStatesAboveTheDenormalRange)
{
    Banks banks;
    updateBands(banks.first, banks.second, 0.0f, 1.0f, 0.5f, false, false);
    std::vector<float> in(4096, 0.0f), out(4096, 0.0f), out2(4096, 0.0f);
    in[0] = 1.0f;
    // 64 blocks of 4096 frames are about six seconds at 44100 Hz. The impulse is removed after the
    // first block, leaving the bands plenty of silence to decay in.
    for (int block = 0; block < 64; ++block)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        banks.first.processAdd(in.data(), in.data(), out.data(), out2.data(), 4096);
        in[0] = 0.0f;
    }
    for (int i = 0; i < 5; ++i)
    {
        // The state has to end between the smallest normal float, about 1.2e-38, and 1e-20: held
        // up by the guard, yet far too small to hear.
        const float s = banks.first.band(i).getState2(0);
        // Without the guard the state would have decayed through denormals to 0 by now.
        EXPECT_GE(std::fabs(s), std::numeric_limits<float>::min()) << i << ": " << s;
        EXPECT_LT(std::fabs(s), 1e-20f) << i << ": the guard itself is inaudible";
    }
}
