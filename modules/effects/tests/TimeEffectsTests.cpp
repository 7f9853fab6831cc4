/*
 * Checks what the time effects display, how their voices keep time and how they treat settings
 * outside the useful range. A typical test adds a module, sets parameters or reads JSON settings,
 * renders noise, ramps or silence through process, and then compares the output or the state of
 * the active voice with numbers worked out by hand. Order matters: a parameter reaches the voice
 * with a control tick or a rendered block, and a changed history length once the voices are
 * rebuilt. Unless a test changes the rate, sample counts assume 44.1 kHz.
 */
#include "TimeEffectsTestSupport.h"

#include "engine/modules/oscillators/OscContexts.h"
#include "modules/effects/drive/GranularShifterEffect.h"
#include "modules/effects/time/SampleAndHoldEffect.h"
#include "modules/effects/time/SlowdownEffect.h"
#include "modules/effects/time/ZntGranulator.h"
#include "modules/effects/time/ZntRotarySpeaker.h"
#include "modules/effects/time/ZntWaveguide.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace EffectTests;
using Znt::SampleAndHoldEffect;
using Znt::SlowdownEffect;
using Znt::ZntGranulator;
using Znt::ZntRotarySpeaker;
using Znt::ZntWaveguide;

namespace {

// A layer whose channels are bent by the test, as a layer's smoothed pitch bend.
class BendingLayer : public Znt::Testing::TestLayer, public Znt::OscLayerContext
{
public:
    using Znt::Testing::TestLayer::TestLayer;
    int getNumHeldNotes() override { return 0; }
    bool isPortamentoLegato() override { return false; }
    bool isPortamentoRestoringVoices() override { return false; }
    float getSharedGlideOffset() override { return 0.0f; }
    void setSharedGlideOffset(float) override {}
    // The channel indexes the array unchecked, so it has to be within 0..15. Values are in
    // semitones, unlike the 0..1 positions that the module's pitchBend takes.
    float getChannelPitchBend(int channel) override { return bends[static_cast<std::size_t>(channel)]; }

    std::array<float, 16> bends{};
};

class TimeEffectsTest : public TimeEffectsFixture
{
protected:
    // A sample-and-hold with settings, at a level (0: a voice per note).
    SampleAndHoldEffect* sampleAndHold(const std::string& settings, int level = 1)
    {
        // A module that could not be added is returned as null, with its settings left unread.
        auto* module = add<SampleAndHoldEffect>("@SampleAndHoldFX", level);
        if (module != nullptr)
            readSettings(*module, settings);
        return module;
    }

    // Captures in a block of a ramp that never repeats a value: the samples whose output is their own input.
    static std::size_t captures(SampleAndHoldEffect& module, std::size_t frames)
    {
        std::vector<float> ramp(frames);
        // Starting at 1 keeps an output of 0 from matching the first input. Whole numbers stay
        // exact in a float up to 2^24, so neighbouring samples remain distinct and a held value
        // equals its input just once, where it was captured.
        for (std::size_t i = 0; i < frames; ++i)
            ramp[i] = 1.0f + static_cast<float>(i);
        const Stereo out = process(module, ramp, ramp);
        std::size_t count = 0;
        for (std::size_t i = 0; i < frames; ++i)
            count += out.left[i] == ramp[i] ? 1 : 0;
        return count;
    }
};

} // namespace

// Every one of the six -----------------------------------------------------------------------------------

TEST_F(TimeEffectsTest, DryWetZeroPassesTheInputExactlyWhateverTheEffectIsDoing)
{
    using Settings = std::vector<std::pair<int, float>>;
    struct Case
    {
        const char* id;
        Settings busy;   // before the mix drops to 0
        Settings rearm;  // while the mix settles
        Settings during; // right before the compared run
    };
    // The Granulator's trigger goes 1, 0, 1 across the three phases, so a fresh rising edge falls
    // right before the compared run. The sample-and-hold changes its octave at that same point.
    const Case cases[] = {
        {"@Granulator",
         {{ZntGranulator::Trigger, 1.0f}, {ZntGranulator::Simult, 1.0f}, {ZntGranulator::Feedback, 1.0f}},
         {{ZntGranulator::Trigger, 0.0f}},
         {{ZntGranulator::Trigger, 1.0f}}},
        {"@GranularShifter", {{Znt::GranularShifterEffect::DelaySize, 0.0f}}, {}, {}},
        {"@RotarySpeaker", {{ZntRotarySpeaker::TopSpeed, 1.0f}}, {}, {}},
        {"@Slowdown", {{SlowdownEffect::Engaged, 1.0f}, {SlowdownEffect::Speed, 0.0f}}, {}, {}},
        {"@SampleAndHoldFX", {{SampleAndHoldEffect::Base, 0.2f}}, {}, {{SampleAndHoldEffect::Sub, 1.0f}}},
        {"@Waveguide", {{ZntWaveguide::Coupling, 1.0f}, {ZntWaveguide::Feedback, 1.0f}}, {}, {}},
    };
    const auto left = uniformNoise(8192, 11, 1.0f);
    const auto right = uniformNoise(8192, 12, 1.0f);
    const auto set = [](Znt::ZntEffect& module, const Settings& values) {
        for (const auto& [index, value] : values)
            module.setParameter(index, value);
    };
    for (const Case& c : cases)
    {
        auto* module = add<Znt::ZntEffect>(c.id);
        ASSERT_NE(module, nullptr) << c.id;
        set(*module, c.busy);
        // This first run fills delay lines and starts grains with the mix still at its default, so
        // there is wet signal that could leak once the mix is 0.
        process(*module, left, right);
        module->setParameter(Znt::ZntEffect::DryWet, 0.0f);
        set(*module, c.rearm);
        process(*module, left, right); // long enough for a gliding mix to settle on 0
        set(*module, c.during);
        const Stereo out = process(*module, left, right);
        // The comparison is exact, so even a rounding error from multiplying and adding the dry
        // signal back would fail.
        EXPECT_EQ(out.left, left) << c.id;
        EXPECT_EQ(out.right, right) << c.id;
    }
}

