// The drum voice's synthesis modules on their own: the kicks, the tonal, noise-band,
// sample and metallic modules and the ladder filter they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/Q7Signals.h"
#include "dsplib/instruments/drumsynth/Drum909Kick.h"
#include "dsplib/instruments/drumsynth/DrumKick.h"
#include "dsplib/instruments/drumsynth/DrumLadderFilter.h"
#include "dsplib/instruments/drumsynth/DrumMetallic.h"
#include "dsplib/instruments/drumsynth/DrumNoiseBand.h"
#include "dsplib/instruments/drumsynth/DrumSampleModule.h"
#include "dsplib/instruments/drumsynth/DrumTonal.h"
#include "dsplib/instruments/shared/WaveformTable.h"
#include "dsplib/instruments/tests/DrumTestSupport.h"

using namespace Fenn::Q7M;
using DrumTests::ContentFolder;
using DrumTests::LoadedContent;

namespace {

using TestSupport::rate;

/** A module's settings with every field at its parameter's default. */
template <class Settings>
Settings defaults(std::int32_t firstParameter, std::int32_t fields)
{
    // The loop starts at 1 because field 0 is the module's own switch, the parameter passed as
    // firstParameter, which the settings do not take here. Field f reads the descriptor f places
    // after the switch, so a module's field enumeration and its run of parameters in the table
    // must keep the same order. A field inserted in only one of them would shift every later
    // default.
    Settings s;
    const kxParameterInfo* table = DrumSynth::descriptors();
    for (std::int32_t f = 1; f < fields; ++f)
        s.set(f, table[firstParameter + f].defaultValue, rate);
    return s;
}

DrumKick::Settings kickDefaults()
{
    return defaults<DrumKick::Settings>(DrumSynth::KOn, DrumKick::NumFields);
}

Drum909Kick::Settings kick909Defaults()
{
    return defaults<Drum909Kick::Settings>(DrumSynth::MK9On, Drum909Kick::NumFields);
}

DrumTonal::Settings tonalDefaults()
{
    return defaults<DrumTonal::Settings>(DrumSynth::MKtOn, DrumTonal::NumFields);
}

DrumNoiseBand::Settings noiseDefaults()
{
    return defaults<DrumNoiseBand::Settings>(DrumSynth::MGnOn, DrumNoiseBand::NumFields);
}

DrumSampleModule::Settings sampleDefaults()
{
    return defaults<DrumSampleModule::Settings>(DrumSynth::MSm1On, DrumSampleModule::NumFields);
}

DrumMetallic::Settings metallicDefaults()
{
    return defaults<DrumMetallic::Settings>(DrumSynth::MRmOn, DrumMetallic::NumFields);
}

// Each call builds a fresh kick, so two renders start from the same state and can be compared
// sample for sample. The pitch factor is 1 and no noise band is passed.
std::vector<float> renderKick(const DrumKick::Settings& s, std::int32_t n)
{
    DrumKick kick;
    kick.start(s, nullptr, 1.0f, rate);
    std::vector<float> out;
    for (std::int32_t i = 0; i < n; ++i)
        out.push_back(kick.next());
    return out;
}

} // namespace

// The target is the pitch factor times the body frequency, while the start frequency is left
// untransposed. With a 45 Hz body, a factor of 4 puts the target at 180 Hz, above an 80 Hz start.
// A falling sweep cannot get there, so the kick has to take the target at once instead of staying
// below it.
TEST(DrumKick, APitchStartingBelowItsTargetJumpsToTheTargetAtTheFirstSample)
{
    struct Case
    {
        float startValue;
        float pitch;
        bool jumps;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 4.0f, true, "80 Hz start below the 180 Hz body two octaves up: no sweep can reach it"},
        {0.0f, 1.0f, false, "80 Hz start above the 45 Hz body sweeps down"},
        {1.0f, 4.0f, false, "a 14 kHz start sweeps down toward any body"},
    };
    for (const Case& c : cases)
    {
        DrumKick::Settings s = kickDefaults();
        s.set(DrumKick::PitchSpeed, 1.0f, rate); // the slowest fall: one step never lands on the body
        s.set(DrumKick::StartFreq, c.startValue, rate);
        DrumKick kick;
        kick.start(s, nullptr, c.pitch, rate);
        // Both getters are read before the first next(), while the frequency is still the one that
        // start() set. One sample later the jump or the first step of the sweep would already have
        // changed it.
        EXPECT_FLOAT_EQ(kick.getFrequency(), s.startFrequency) << c.why << ": the start pitch is not transposed";
        EXPECT_FLOAT_EQ(kick.getTarget(), c.pitch * s.baseFrequency) << c.why;
        kick.next();
        // The jump must land on the target, whereas a real sweep must still be above it after one
        // sample. That second check works because the slowest pitch speed was chosen above.
        if (c.jumps)
            EXPECT_FLOAT_EQ(kick.getFrequency(), kick.getTarget()) << c.why;
        else
            EXPECT_GT(kick.getFrequency(), kick.getTarget()) << c.why;
    }
}

