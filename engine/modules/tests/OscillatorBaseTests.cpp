/*
 * Checks what oscillators share: how parameters are displayed and snapped, portamento, fade-in,
 * levels, key tracking and the loading of older states. Most tests build a probe oscillator, set
 * parameters by index, start notes and then look at the newest voice. Glides advance by one step
 * for each controlBlockTick, so the tests count ticks of 32 samples at 44100 Hz instead of
 * measuring time. Settings and parameters are set before the note they should affect, because a
 * voice works out its glide and fade when it starts.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "engine/modules/oscillators/OscContexts.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "framework/tuning/TuningScale.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using namespace KindTests;
using Znt::ZntOsc;

namespace {

// A layer that answers the portamento questions of its oscillators.
class PortamentoLayer : public Znt::Testing::TestLayer, public Znt::OscLayerContext
{
public:
    using Znt::Testing::TestLayer::TestLayer;
    int getNumHeldNotes() override { return heldNotes; }
    bool isPortamentoLegato() override { return legato; }
    bool isPortamentoRestoringVoices() override { return false; }
    float getSharedGlideOffset() override { return shared; }
    void setSharedGlideOffset(float semitones) override { shared = semitones; }
    float getChannelPitchBend(int) override { return 0.0f; }

    // The tests write these fields directly to set the scene. The count is not updated by noteOn,
    // so a test that wants overlapping notes must raise it itself.
    int heldNotes = 1;
    bool legato = false;
    // In semitones. Voices store their remaining glide here and a later voice picks it up, which
    // is how an unfinished glide survives a change of voice in a mono layer.
    float shared = 0.0f;
};

using OscillatorBaseTest = KindsFixture;

} // namespace

TEST_F(OscillatorBaseTest, TheCommonOscillatorParametersShowTheirMusicalValues)
{
    auto osc = make<ProbeOsc>("Osc");
    EXPECT_EQ(osc->getNumParameters(), 11);
    struct Case
    {
        int index;
        float value;
        std::string text;
        const char* why;
    };
    // The gain rows are 20 * log10(value): 0.5 gives -6.02, and 1e-8 would be -160 but stops at
    // -150. Both fade rows fit 100 ms * value cubed, as 0.2 gives 0.8. Pitch shift is -48 + 0.25 *
    // 96 = -24. Detune 0.125 is 12.5 on a scale of 100, rounded to 12, less 50, which gives -38.
    const Case cases[] = {
        {3, 0.0f, "-oo", "silence"},
        {3, 1e-8f, "-150.0 dB", "below -150 dB the display stops"},
        {3, 0.5f, "-6.0 dB", "half the level"},
        {4, 0.25f, "75:25", "left of centre"},
        {4, 0.5f, "C", "centre"},
        {6, 0.5f, "0", "no detune"},
        {6, 0.75f, "+25", "a quarter tone up"},
        {6, 0.125f, "-38", "12.5 rounds to the even 12"},
        {8, 0.0f, "Off", "no portamento"},
        {8, 1.0f, "400 ms", "the settings' maximum"},
        {2, 1.0f, "100 ms", "the longest fade"},
        {2, 0.2f, "0.8 ms", "short fades in tenths"},
        {5, 1.0f, "12", "an octave up"},
        {5, 0.5f, "0", "untransposed"},
        {7, 0.25f, "-24", "pitch shift over -48 … 48"},
        {9, 0.0f, osc->getNoteNameDisplay(0), "key tracking shows notes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(osc->getParameterDisplay(c.index, c.value), c.text) << c.why;
    EXPECT_TRUE(osc->isParameterBipolar(4));
    EXPECT_TRUE(osc->isParameterBipolar(6));
    EXPECT_FALSE(osc->isParameterBipolar(8));
    EXPECT_FLOAT_EQ(osc->getParameterDefaultValue(10), 1.0f);
    EXPECT_EQ(osc->getParameterName(10), "Keytrack hi");
}

TEST_F(OscillatorBaseTest, ATransposeRangeInTheSettingsSetsBothPitchEnds)
{
    auto osc = make<ProbeOsc>("Osc");
    picojson::value settings = picojson::value(
        picojson::object{{"transposeRange", picojson::value(std::int64_t{24})}, {"gainBoost", picojson::value(6.0)}});
    osc->getSettings()->setState(settings);
    EXPECT_EQ(osc->getParameterRange(5), (std::pair<float, float>{-24.0f, 24.0f}));
    EXPECT_EQ(osc->getParameterDisplay(5, 0.0f), "-24");
    // The boost is in decibels: 10^(6 / 20) = 1.995. Full gain now means +6 dB, so 0 dB sits at 1
    // / 1.995, about 0.501 of the parameter's travel.
    EXPECT_NEAR(osc->getOscSettings().boostFactor, 1.9952623f, 1e-5f);
    EXPECT_FALSE(osc->getOscSettings().quantizeKeyTrack) << "absent from a loaded state: no quantizing";
    EXPECT_NEAR(osc->toNormalizedValue(3, 0.0f), 1.0f / 1.9952623f, 1e-5f);
    // Pan runs from -100 to 100, so 50 becomes (50 + 100) / 200 = 0.75.
    EXPECT_NEAR(osc->toNormalizedValue(4, 50.0f), 0.75f, 1e-6f);
}

TEST_F(OscillatorBaseTest, PitchAndKeyTrackingSnapAndAZeroRangeLeavesTheValueAlone)
{
    auto osc = make<ProbeOsc>("Osc");
    float hi = 0.999f;
    osc->adjustParameterValue(10, hi);
    // 0.999 * 127 = 126.87, which snaps down to 126; rounding to nearest would have given 127.
    EXPECT_FLOAT_EQ(hi, 126.0f / 127.0f) << "key tracking snaps down";
    float pitch = 0.999f;
    osc->adjustParameterValue(5, pitch);
    // The default range of -12 to 12 has 24 steps: 0.999 * 24 = 23.98, and the nearest is 24, the
    // top of the range.
    EXPECT_FLOAT_EQ(pitch, 1.0f) << "pitch snaps to the nearest semitone";
    float shift = 0.3f;
    osc->adjustParameterValue(7, shift);
    EXPECT_FLOAT_EQ(shift, 0.3f) << "pitch shift snaps only with quantizePitch";

    // With both ranges at zero there are no semitone steps, and scaling by the range would divide
    // by zero. The value has to come back unchanged, even with quantizing on.
    picojson::value fixed = picojson::value(picojson::object{{"transposeRange", picojson::value(std::int64_t{0})},
                                                             {"pitchRange", picojson::value(std::int64_t{0})},
                                                             {"quantizePitch", picojson::value(true)}});
    osc->getSettings()->setState(fixed);
    for (const int index : {5, 7})
    {
        float value = 0.37f;
        osc->adjustParameterValue(index, value);
        EXPECT_FLOAT_EQ(value, 0.37f) << "no steps to snap to: " << index;
    }
}

TEST_F(OscillatorBaseTest, TheFirstNoteDoesNotGlideAndAnOctaveUpGlidesOver400MsOfBlocks)
{
    auto osc = make<ProbeOsc>("Osc", 0);
    osc->setParameter(8, 1.0f);
    osc->noteOn(0, 60, 100);
    auto* first = osc->newestVoice();
    ASSERT_NE(first, nullptr);
    // There is no earlier note to glide from, so the offset is zero although portamento is at its
    // maximum.
    EXPECT_EQ(first->getGlideOffset(), 0.0f);
    osc->controlBlockTick();
    EXPECT_EQ(first->getGlideOffset(), 0.0f);

    osc->noteOn(0, 72, 100);
    auto* second = osc->newestVoice();
    ASSERT_NE(second, first);
    // 400 ms are 17640 samples, or 551.25 blocks of 32, cut to 551. The offset starts at 60 - 72 =
    // -12 semitones and rises by 12 / 551, about 0.022, on each tick.
    const int blocks = static_cast<int>(400.0f * 44100.0f * 0.001f / 32.0f);
    EXPECT_EQ(second->getGlideTotal(), blocks);
    EXPECT_FLOAT_EQ(second->getGlideOffset(), -12.0f);
    // After 550 of the 551 ticks one step of about -0.022 is left, hence the narrow window below.
    // The last tick must land on exactly zero, with no rounding remainder that would leave the
    // note out of tune.
    for (int i = 0; i < blocks - 1; ++i)
        osc->controlBlockTick();
    EXPECT_LT(second->getGlideOffset(), 0.0f);
    EXPECT_GT(second->getGlideOffset(), -0.1f);
    osc->controlBlockTick();
    EXPECT_EQ(second->getGlideOffset(), 0.0f);
    EXPECT_TRUE(second->pitchChanged);
    second->updateNoteFrequency(second->getKeytrackedNote(72));
    EXPECT_NEAR(second->frequency, Tamber::TuningScale::defaultScale().noteToFrequency(72.0f), 0.01f);
}

TEST_F(OscillatorBaseTest, AFixedRateGlideOverTwoOctavesLastsTwiceTheSetTime)
{
    auto osc = make<ProbeOsc>("Osc", 0);
    picojson::value fixedRate = picojson::value(picojson::object{{"fixedRatePortamento", picojson::value(true)}});
    osc->getSettings()->setState(fixedRate);
    osc->setParameter(8, 1.0f);
    osc->noteOn(0, 40, 100);
    osc->noteOn(0, 64, 100);
    // At a fixed rate the set time applies to one octave. 24 semitones take 800 ms, which is
    // 1102.5 blocks, cut to 1102.
    EXPECT_EQ(osc->newestVoice()->getGlideTotal(), static_cast<int>(800.0f * 44100.0f * 0.001f / 32.0f));
    EXPECT_FLOAT_EQ(osc->newestVoice()->getGlideOffset(), -24.0f);
}

TEST_F(OscillatorBaseTest, ALegatoLayerGlidesOnlyBetweenOverlappingNotes)
{
    PortamentoLayer layer(instrument.get(), "L1");
    layer.setPolyphony(4);
    auto osc = make<ProbeOsc>("Osc", 0);
    osc->setLayer(&layer);
    layer.legato = true;
    osc->setParameter(8, 1.0f);
    osc->noteOn(0, 60, 100);
    osc->noteOn(0, 67, 100);
    EXPECT_EQ(osc->newestVoice()->getGlideOffset(), 0.0f) << "one held note: no glide";
    // The last note is remembered even when no glide took place, so the next one starts from 67:
    // 67 - 55 = 12 semitones above its target.
    EXPECT_EQ(osc->getLastNote(), 67);
    layer.heldNotes = 2;
    osc->noteOn(0, 55, 100);
    EXPECT_FLOAT_EQ(osc->newestVoice()->getGlideOffset(), 12.0f);
}

TEST_F(OscillatorBaseTest, AMonoLayerHandsTheGlideOffsetOnToTheNextVoice)
{
    PortamentoLayer layer(instrument.get(), "L1");
    // One voice of polyphony makes the layer mono, which is when the glide offset is passed on
    // through the layer.
    layer.setPolyphony(1);
    auto host = make<ProbeOsc>("Host", 0);
    Znt::Testing::SilentVoice parent(host.get()); // stands in for the playing layer voice
    auto osc = make<ProbeOsc>("Osc", 0);
    osc->setLayer(&layer);
    osc->setParameter(8, 1.0f);
    osc->startVoice(60, 100, 0, &parent);
    osc->startVoice(72, 100, 0, &parent);
    osc->controlBlockTick();
    osc->newestVoice()->applyModulations(); // the parent voice's pass reaches its children
    // One tick has moved the glide from -12 by 12 / 551, to about -11.978, and the voice has
    // published that remainder to the layer.
    EXPECT_NEAR(layer.shared, -12.0f + 12.0f / 551.0f, 1e-4f);
    // Stands for a glide cut short. The note stays 72, so the interval adds nothing and the new
    // offset is the layer's -5 alone.
    layer.shared = -5.0f;
    osc->newestVoice()->setNoteAndVelocity(72, 100, false);
    EXPECT_FLOAT_EQ(osc->newestVoice()->getGlideOffset(), -5.0f) << "same note: only the pending offset";
}

TEST_F(OscillatorBaseTest, Fade0StartsAtFullGainAndFade1FadesInOver01S)
{
    auto osc = make<ProbeOsc>("Osc", 0);
    osc->noteOn(0, 60, 100);
    EXPECT_EQ(osc->newestVoice()->nextFadeInGain(), 1.0f);
    osc->setParameter(2, 1.0f);
    osc->noteOn(0, 62, 100);
    auto* voice = osc->newestVoice();
    // 0.1 s at 44100 Hz is 4410 samples. Every call moves the ramp on by 1 / 4410, so merely
    // reading the gain changes the voice.
    EXPECT_EQ(voice->getFadeIn().remaining, 4410);
    EXPECT_NEAR(voice->nextFadeInGain(), 1.0f / 4410.0f, 1e-7f);
    // Together with the call above this makes 4410 calls, the entire ramp. The check after the
    // loop reads the first gain past its end, which must stay at 1.
    for (int i = 1; i < 4410; ++i)
        voice->nextFadeInGain();
    EXPECT_FLOAT_EQ(voice->nextFadeInGain(), 1.0f);
}

TEST_F(OscillatorBaseTest, LevelsPanAndSilenceFollowTheVoiceValues)
{
    auto osc = make<ProbeOsc>("Osc", 0);
    osc->setParameter(3, 0.5f);
    osc->setParameter(4, 0.0f);
    osc->noteOn(0, 60, 100);
    auto* voice = osc->newestVoice();
    float left = 0, right = 0;
    voice->computeLevels(left, right);
    float panLeft = 0, panRight = 0;
    osc->computePanGains(0.0f, panLeft, panRight);
    // The level is the gain parameter times the pan gain. The note's velocity of 100 has no part
    // in it.
    EXPECT_FLOAT_EQ(left, 0.5f * panLeft);
    EXPECT_FLOAT_EQ(right, 0.5f * panRight);
    EXPECT_FALSE(voice->shouldSkipRendering());
    // Silences this voice only; the oscillator's own gain parameter remains at 0.5. The skip
    // decision must therefore look at the voice's value.
    voice->setModulation(3, 0.0f);
    EXPECT_FALSE(voice->shouldSkipRendering()) << "silent, but skipping is not asked for";
    picojson::value skip = picojson::value(picojson::object{{"skipRenderingIfZeroLevel", picojson::value(true)}});
    osc->getSettings()->setState(skip);
    EXPECT_TRUE(voice->shouldSkipRendering());
    EXPECT_FLOAT_EQ(voice->getKeytrackedNote(64.0f), 64.0f);
    voice->setModulation(9, 0.5f);
    // Key tracking maps the keyboard onto the span from low to high. With low at 0.5 and high at
    // 1, note 64 becomes 63.5 + 64 * 0.5 = 95.5.
    EXPECT_FLOAT_EQ(voice->getKeytrackedNote(64.0f), 64.0f * 0.5f + 63.5f);
}

TEST_F(OscillatorBaseTest, OlderStatesTrackTheWholeKeyboardAndLineUpTheirParameters)
{
    auto osc = make<ProbeOsc>("Osc");
    const float low = 26.0f / 127.0f; // whole notes: key tracking snaps to them
    osc->setParameter(9, low);
    osc->setParameter(10, 100.0f / 127.0f);
    picojson::value state = picojson::value(picojson::object{});
    osc->getState(state);
    EXPECT_TRUE(state.get<picojson::object>().at("keyTrackValid").get<bool>());
    EXPECT_EQ(state.get<picojson::object>().at("ncop").get<std::int64_t>(), 8);

    picojson::value current = state;
    ASSERT_TRUE(osc->setState(current));
    EXPECT_FLOAT_EQ(osc->getParameter(9), low);

    // Without the flag, the stored key tracking values are not used even though they are still in
    // the state. Loading sets low to 0 and high to 1, the full keyboard.
    picojson::value older = state;
    older.get<picojson::object>().erase("keyTrackValid");
    ASSERT_TRUE(osc->setState(older));
    EXPECT_FLOAT_EQ(osc->getParameter(9), 0.0f);
    EXPECT_FLOAT_EQ(osc->getParameter(10), 1.0f);

    picojson::value six = picojson::value(picojson::object{{"ncop", picojson::value(std::int64_t{6})}});
    EXPECT_TRUE(osc->needsParameterMigration(six));
    picojson::array values = {picojson::value(1.0), picojson::value(0.0), picojson::value(0.0), picojson::value(0.3),
                              picojson::value(0.4), picojson::value(0.5), picojson::value(0.6), picojson::value(0.7),
                              picojson::value(0.8), picojson::value(0.9)};
    // The state says 6 where a current one says 8, so two "-" placeholders go in at 9 and 10, the
    // key tracking indexes. The 0.9 that stood at 9 moves to 11, and 10 entries become 12.
    osc->migrateParameterArray(values, six);
    ASSERT_EQ(values.size(), 12u);
    EXPECT_EQ(values[9].to_str(), "-");
    EXPECT_EQ(values[10].to_str(), "-");
    EXPECT_EQ(values[11].get<double>(), 0.9);
    EXPECT_FALSE(osc->needsParameterMigration(state));
}

TEST_F(OscillatorBaseTest, GlidingVoicesAllocateNothing)
{
    auto osc = make<ProbeOsc>("Osc", 0);
    osc->setParameter(8, 0.5f);
    osc->noteOn(0, 60, 100);
    osc->controlBlockTick();
    // Counting starts after a first note and tick, so any one-time setup they cause is left out.
    // The second note, its glide and 50 ticks must then manage without the heap.
    TestSupport::AllocationCounter counter;
    osc->noteOn(0, 70, 100);
    for (int i = 0; i < 50; ++i)
        osc->controlBlockTick();
    EXPECT_EQ(counter.allocations(), 0u);
}