// Rotary speaker -----------------------------------------------------------------------------------------

TEST_F(TimeEffectsTest, TheRotarySpeakerShowsSpeedsFrequenciesAndResonanceFromItsSettings)
{
    auto* module = add<ZntRotarySpeaker>("@RotarySpeaker");
    struct Case
    {
        const char* why;
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {"default bottom speed", ZntRotarySpeaker::BottomSpeed, 0.0f, "40.0 RPM"},
        {"default top speed", ZntRotarySpeaker::TopSpeed, 0.0f, "48.0 RPM"},
        {"default split", ZntRotarySpeaker::SplitFrequency, 1.0f, "400 Hz"},
        {"default horn", ZntRotarySpeaker::HornFrequency, 1.0f, "1.70 kHz"},
        {"default split resonance", ZntRotarySpeaker::SplitRez, 0.25f, "25 %"},
        {"fastest bottom", ZntRotarySpeaker::BottomSpeed, 1.0f, "342.0 RPM"},
    };
    // The value is passed to the display call directly, so the module's own parameters stay at
    // their defaults for the loop below.
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.why;
    for (int index = ZntRotarySpeaker::BottomSpeed; index < ZntRotarySpeaker::NumParameters; ++index)
        EXPECT_EQ(module->getParameterDisplay(index, module->getParameter(index)),
                  module->getParameterDisplay(index, module->getParameterDefaultValue(index)));

    readSettings(
        *module,
        R"({"minSplitFrequency":400,"maxSplitFrequency":100,"minHornFrequency":999.6,"maxHornFrequency":1000})");
    // The value 1 maps to the configured maximum whichever limit is larger: 400 + 1 * (100 - 400)
    // = 100.
    EXPECT_EQ(module->getParameterDisplay(ZntRotarySpeaker::SplitFrequency, 1.0f), "100 Hz")
        << "a minimum above the maximum reverses the mapping";
    // The unit is chosen before rounding: 999.6 is below 1000 and stays in Hz, although it then
    // prints as 1000.
    EXPECT_EQ(module->getParameterDisplay(ZntRotarySpeaker::HornFrequency, 0.0f), "1000 Hz") << "999.6 Hz, below 1 kHz";
    EXPECT_EQ(module->getParameterDisplay(ZntRotarySpeaker::HornFrequency, 1.0f), "1.00 kHz");
}

TEST_F(TimeEffectsTest, TheRotaryModulatorsTurnAtTheirRevolutionsPerMinute)
{
    auto* module = add<ZntRotarySpeaker>("@RotarySpeaker");
    const auto* voice = activeVoice<ZntRotarySpeaker::Voice>(*module);
    struct Mark
    {
        const char* why;
        std::size_t at; // samples since the reset
        float bottom;   // phase of the first bottom modulator (40 RPM: 1.5 s a cycle)
        float top;      // phase of the first top modulator (48 RPM: 1.25 s a cycle)
    };
    // The phase is a triangle that climbs from 0 to 1 in half a cycle and falls back in the other
    // half. Half a top cycle is 27562.5 samples, so at 33075 the top has covered 1.2 halves and
    // reads 2 - 1.2 = 0.8. At 55125 the bottom has covered 1.667 halves and reads 0.333.
    const Mark marks[] = {
        {"a quarter of the top cycle", 13781, 13781.0f / 33075.0f, 0.5f},
        {"half the bottom cycle", 33075, 1.0f, 0.8f},
        {"the whole top cycle", 55125, 0.3333333f, 0.0f},
        {"the whole bottom cycle", 66150, 0.0f, 0.4f},
    };
    std::size_t done = 0;
    for (const Mark& m : marks)
    {
        // Positions count from the reset, so just the distance from the previous mark is rendered.
        // The subtraction is unsigned, which requires the marks to be in ascending order.
        renderSilence(*module, m.at - done);
        done = m.at;
        EXPECT_NEAR(voice->getBottomA().phase, m.bottom, 2e-3f) << m.why;
        EXPECT_NEAR(voice->getTopA().phase, m.top, 2e-3f) << m.why;
    }
}