// The blend starts at 1 and falls by one over its length in samples. At 44.1 kHz 50 ms are 2205
// samples, so one sample leaves 1 - 1/2205, about 0.99955. A length of 0 ms must not divide by
// zero and simply ends the blend with the first sample.
TEST(DrumKick, TheStartBlendLastsKStartDec)
{
    struct Case
    {
        float value;
        float blendAfterOne;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.0f, "0 ms ends the blend after the first sample"},
        {1.0f, 1.0f - 1.0f / 2205.0f, "50 ms at 44.1 kHz moves by 1/2205 per sample"},
    };
    for (const Case& c : cases)
    {
        DrumKick::Settings s = kickDefaults();
        s.set(DrumKick::StartDec, c.value, rate);
        DrumKick kick;
        kick.start(s, nullptr, 1.0f, rate);
        kick.next();
        // One step of the 50 ms blend is about 0.00045, so a tolerance of 0.000001 tells one step
        // from none or two.
        EXPECT_NEAR(kick.getStartBlend(), c.blendAfterOne, 1e-6f) << c.why;
    }
}

// These settings are accepted but must not reach the output, so the renders are compared for exact
// equality over 2048 samples, about 46 ms. A rounding difference would already fail the test.
TEST(DrumKick, TheClickNoiseAndReservedParametersChangeNothing)
{
    const std::vector<float> reference = renderKick(kickDefaults(), 2048);
    const DrumKick::Field fields[] = {DrumKick::ClickNoizLev, DrumKick::ClickNoizStyle,   DrumKick::ClickNoizFilt,
                                      DrumKick::ClickNoizDec, DrumKick::ClickNoizFiltDec, DrumKick::ClickNoizPitch,
                                      DrumKick::Reserved4,    DrumKick::Reserved5};
    for (DrumKick::Field f : fields)
    {
        DrumKick::Settings s = kickDefaults();
        s.set(f, 0.123f, rate);
        EXPECT_EQ(renderKick(s, 2048), reference) << "field " << f;
    }
    // The counter-check: a parameter that does act has to make the same comparison fail. Without
    // it, a render that ignored all its settings would pass the loop above.
    DrumKick::Settings loud = kickDefaults();
    loud.set(DrumKick::Dist, 1.0f, rate);
    EXPECT_NE(renderKick(loud, 2048), reference) << "while the drive does change the kick";
}

TEST(Drum909Kick, TheOldModesPlayOnlyTheAttackShapeDuringTheAttack)
{
    // Noise only in the left channel of the widest band, the kick's noise source.
    std::vector<std::int16_t> noise(4096);
    // A fixed, uneven pattern instead of random numbers, so every render reads the same noise and
    // any difference between two renders comes from the noise level alone.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::int16_t>(i % 7 == 0 ? 20000 : -3000);
    // The band holds a plain pointer into the vector, which therefore has to outlive the kicks and
    // must not be resized while they render.
    const DrumBand band{noise.data(), 4096, 1};
    struct Case
    {
        float mode;
        bool noiseHeard;
        const char* why;
    };
    // Four modes share the range from 0 to 1, so they lie a third apart: 0, 1/3, 2/3 and 1.
    const Case cases[] = {
        {0.0f, false, "80old: the attack shape times the body level, nothing else"},
        {1.0f / 3.0f, false, "808 likewise"},
        {2.0f / 3.0f, true, "909 plays body and noise from the start"},
        {1.0f, true, "90old likewise"},
    };
    for (const Case& c : cases)
    {
        // Renders one hit that differs from its counterpart in nothing but the noise level.
        auto render = [&](float noiseLevel) {
            Drum909Kick::Settings s = kick909Defaults();
            s.set(Drum909Kick::NineMode, c.mode, rate);
            s.set(Drum909Kick::NoiseAtt, 1.0f, rate); // 5 ms of attack
            s.set(Drum909Kick::NoiseLev, noiseLevel, rate);
            Drum909Kick kick;
            kick.start(s, &band, 4096, 1.0f, rate);
            std::vector<float> out;
            // 200 samples are about 4.5 ms and the attack lasts 5 ms, or 220 samples. The render
            // thus ends inside the attack. A longer one would run past the stretch this test is
            // about.
            for (int i = 0; i < 200; ++i)
                out.push_back(kick.next());
            return out;
        };
        // Noise is heard if turning its level from 0 to 1 changes any sample. This needs no
        // knowledge of what the kick itself should sound like.
        const bool differs = render(0.0f) != render(1.0f);
        EXPECT_EQ(differs, c.noiseHeard) << c.why;
    }
}

// The test runs its own small oscillator beside the module and compares them sample by sample. All
// that could bend the wave is switched off first, so what is left is a table read, a clamp and a
// fixed level.
TEST(DrumTonal, WithoutModulationPartialsAndDriveItPlaysTheSharedWaveAtItsGlidingPitch)
{
    DrumTonal::Settings s = tonalDefaults();
    s.set(DrumTonal::HarmLevel, 0.0f, rate);
    s.set(DrumTonal::HarmWidth, 0.0f, rate);
    s.set(DrumTonal::FM, 0.0f, rate);
    s.set(DrumTonal::FM2, 0.0f, rate);
    s.set(DrumTonal::Dist, 0.0f, rate);
    s.set(DrumTonal::Attack, 0.0f, rate);
    DrumTonal tonal;
    tonal.start(s, 1.0f, rate);
    // The module picks its rendering form from the settings at the start. Checking the number
    // makes sure that the comparison below exercises the reduced form.
    EXPECT_EQ(tonal.getForm(), 5) << "the cheapest form: no modulators, no partials";

    // Increments are in cycles per sample. The pitch begins at a multiple of the base and each
    // sample removes the fraction pitchCoefficient of the remaining distance, so it approaches the
    // base without passing it while that coefficient lies between 0 and 1.
    const float base = s.frequency / rate;
    float pitch = base * s.pitchMultiple;
    // The wave starts three quarters into its cycle. The phase is not wrapped in this loop, so the
    // table read has to accept phases beyond one cycle.
    float phase = 0.75f;
    const float level = s.level * s.normaliser;
    for (int i = 0; i < 4000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        tonal.next(l, r);
        // The expected value uses the phase before it is advanced, as the module outputs first and
        // steps afterwards. The clamp comes before the level, so it limits the wave and not the
        // final output. The level stays constant because the envelope has not begun to fall within
        // these 4000 samples, about 91 ms.
        const float expected = std::clamp(WaveformTable::read(phase), -1.0f, 1.0f) * level;
        ASSERT_NEAR(l, expected, 1e-6f) << "sample " << i;
        ASSERT_EQ(l, r);
        phase += pitch;
        pitch += (base - pitch) * s.pitchCoefficient;
    }
    EXPECT_NEAR(tonal.getCurrentIncrement(), base, 1e-3f * base) << "the pitch has fallen to its base";
}