TEST_F(TimeEffectsTest, ARotarySpeedChangeKeepsThePhaseAndTheDirection)
{
    auto* module = add<ZntRotarySpeaker>("@RotarySpeaker");
    const auto* voice = activeVoice<ZntRotarySpeaker::Voice>(*module);
    // The bottom modulators peak at 33075 samples, so at 40000 the phase is back down to about
    // 0.79 with a negative step.
    renderSilence(*module, 40000); // past the top of the bottom modulators: falling
    const float phase = voice->getBottomA().phase;
    ASSERT_LT(voice->getBottomA().step, 0.0f);
    module->setParameter(ZntRotarySpeaker::BottomSpeed, 1.0f);
    module->controlBlockTick();
    EXPECT_EQ(voice->getBottomA().phase, phase) << "no jump";
    // 342 RPM is 5.7 turns a second. The factor 2 is there because one turn crosses the 0..1 range
    // twice, giving about -0.000259 a sample.
    EXPECT_FLOAT_EQ(voice->getBottomA().step, -2.0f * (342.0f * 0.016666668f * (1.0f / 44100.0f)))
        << "still falling, faster";
}

TEST_F(TimeEffectsTest, ANewRateSizesTheRotaryLinesAndClearsThem)
{
    auto* module = add<ZntRotarySpeaker>("@RotarySpeaker");
    const auto* voice = activeVoice<ZntRotarySpeaker::Voice>(*module);
    // These are 1 s, 40 ms and 35 ms. The last is 1543.5 samples at 44.1 kHz, cut to 1543, while
    // at 88.2 kHz it is exactly 3087, so doubling the old length would be one short.
    EXPECT_EQ(voice->getTapLineLength(), 44100u);
    EXPECT_EQ(voice->getCrossLine40Length(), 1764u);
    EXPECT_EQ(voice->getCrossLine35Length(), 1543u);
    // Noise is left in the lines, so without clearing them the silent run below would play some of
    // it back.
    process(*module, uniformNoise(4096, 3, 0.5f), uniformNoise(4096, 4, 0.5f));
    runAt(88200.0f);
    module->setSampleRate(88200.0f);
    EXPECT_EQ(voice->getTapLineLength(), 88200u);
    EXPECT_EQ(voice->getCrossLine40Length(), 3528u);
    EXPECT_EQ(voice->getCrossLine35Length(), 3087u);
    const Stereo out = process(*module, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    EXPECT_EQ(out.left, std::vector<float>(256, 0.0f)) << "silence in, silence out once the lines are clear";
}

// Slowdown -----------------------------------------------------------------------------------------------

TEST_F(TimeEffectsTest, TheSlowdownShowsItsSpeedAsAFactorAndItsSwitch)
{
    auto* module = add<SlowdownEffect>("@Slowdown");
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // Speed maps linearly onto 0.25..1, so 0.5 gives 0.625, a tie that prints as 0.62. The switch
    // turns on strictly above 0.5.
    const Case cases[] = {{SlowdownEffect::Speed, 0.0f, "x0.25"},
                          {SlowdownEffect::Speed, 1.0f, "x1.00"},
                          {SlowdownEffect::Speed, 0.5f, "x0.62"},
                          {SlowdownEffect::Engaged, 0.5f, "OFF"},
                          {SlowdownEffect::Engaged, 0.51f, "ON"}};
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
}

TEST_F(TimeEffectsTest, EngagedAtFullSpeedTheSlowdownPlaysTheInputSampleForSample)
{
    auto* module = add<SlowdownEffect>("@Slowdown");
    // Other noise goes through first, while the effect is off. A play head that did not start at
    // the live sample would bring this older material into the output.
    process(*module, uniformNoise(1000, 5, 1.0f), uniformNoise(1000, 6, 1.0f));
    module->setParameter(SlowdownEffect::Speed, 1.0f);
    module->setParameter(SlowdownEffect::Engaged, 1.0f);
    const auto left = uniformNoise(5000, 7, 1.0f);
    const auto right = uniformNoise(5000, 8, 1.0f);
    const Stereo out = process(*module, left, right);
    EXPECT_EQ(out.left, left);
    EXPECT_EQ(out.right, right);
}

TEST_F(TimeEffectsTest, AtSpeedZeroTheSlowdownIsOvertakenAfterItsHistoryOverThreeQuarters)
{
    auto* module = add<SlowdownEffect>("@Slowdown");
    const auto* voice = activeVoice<SlowdownEffect::Voice>(*module);
    // The ring length sets when the overtaking happens, so the test stops here if it differs from
    // the one the figures below rely on.
    ASSERT_EQ(voice->getHistoryLength(), 882001u) << "20 s at 44.1 kHz, plus one";
    module->setParameter(SlowdownEffect::Speed, 0.0f);
    module->setParameter(SlowdownEffect::Engaged, 1.0f);
    // Sample t of the input is t itself, so the output names the sample it plays.
    const std::size_t frames = 1200000;
    // A float holds whole numbers exactly up to 2^24, well above 1200000, so reading a sample
    // number back loses nothing.
    std::vector<float> ramp(frames);
    for (std::size_t t = 0; t < frames; ++t)
        ramp[t] = static_cast<float>(t);
    const Stereo out = process(*module, ramp, ramp);
    EXPECT_EQ(out.left[0], 0.0f) << "the first sample after engaging is the live one";
    EXPECT_FLOAT_EQ(out.left[1000], 250.0f) << "then a quarter of the speed";
    // Playback normally rises by 0.25 a sample, so a rise of more than 1 marks the jump. The loop
    // ends at the first one; with none found, jump stays 0 and the check below fails.
    std::size_t jump = 0;
    for (std::size_t t = 1; t < frames && jump == 0; ++t)
        if (out.left[t] > out.left[t - 1] + 1.0f)
            jump = t;
    // The write head gains 1 - 0.25 = 0.75 samples on the play head at each step and laps it after
    // 882001 / 0.75, about 1176001 samples. That is why the ramp has to be longer than that.
    EXPECT_NEAR(static_cast<double>(jump), 882001.0 / 0.75, 2.0) << "the write head overtakes the play head";
    // In the 100 samples since the jump, the play head has fallen about 75 behind again, which the
    // tolerance of 100 covers.
    EXPECT_NEAR(out.left[jump + 100], ramp[jump + 100], 100.0f) << "and playback is near the newest audio";
}

TEST_F(TimeEffectsTest, TheSlowdownPlayPositionKeepsItsFractionFarIntoTheHistory)
{
    auto* module = add<SlowdownEffect>("@Slowdown");
    readSettings(*module, R"({"minPlaybackpeed":0.3})");
    module->setParameter(SlowdownEffect::Speed, 0.0f);
    renderSilence(*module, 600000); // past 2^19, where a float keeps only sixteenths
    const auto* voice = activeVoice<SlowdownEffect::Voice>(*module);
    // While disengaged the play position keeps up with the input at full rate, even with Speed at
    // 0, so engaging starts from the live sample.
    ASSERT_EQ(voice->getReadPosition(), 600000.0);
    // 0 on even samples, 1 on odd ones: the output is the fraction of the position, or its complement.
    std::vector<float> alternate(64);
    for (std::size_t i = 0; i < alternate.size(); ++i)
        alternate[i] = static_cast<float>((600000 + i) % 2);
    module->setParameter(SlowdownEffect::Engaged, 1.0f);
    const Stereo out = process(*module, alternate, alternate);
    // The setting is stored as a float, so the expected rate is 0.3f widened to double. The
    // decimal 0.3 would add a small drift with each sample.
    const double rate = static_cast<double>(0.3f);
    for (std::size_t i = 0; i < 16; ++i)
    {
        const double p = 600000.0 + rate * static_cast<double>(i);
        const double fraction = p - std::floor(p);
        // Interpolating from an even sample (0) to an odd one (1) gives the fraction itself, and
        // from odd to even its complement. For i = 1 the position is 600000.3 and the output 0.3;
        // for i = 4 it is 600001.2, between 1 and 0, and the output 0.8.
        const double expected = static_cast<long long>(std::floor(p)) % 2 == 0 ? fraction : 1.0 - fraction;
        EXPECT_NEAR(out.left[i], expected, 1e-6) << i;
    }
    EXPECT_NEAR(voice->getReadPosition(), 600000.0 + 64.0 * rate, 1e-6);
}

TEST_F(TimeEffectsTest, TheSlowdownHoldsItsSettingsWhereThePlayHeadStaysInTheHistory)
{
    struct Case
    {
        const char* why;
        const char* json;
        float seconds;
        float slowest;
        std::size_t history; // samples at 44.1 kHz once the voices are rebuilt
    };
    // Lengths are held within 0..60 s and the slowest speed within 0.01..1. The ring has one
    // sample more than the length, so 60 s gives 60 * 44100 + 1 = 2646001 and a length of 0 still
    // leaves one sample.
    const Case cases[] = {
        {"the defaults", "{}", 20.0f, 0.25f, 882001},
        {"no history at all is one sample", R"({"maxLengthSeconds":-5})", 0.0f, 0.25f, 1},
        {"a history a state cannot make any longer", R"({"maxLengthSeconds":1e9})", 60.0f, 0.25f, 2646001},
        {"a speed of 0 would stop the play head", R"({"minPlaybackpeed":0})", 20.0f, 0.01f, 882001},
        {"a negative speed would run it backwards", R"({"minPlaybackpeed":-2})", 20.0f, 0.01f, 882001},
        {"above 1 it would overtake the write head", R"({"minPlaybackpeed":3})", 20.0f, 1.0f, 882001},
    };
    for (const Case& c : cases)
    {
        auto* module = add<SlowdownEffect>("@Slowdown");
        readSettings(*module, c.json);
        EXPECT_EQ(module->slowdownSettings().maxLengthSeconds, c.seconds) << c.why;
        EXPECT_EQ(module->slowdownSettings().minPlaybackpeed, c.slowest) << c.why;
        module->rebuildVoices(false, true);
        // The voice is looked up after the rebuild, since a pointer taken earlier could refer to a
        // voice that was replaced.
        EXPECT_EQ(activeVoice<SlowdownEffect::Voice>(*module)->getHistoryLength(), c.history) << c.why;
    }

    auto* module = add<SlowdownEffect>("@Slowdown");
    readSettings(*module, R"({"maxLengthSeconds":0})");
    module->rebuildVoices(false, true);
    module->setParameter(SlowdownEffect::Engaged, 1.0f);
    const auto noise = uniformNoise(512, 9, 1.0f);
    EXPECT_EQ(process(*module, noise, noise).left, noise) << "a one-sample history passes the input even engaged";
}

TEST_F(TimeEffectsTest, ANewRateSizesTheSlowdownHistory)
{
    auto* module = add<SlowdownEffect>("@Slowdown");
    readSettings(*module, R"({"maxLengthSeconds":2})");
    module->rebuildVoices(false, true);
    runAt(48000.0f);
    module->setSampleRate(48000.0f);
    const auto* voice = activeVoice<SlowdownEffect::Voice>(*module);
    // 2 s at the new rate plus the extra sample: 2 * 48000 + 1.
    EXPECT_EQ(voice->getHistoryLength(), 96001u);
    EXPECT_EQ(voice->getWriteIndex(), 0u) << "and the voice starts over";
}

// Sample and hold ----------------------------------------------------------------------------------------

TEST_F(TimeEffectsTest, SubChoosesTheOctaveAtItsSixths)
{
    auto* module = sampleAndHold("{}");
    struct Case
    {
        float value;
        const char* text;
        float factor;
    };
    // The choice is the nearest third, so it changes at 1/6, 1/2 and 5/6: 0.16 * 3 = 0.48 rounds
    // to 0, while 0.5 * 3 = 1.5 rounds to 2. Each step down halves the factor.
    const Case cases[] = {
        {0.0f, "0", 1.0f},    {0.16f, "0", 1.0f},   {1.0f / 6.0f, "-1", 0.5f},   {0.49f, "-1", 0.5f},
        {0.5f, "-2", 0.25f},  {0.83f, "-2", 0.25f}, {5.0f / 6.0f, "-3", 0.125f}, {1.0f, "-3", 0.125f},
        {1.5f, "-3", 0.125f}, // beyond the range: the last choice, not past the table
        {-1.0f, "0", 1.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(module->getParameterDisplay(SampleAndHoldEffect::Sub, c.value), c.text) << c.value;
        module->setParameter(SampleAndHoldEffect::Sub, c.value);
        // The voice takes the new octave at the control tick; the display text above needs no
        // tick.
        module->controlBlockTick();
        EXPECT_EQ(activeVoice<SampleAndHoldEffect::Voice>(*module)->getSubFactor(), c.factor) << c.value;
    }
}

TEST_F(TimeEffectsTest, TheSampleAndHoldShowsItsTranspositions)
{
    auto* module = sampleAndHold("{}");
    struct Case
    {
        int index;
        float value;
        std::string text;
    };
    // The bipolar parameters have their zero at 0.5. Base runs over notes 0..127, so its middle,
    // 63.5, has to show as note 64.
    const Case cases[] = {
        {SampleAndHoldEffect::Fine, 0.5f, "0"},
        {SampleAndHoldEffect::Fine, 1.0f, "50"},
        {SampleAndHoldEffect::Shift, 0.5f, "0.000000"},
        {SampleAndHoldEffect::Shift, 0.0f, "-24.000000"},
        {SampleAndHoldEffect::Coarse, 0.5f, "0"},
        {SampleAndHoldEffect::Coarse, 0.0f, "-24"},
        {SampleAndHoldEffect::Coarse, 1.0f, "24"},
        {SampleAndHoldEffect::Base, 0.5f, module->getNoteNameDisplay(64)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
    for (int index : {SampleAndHoldEffect::Coarse, SampleAndHoldEffect::Fine, SampleAndHoldEffect::Shift})
        EXPECT_TRUE(module->isParameterBipolar(index)) << index;
    EXPECT_FALSE(module->isParameterBipolar(SampleAndHoldEffect::Base));
    EXPECT_FALSE(module->isParameterBipolar(SampleAndHoldEffect::DryWet));
}

TEST_F(TimeEffectsTest, FollowingTheNotesNoteSixtyNineCapturesFourHundredFortyTimesASecond)
{
    auto* module = sampleAndHold(R"({"followNotesPitch":true})", 0);
    // At level 0 voices belong to notes, so a note has to sound before there is a voice to capture
    // anything.
    module->noteOn(0, 69, 100);
    // One second holds 440 periods of 100.23 samples; where the second starts in a period decides one capture.
    EXPECT_NEAR(static_cast<double>(captures(*module, 44100)), 440.0, 1.0);
    // On its own this would put the hold near note 13, about 17 captures a second, so a count of
    // 440 shows that the note still sets the rate.
    module->setParameter(SampleAndHoldEffect::Base, 0.1f);
    EXPECT_NEAR(static_cast<double>(captures(*module, 44100)), 440.0, 1.0)
        << "\"Base\" has no say while the notes lead";
    module->setParameter(SampleAndHoldEffect::Sub, 1.0f);
    // Sub at 1 selects the factor 0.125, and 440 / 8 = 55.
    EXPECT_NEAR(static_cast<double>(captures(*module, 44100)), 55.0, 1.0) << "three octaves down";
}

TEST_F(TimeEffectsTest, AFullBendUpRaisesTheHoldRateByTheRangeUp)
{
    // The two ranges differ, so taking the wrong one for a direction would show up in the results
    // below.
    instrument->bendUp = 2;
    instrument->bendDown = 7;
    auto* module = sampleAndHold(R"({"followPitchBend":true})");
    const auto* voice = activeVoice<SampleAndHoldEffect::Voice>(*module);
    // One control block is rendered first so that the voice has worked out its unbent period, the
    // reference for the ratios below.
    renderSilence(*module, controlBlock);
    const float straight = voice->getPeriod();
    struct Case
    {
        const char* why;
        float bend;
        float semitones;
    };
    const Case cases[] = {
        {"full up: the up range", 1.0f, 2.0f},
        {"the centre leaves it", 0.5f, 0.0f},
        {"full down: the down range", 0.0f, -7.0f},
    };
    for (const Case& c : cases)
    {
        module->pitchBend(0, c.bend);
        EXPECT_EQ(module->bendSemitonesOf(0), c.semitones) << c.why;
        renderSilence(*module, controlBlock);
        // The period shrinks as the rate grows, so the unbent period goes on top. Two semitones up
        // give a ratio of 1.1225 and seven down 0.6674.
        EXPECT_NEAR(straight / voice->getPeriod(), std::exp2(c.semitones / 12.0f), 1e-5f) << c.why;
    }

    // Channels run from 0 to 15. A bend outside them must be dropped without touching a neighbour,
    // and asking for its ratio yields 1.
    module->pitchBend(16, 1.0f);
    module->pitchBend(-1, 1.0f);
    EXPECT_EQ(module->bendRatioOf(16), 1.0f) << "a channel above 15 bends neutrally";
    EXPECT_EQ(module->bendSemitonesOf(16), 0.0f);
    EXPECT_EQ(module->bendRatioOf(-1), 1.0f);
}

TEST_F(TimeEffectsTest, InALayerTheSampleAndHoldTakesTheLayersBendAtEachTick)
{
    BendingLayer layer(instrument.get(), "Layer");
    auto* module = sampleAndHold(R"({"followPitchBend":true})");
    module->setLayer(&layer);
    struct Step
    {
        const char* why;
        float bend;     // the layer's bend of channel 3
        float expected; // the module's after the tick
    };
    // The repeated bend checks that a tick without a change keeps the value, and the return to 0
    // that the centre is passed on like any other bend.
    const Step steps[] = {
        {"a new bend", 1.5f, 1.5f},
        {"the same bend again", 1.5f, 1.5f},
        {"back to the centre", 0.0f, 0.0f},
        {"a down bend", -12.0f, -12.0f},
    };
    for (const Step& step : steps)
    {
        layer.bends[3] = step.bend;
        module->controlBlockTick();
        EXPECT_EQ(module->bendSemitonesOf(3), step.expected) << step.why;
        EXPECT_FLOAT_EQ(module->bendRatioOf(3), std::exp2(step.expected / 12.0f)) << step.why;
        EXPECT_EQ(module->bendSemitonesOf(2), 0.0f) << step.why << ": other channels stay";
    }
    layer.bends[3] = std::numeric_limits<float>::quiet_NaN();
    module->controlBlockTick();
    EXPECT_TRUE(std::isnan(module->bendSemitonesOf(3))) << "a NaN counts as a change";
    // Comparisons with NaN are false except for "not equal". A change test built on the size of
    // the difference would therefore never notice the way out and the channel would stay at NaN.
    layer.bends[3] = 2.0f;
    module->controlBlockTick();
    EXPECT_EQ(module->bendSemitonesOf(3), 2.0f) << "and so does leaving it";
    // The layer is local to this test, so the module has to let go of it before it is destroyed.
    module->setLayer(nullptr);
}

TEST_F(TimeEffectsTest, AHoldRateAboveTheSampleRateCapturesEverySampleWithABoundedCounter)
{
    for (const bool oversample : {false, true})
    {
        auto* module = sampleAndHold(oversample ? R"({"oversample":true})" : "{}");
        module->setParameter(SampleAndHoldEffect::Base, 1.0f);  // about 12.5 kHz
        // Note 127 is 12544 Hz, and two octaves up make it about 50175 Hz. At 44.1 kHz that is a
        // period of 0.879 samples, less than one.
        module->setParameter(SampleAndHoldEffect::Shift, 1.0f); // two octaves up: about 50 kHz
        const auto noise = uniformNoise(20000, 13, 1.0f);
        const Stereo out = process(*module, noise, noise);
        const auto* voice = activeVoice<SampleAndHoldEffect::Voice>(*module);
        ASSERT_LT(voice->getPeriod(), 1.0f);
        // A counter that lost 1 and regained a single period of 0.879 on each sample would sink by
        // 0.121 a time, to about -2400 after 20000 samples. Slowing down again would then mean a
        // long run of needless captures.
        EXPECT_GE(voice->getCounter(), -voice->getPeriod()) << "the counter does not sink without bound";
        // With oversampling the output passes through decimators that delay it, so it cannot equal
        // the input sample for sample.
        if (!oversample)
        {
            EXPECT_EQ(out.left, noise) << "every sample captured: the wet signal is the input";
        }

        // Back to a slow rate: captures thin out within one new period.
        module->setParameter(SampleAndHoldEffect::Base, 0.5f);
        // Both at 0.5 give roughly 320 to 330 Hz, a period of some 135 samples, so the 400 samples
        // below span more than two periods.
        module->setParameter(SampleAndHoldEffect::Shift, 0.5f);
        process(*module, std::vector<float>(400, 0.0f), std::vector<float>(400, 0.0f));
        EXPECT_GT(voice->getPeriod(), 100.0f);
        EXPECT_LE(voice->getCounter(), voice->getPeriod());
        EXPECT_GE(voice->getCounter(), 0.0f);
    }
}

TEST_F(TimeEffectsTest, TheOversampledHoldPassesEachChannelAtUnitGainAfterTheDecimators)
{
    auto* module = sampleAndHold(R"({"oversample":true})");
    module->setParameter(SampleAndHoldEffect::Base, 1.0f);
    module->setParameter(SampleAndHoldEffect::Shift, 1.0f);
    // Constants of different size and sign show a swap or a mix of the channels, and a steady
    // input shows the gain once the filters have settled.
    const Stereo out = process(*module, std::vector<float>(64, 1.0f), std::vector<float>(64, -0.5f));
    EXPECT_LT(out.left[0], 0.01f) << "the two stages delay the held signal";
    EXPECT_NEAR(out.left[63], 1.0f, 1e-6f);
    EXPECT_NEAR(out.right[63], -0.5f, 1e-6f);
}

// Waveguide ----------------------------------------------------------------------------------------------

TEST_F(TimeEffectsTest, TheWaveguideShowsItsMappedValues)
{
    auto* module = add<ZntWaveguide>("@Waveguide");
    struct Case
    {
        const char* why;
        int index;
        float value;
        const char* text;
    };
    // A range symmetric about 0 shows the value against its limit, so -0.25 reads -100 %; another
    // range shows the position within it, so 0.9 of 0.9..1 reads 0 %. Scaling shows its gain in
    // decibels: 20 * log10(0.65) is -3.7.
    const Case cases[] = {
        {"Feedback 0 is -0.25 of a range symmetric about 0", ZntWaveguide::Feedback, 0.0f, "-100 %"},
        {"Coupling 0 is 0.9 of 0.9..1", ZntWaveguide::Coupling, 0.0f, "0 %"},
        {"Damping 0.5 is 4005 Hz", ZntWaveguide::Damping, 0.5f, "4.01 kHz"},
        {"Scaling 0 is a gain of 0.25", ZntWaveguide::Scaling, 0.0f, "-12.0 dB"},
        {"Scaling 1 is unity", ZntWaveguide::Scaling, 1.0f, "0.0 dB"},
        {"the default Scaling is 0.65", ZntWaveguide::Scaling, 0.53333336f, "-3.7 dB"},
        {"Pitch in percent", ZntWaveguide::Pitch, 0.5f, "50 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.why;
    EXPECT_TRUE(module->isParameterBipolar(ZntWaveguide::Feedback));
    EXPECT_FALSE(module->isParameterBipolar(ZntWaveguide::Coupling));

    readSettings(*module, R"({"minFeedback":-0.3,"maxFeedback":0.25,"minCutoff":999.6,"maxCutoff":1000})");
    EXPECT_FALSE(module->isParameterBipolar(ZntWaveguide::Feedback)) << "no longer symmetric";
    // With limits of -0.3 and 0.25 the display switches to the position in the range, so the
    // minimum reads 0 % where it read -100 % before.
    EXPECT_EQ(module->getParameterDisplay(ZntWaveguide::Feedback, 0.0f), "0 %");
    EXPECT_EQ(module->getParameterDisplay(ZntWaveguide::Damping, 0.0f), "1000 Hz");
    EXPECT_EQ(module->getParameterDisplay(ZntWaveguide::Damping, 1.0f), "1.00 kHz");
}

TEST_F(TimeEffectsTest, TheWaveguidePitchSetsTheLoopDelay)
{
    auto* module = add<ZntWaveguide>("@Waveguide");
    struct Case
    {
        const char* why;
        float pitch;
        float hz;
        float delay;
    };
    // Pitch spans notes 0..127 and the delay is 44100 / hz. Halfway between notes 63 (311.13 Hz)
    // and 64 (329.63 Hz) the table is read linearly, giving 320.38; an exact half semitone would
    // be 320.24, outside the tolerance.
    const Case cases[] = {
        {"note 0 of the default scale", 0.0f, 8.1757989f, 5394.0f},
        {"note 63.5, between two table entries", 0.5f, 320.38f, 137.65f},
        {"note 127", 1.0f, 12543.854f, 3.5157f},
    };
    for (const Case& c : cases)
    {
        EXPECT_NEAR(ZntWaveguide::getPitchFrequency(c.pitch), c.hz, c.hz * 1e-4f) << c.why;
        module->setParameter(ZntWaveguide::Pitch, c.pitch);
        applyNow(*module);
        EXPECT_NEAR(activeVoice<ZntWaveguide::Voice>(*module)->getDelaySamples(), c.delay, c.delay * 2e-4f) << c.why;
    }
}

TEST_F(TimeEffectsTest, TheWaveguideReadStaysTwoSamplesInsideItsRing)
{
    auto* module = add<ZntWaveguide>("@Waveguide");
    auto* voice = activeVoice<ZntWaveguide::Voice>(*module);
    // (2 * 44100 + 1) * 1.5 = 132301.5, cut to a whole number.
    EXPECT_EQ(voice->getRingLength(), 132301u) << "2 s at 44.1 kHz plus one, and half again";
    // A working value below 0 (the module holds its own within 0..1) folds the note down
    // by octaves: far below a hertz.
    voice->setModulation(ZntWaveguide::Pitch, -1.0f);
    applyNow(*module);
    // The delay is capped two samples short of the ring's length. Tones below 44100 / 132299,
    // about a third of a hertz, reach this cap.
    EXPECT_EQ(voice->getDelaySamples(), 132299.0f);
    // The run is longer than the ring, so writing wraps round and the read at the longest delay
    // also meets samples from the start of the run.
    const Stereo out = process(*module, uniformNoise(140000, 14, 1.0f), uniformNoise(140000, 15, 1.0f));
    for (std::size_t i = 0; i < out.left.size(); i += 1000)
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
}

TEST_F(TimeEffectsTest, AWaveguideSettingsChangeSilencesARingingLoop)
{
    auto* module = add<ZntWaveguide>("@Waveguide");
    module->setParameter(ZntWaveguide::Coupling, 1.0f);
    module->setParameter(ZntWaveguide::Damping, 1.0f);
    process(*module, uniformNoise(2048, 16, 1.0f), uniformNoise(2048, 17, 1.0f));
    const Stereo ringing = process(*module, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    // The loop must still sound after 256 samples of silent input; otherwise the silence checked
    // below would prove nothing.
    ASSERT_GT(std::fabs(ringing.left.back()), 1e-4f);
    // This setting concerns the pitch glide and leaves the loop's limits alone, so the silence
    // comes from reading settings at all, whichever one changed.
    readSettings(*module, R"({"pitchDezipperTime":0})");
    const Stereo after = process(*module, std::vector<float>(256, 0.0f), std::vector<float>(256, 0.0f));
    for (float x : after.left)
        ASSERT_LT(std::fabs(x), 1e-20f);
}