// The plain range is 30 + 970t Hz and the switched one 300 + 9700t Hz. At t = 0.5 that is 515 Hz
// against 5150 Hz.
TEST(DrumTonal, TheTimesTenSwitchMultipliesTheFrequencyRange)
{
    for (float t : {0.0f, 0.1f, 0.5f, 1.0f})
    {
        EXPECT_FLOAT_EQ(DrumTonal::Settings::frequencyOf(t, true), 10.0f * DrumTonal::Settings::frequencyOf(t, false));
        DrumTonal::Settings s = tonalDefaults();
        s.set(DrumTonal::Freq, t, rate);
        // The switch is set after the frequency on purpose. The settings have to remember the raw
        // parameter value and work the frequency out again, or the result would depend on the
        // order in which parameters arrive.
        s.set(DrumTonal::FreqX10, 1.0f, rate);
        EXPECT_FLOAT_EQ(s.frequency, 300.0f + 9700.0f * t) << "the switch re-applies the frequency";
    }
}

// One parameter drives two values. Up to 0.9 the attack is the value divided by 1000 and the
// fade-in stays 0. Above that the attack is held at 0.0009 and the fade-in grows by half the
// excess: 0.95 gives 0.05 / 2 = 0.025 and 1.0 gives 0.05.
TEST(DrumTonal, AttackValuesUpToNinetyPercentGiveNoFadeIn)
{
    struct Case
    {
        float value;
        float attack;
        float fadeIn;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},       {0.5f, 0.0005f, 0.0f},  {0.9f, 0.0009f, 0.0f},
        {0.95f, 0.0009f, 0.025f}, {1.0f, 0.0009f, 0.05f},
    };
    for (const Case& c : cases)
    {
        DrumTonal::Settings s = tonalDefaults();
        s.set(DrumTonal::Attack, c.value, rate);
        EXPECT_NEAR(s.attack, c.attack, 1e-7f) << c.value;
        EXPECT_NEAR(s.fadeIn, c.fadeIn, 1e-6f) << c.value;
    }
}

TEST(DrumTonal, OnlyAWidthDetunesTheChannelsApart)
{
    struct Case
    {
        float width;
        bool equal;
    };
    for (const Case c : {Case{0.0f, true}, Case{0.5f, false}})
    {
        DrumTonal::Settings s = tonalDefaults();
        s.set(DrumTonal::HarmWidth, c.width, rate);
        DrumTonal tonal;
        tonal.start(s, 1.0f, rate);
        // The flag latches: a single differing sample keeps it false for the rest of the run.
        // Width 0 must therefore give identical channels throughout, while for width 0.5 one
        // difference is enough.
        bool equal = true;
        for (int i = 0; i < 2000; ++i)
        {
            float l = 0.0f, r = 0.0f;
            tonal.next(l, r);
            equal = equal && l == r;
        }
        EXPECT_EQ(equal, c.equal) << "width " << c.width;
    }
}

// The content has noise in band 11 and silence in the others, so the output level tells which
// bands were read. The depth of the density envelope is set to 0, since the envelope would
// otherwise move the reading position during the hit.
TEST(DrumNoiseBand, FullDensityWithoutItsEnvelopeReadsOnlyTheWidestBand)
{
    // Only the widest band of each set holds noise.
    ContentFolder folder(4096, [](std::int32_t band, std::int32_t frame, std::int32_t channel) {
        return band == 11 ? DrumTests::noiseValue(band, frame, channel) : std::int16_t(0);
    });
    LoadedContent loaded(folder);
    ASSERT_TRUE(loaded.content);
    auto rms = [&](float density, float width) {
        DrumNoiseBand::Settings s = noiseDefaults();
        s.set(DrumNoiseBand::Density, density, rate);
        s.set(DrumNoiseBand::DensityEnvDepth, 0.0f, rate);
        s.set(DrumNoiseBand::Width, width, rate);
        DrumNoiseBand noise;
        noise.start(s, *loaded.content, rate);
        double sum = 0.0;
        for (int i = 0; i < 4000; ++i)
        {
            float l = 0.0f, r = 0.0f;
            noise.next(l, r);
            sum += static_cast<double>(l) * l;
        }
        return std::sqrt(sum / 4000.0);
    };
    // Both widths are tried, so that neither way of producing the channels may pick another band.
    for (float width : {1.0f, 0.0f})
    {
        EXPECT_GT(rms(1.0f, width), 1e-3) << "width " << width << ": the widest band sounds";
        EXPECT_LT(rms(0.5f, width), 1e-6) << "width " << width << ": the middle bands are silent here";
    }
}

// Six menu entries lie 0.2 apart, but there are three band sets. Entries 3 to 5 must fall back to
// set 0, as using the entry number as an index would reach past the sets.
TEST(DrumNoiseBand, SpectrumEntriesWithoutABandSetPlayTheFirst)
{
    struct Case
    {
        float value;
        std::int32_t set;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0, "Noise"}, {0.2f, 1, "OH909"}, {0.4f, 2, "RD909"}, {0.6f, 0, "\"4\" has no set of its own"},
        {0.8f, 0, "\"5\""}, {1.0f, 0, "\"6\""},
    };
    for (const Case& c : cases)
    {
        DrumNoiseBand::Settings s = noiseDefaults();
        s.set(DrumNoiseBand::Spektrum, c.value, rate);
        EXPECT_EQ(s.bandSet, c.set) << c.why;
    }
}

TEST(DrumNoiseBand, CountModeFinishesOnlyAfterItsLastGrain)
{
    ContentFolder folder;
    LoadedContent loaded(folder);
    ASSERT_TRUE(loaded.content);
    struct Case
    {
        float depth;
        std::int32_t grains;
        bool finishes;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 1, false, "one grain: it is the hit's own, no later grain marks the end"},
        {0.25f, 3, true, "three grains: the third is the last"},
    };
    for (const Case& c : cases)
    {
        DrumNoiseBand::Settings s = noiseDefaults();
        s.set(DrumNoiseBand::GrainMode, 0.0f, rate);
        s.set(DrumNoiseBand::GrainSpeedEnvDepth, c.depth, rate);
        // Checks the mapping first, so that a changed grain count shows up here and not as a
        // puzzling result of the long render.
        ASSERT_EQ(s.grainCount, c.grains);
        DrumNoiseBand noise;
        noise.start(s, *loaded.content, rate);
        for (int i = 0; i < 3 * 44100; ++i)
        {
            float l = 0.0f, r = 0.0f;
            noise.next(l, r);
        }
        EXPECT_EQ(noise.isFinished(), c.finishes) << c.why;
    }
}

// The gain that evens out the source starts with a limit of 600 and may only be tightened during a
// hit. If it could rise again, the level would pump between grains.
TEST(DrumNoiseBand, ALoudSourceLowersTheGainLimitForTheRestOfTheHit)
{
    ContentFolder folder;
    LoadedContent loaded(folder);
    ASSERT_TRUE(loaded.content);
    DrumNoiseBand::Settings s = noiseDefaults();
    s.set(DrumNoiseBand::AntiBoost, 0.0f, rate);
    DrumNoiseBand noise;
    noise.start(s, *loaded.content, rate);
    float limit = noise.getGainLimit();
    EXPECT_FLOAT_EQ(limit, 600.0f);
    for (int i = 0; i < 4000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        noise.next(l, r);
        ASSERT_LE(noise.getGainLimit(), limit) << "the limit never rises again";
        // The limit is carried along, so each sample is compared with the one before it and not
        // just with the starting value.
        limit = noise.getGainLimit();
        // Whatever gain was applied, the output stays within level times trim times normaliser.
        // The factor 1.0001 leaves room for float rounding.
        ASSERT_LE(std::fabs(l), s.level * s.trim * s.normaliser * 1.0001f);
    }
    EXPECT_LT(limit, 600.0f);
}

TEST(DrumNoiseBand, OnlyEnvRandStartsEveryHitWithAnotherGrainSequence)
{
    ContentFolder folder;
    LoadedContent loaded(folder);
    ASSERT_TRUE(loaded.content);
    struct Case
    {
        float mode;
        bool repeats;
        const char* why;
    };
    for (const Case c : {Case{0.5f, false, "Env-Rand"}, Case{1.0f, true, "Env"}, Case{0.0f, true, "Count"}})
    {
        DrumNoiseBand::Settings s = noiseDefaults();
        s.set(DrumNoiseBand::GrainMode, c.mode, rate);
        s.set(DrumNoiseBand::GrainSpeed, 0.5f, rate);
        // Each hit uses a new module object. Env-Rand must still differ from hit to hit, so its
        // seed has to come from something that outlives the object.
        auto hit = [&] {
            DrumNoiseBand noise;
            noise.start(s, *loaded.content, rate);
            std::vector<float> out;
            for (int i = 0; i < 8000; ++i)
            {
                float l = 0.0f, r = 0.0f;
                noise.next(l, r);
                out.push_back(l);
            }
            return out;
        };
        // For Env-Rand a chance match needs both later hits to draw the first one's seed, 1 in
        // 10000 each, so about 1 in 100 million. The other modes must match exactly.
        const auto first = hit();
        bool same = true;
        // Two draws from 10000 seeds can meet; three hits in a row all alike cannot, by chance.
        for (int k = 0; k < 2; ++k)
            same = same && hit() == first;
        EXPECT_EQ(same, c.repeats) << c.why;
    }
}

// Sixteen menu entries share seven recordings, numbered 0 to 6. Entry 9, for instance, is held at
// recording 6.
TEST(DrumSampleModule, MenuEntriesBeyondTheLastRecordingPlayIt)
{
    for (std::int32_t item = 0; item < 16; ++item)
    {
        DrumSampleModule::Settings s = sampleDefaults();
        s.set(DrumSampleModule::Sample, static_cast<float>(item) / 15.0f, rate);
        EXPECT_EQ(s.sample, std::min(item, 6)) << "menu entry " << item;
    }
}

TEST(DrumSampleModule, SettingsMapToTheirPathsAndDecays)
{
    struct Case
    {
        DrumSampleModule::Field field;
        float value;
        bool swing;
        bool linear;
        const char* why;
    };
    // The low-pass mode's default is "24db LIN-DEC": the modules decay linearly unless set otherwise.
    const Case cases[] = {
        {DrumSampleModule::Clip, 0.0f, false, true, "Normal"},
        {DrumSampleModule::Clip, 0.5f, false, true, "Clip renders as Normal"},
        {DrumSampleModule::Clip, 1.0f, true, true, "Swing"},
        {DrumSampleModule::ClipLPMode, 1.0f, false, true, "24db LIN-DEC adds the linear decay"},
        {DrumSampleModule::ClipLPMode, 2.0f / 3.0f, false, false, "12"},
        {DrumSampleModule::ClipLPMode, 0.0f, false, false, "24"},
    };
    for (const Case& c : cases)
    {
        // Starts from the defaults for each row, so a row shows the effect of its one field. This
        // is why the clip rows still expect a linear decay.
        DrumSampleModule::Settings s = sampleDefaults();
        s.set(c.field, c.value, rate);
        EXPECT_EQ(s.swing, c.swing) << c.why;
        EXPECT_EQ(s.linearDecay, c.linear) << c.why;
    }
}

// In swing mode the release sets the knee, and 0 is the extreme that could lead to infinite or
// undefined samples. The settings hold the knee at 0.001 or more, and the render then confirms
// that both channels stay finite.
TEST(DrumSampleModule, ASwingKneeOfZeroStaysFinite)
{
    ContentFolder folder;
    LoadedContent loaded(folder);
    ASSERT_TRUE(loaded.content);
    DrumSampleModule::Settings s = sampleDefaults();
    s.set(DrumSampleModule::Clip, 1.0f, rate);
    s.set(DrumSampleModule::Release, 0.0f, rate);
    EXPECT_GE(s.knee, 1e-3f);
    DrumSampleModule module;
    module.start(s, *loaded.content, rate);
    for (int i = 0; i < 4000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        module.next(1.0f, l, r);
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "sample " << i;
    }
}

TEST(DrumSampleModule, WidthZeroPlaysTheLeftChannelOnBothSides)
{
    // Left and right of the recordings differ: left positive, right negative.
    ContentFolder folder(4096, [](std::int32_t, std::int32_t frame, std::int32_t channel) {
        // The left value runs from 8000 to 8990, which fits 16 bits and stays positive. The right
        // one is a constant -8000, so the sign alone shows which channel is heard.
        return static_cast<std::int16_t>(channel == 0 ? 8000 + (frame % 100) * 10 : -8000);
    });
    LoadedContent loaded(folder);
    ASSERT_TRUE(loaded.content);
    for (float width : {0.0f, 1.0f})
    {
        DrumSampleModule::Settings s = sampleDefaults();
        s.set(DrumSampleModule::Width, width, rate);
        DrumSampleModule module;
        module.start(s, *loaded.content, rate);
        bool equal = true;
        bool leftPositive = true;
        for (int i = 0; i < 1000; ++i)
        {
            float l = 0.0f, r = 0.0f;
            module.next(1.0f, l, r);
            equal = equal && l == r;
            leftPositive = leftPositive && l >= 0.0f;
        }
        // Width 1 must make the channels differ, which proves that the recording really is stereo
        // and that equality at width 0 is not trivial.
        EXPECT_EQ(equal, width == 0.0f) << "width " << width;
        EXPECT_TRUE(leftPositive) << "width " << width << ": unfiltered, the left channel keeps its sign";
    }
}

// The first module is started before the switch is set and keeps the increments it worked out
// then, so one settings object serves both. Each increment is compared, since halving just the
// first would change the ratios between the oscillators.
TEST(DrumMetallic, Freq05HalvesAllThreeFrequencies)
{
    DrumMetallic::Settings s = metallicDefaults();
    DrumMetallic normal;
    normal.start(s, nullptr, 1.0f, rate);
    s.set(DrumMetallic::Freq05, 1.0f, rate);
    DrumMetallic halved;
    halved.start(s, nullptr, 1.0f, rate);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(halved.getIncrement(i), 0.5f * normal.getIncrement(i)) << "oscillator " << i + 1;
    EXPECT_NEAR(normal.getIncrement(1) / normal.getIncrement(0), s.ratio2, 1e-5f);
}

TEST(DrumMetallic, WithoutAttackTheOscillatorsSoundFromTheFirstSample)
{
    struct Case
    {
        float attack;
        float flam;
        bool steppingAtOnce;
        const char* why;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true, "no attack, no flam"},
        {1.0f, 0.0f, false, "a 1 ms attack comes first"},
        {0.0f, 0.5f, false, "the flam holds the first oscillator back"},
    };
    for (const Case& c : cases)
    {
        DrumMetallic::Settings s = metallicDefaults();
        s.set(DrumMetallic::Att, c.attack, rate);
        s.set(DrumMetallic::Flam, c.flam, rate);
        DrumMetallic metal;
        metal.start(s, nullptr, 1.0f, rate);
        // One sample is enough: without attack and flam the oscillators step at once, and with
        // either of them this sample still belongs to the wait.
        metal.next();
        EXPECT_EQ(metal.isStepping(), c.steppingAtOnce) << c.why;
    }
}

// A constant input is the simplest way to tell the taps apart. Once the filter has settled all its
// stages hold the same value, so a tap that subtracts one stage from another gives 0, while a
// low-pass tap keeps a scaled copy of the input.
TEST(DrumLadderFilter, TheTapsPassOrBlockASteadyInput)
{
    struct Case
    {
        DrumLadderFilter::Tap tap;
        bool passes;
        const char* why;
    };
    const Case cases[] = {
        {DrumLadderFilter::LowPass4, true, "four poles of low-pass pass DC"},
        {DrumLadderFilter::LowPass1, true, "one pole too"},
        {DrumLadderFilter::BandPass, false, "s4 - s2 is zero at DC"},
        {DrumLadderFilter::HighPass, false, "s1 - u is zero at DC"},
    };
    for (const Case& c : cases)
    {
        DrumLadderFilter filter;
        DrumLadderFilter::Settings s;
        s.tap = c.tap;
        s.cutoff = 0.5f;
        s.mono = true;
        filter.setup(s, rate);
        float y = 0.0f;
        // 20000 samples, about 0.45 s, let the start transient die away. Each pass overwrites y,
        // so only the settled output is judged.
        for (int i = 0; i < 20000; ++i)
            y = filter.processMono(0.5f);
        // The passing taps settle at 0.3166368 times the input, about 0.158 for 0.5. The blocking
        // ones are held to a much tighter limit around 0.
        if (c.passes)
            EXPECT_NEAR(y, 0.3166368f * 0.5f, 0.01f) << c.why;
        else
            EXPECT_NEAR(y, 0.0f, 1e-4f) << c.why;
    }
}
