/*
 * Plays the envelope module through notes, MIDI messages, parameters and settings, and reads the
 * voice's stage and outputs after control block ticks. A module made with 0 runs one envelope for
 * each struck note; one made with 1 has a standing global voice that MIDI keys or the "Retrigger"
 * parameter start. A tick is 128 samples at 44100 Hz, about 2.9 ms, and stage lengths are whole
 * ticks with the fraction dropped. The key helpers keep the instrument's held-key count in step
 * with the messages, because two of the global trigger modes depend on it.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "framework/display/EnvelopeSampleProvider.h"
#include "modules/modulators/ZntExtendedEnvelope.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using Znt::ZntExtendedEnvelope;
using Segments = Fenn::Q7M::FM6::SegmentEnvelope;

namespace {

using Voice = ZntExtendedEnvelope::Voice;

// One stage of a recorded run: which stage, how many ticks it lasted, the output on
// its last tick.
struct StageRun
{
    int stage;
    int ticks;
    float last;
};

class ExtendedEnvelopeTest : public ModulatorTests::ModulatorFixture
{
protected:
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        // The engine's control block: lengths are counted in ticks of 128 samples at 44100 Hz.
        project.controlBlockSize = 128;
    }

    /** Runs ticks control blocks and groups the outputs by stage. */
    static std::vector<StageRun> run(ZntExtendedEnvelope& module, Voice& voice, int ticks)
    {
        std::vector<StageRun> runs;
        for (int i = 0; i < ticks; ++i)
        {
            // The stage and output are read after the tick, so they belong to the block just
            // played.
            module.controlBlockTick();
            const int stage = voice.getSegments().stage;
            const float out = voice.getOutputValue(0);
            // A new entry opens at each change of stage, so a stage that comes back later gets an
            // entry of its own. It starts with 0 ticks because the lines below count the current
            // tick for new and old entries alike.
            if (runs.empty() || runs.back().stage != stage)
                runs.push_back({stage, 0, out});
            runs.back().ticks += 1;
            runs.back().last = out;
        }
        return runs;
    }

    /** A global envelope whose notes restart it by mode, with the instrument holding keys. */
    Znt::Testing::Owned<ZntExtendedEnvelope> globalEnvelope(std::int64_t mode)
    {
        auto module = make<ZntExtendedEnvelope>("Env", 1);
        picojson::object settings;
        settings["globalTriggeringMode"] = picojson::value(mode);
        picojson::value state(settings);
        module->getSettings()->setState(state);
        // The global voice already exists when the settings change, so it has to be told about
        // them.
        module->notifyVoicesSettingsChanged();
        return module;
    }

    /** A note-on through the module's MIDI entry, the instrument counting it first. */
    void pressKey(ZntExtendedEnvelope& module, int note, int velocity = 100)
    {
        // The count goes up before the message is sent, so the module sees 1 for the first key of
        // a phrase and more for later ones. A velocity of 0 presses no key and leaves the count
        // alone.
        if (velocity > 0)
            ++instrument->heldKeys;
        // 0x90 is a note-on on the first MIDI channel, followed by the key and its velocity.
        const std::uint8_t message[3] = {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
        module.processMidiMessage(message);
    }

    void releaseKey(ZntExtendedEnvelope& module, int note)
    {
        // The count goes down before the message, so the module sees how many keys remain held
        // after this one.
        --instrument->heldKeys;
        const std::uint8_t message[3] = {0x80, static_cast<std::uint8_t>(note), 64};
        module.processMidiMessage(message);
    }
};

} // namespace

TEST_F(ExtendedEnvelopeTest, ADefaultNoteRunsEveryStageForItsTicksThenHoldsAndReleasesToZero)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    EXPECT_FLOAT_EQ(module->getStageSeconds(ZntExtendedEnvelope::Attack, 0.5f) * 1000.0f, 1875.21875f)
        << "0.25 + 14999.75 × 0.5³ ms";
    Voice* voice = strike<Voice>(*module, 60);
    ASSERT_NE(voice, nullptr);

    // int(seconds × 44100 / 128) ticks per stage: 5 ms, 1875.2 ms, 3125.9 ms twice, 26.0 ms.
    const Segments& segments = voice->getSegments();
    // Dropping the fraction matters most for short stages: 0.005 s × 344.53 ticks is 1.72 and
    // gives 1, and 0.026 s is 8.96 ticks and gives 8.
    EXPECT_EQ(segments.delayLength, 1);
    EXPECT_EQ(segments.attackLength, 646);
    EXPECT_EQ(segments.decay1Length, 1076);
    EXPECT_EQ(segments.decay2Length, 1076);
    EXPECT_EQ(segments.releaseLength, 8);

    // A segment of L ticks occupies L + 1 ticks (its first repeats where the last one ended).
    const std::vector<StageRun> held = run(*module, *voice, 2 + 647 + 1077 + 1077 + 500);
    ASSERT_EQ(held.size(), 5u);
    const StageRun expected[] = {{Segments::DelayStage, 2, 0.0f},
                                 {Segments::AttackStage, 647, 1.0f},
                                 {Segments::Decay1Stage, 1077, 0.75f},
                                 {Segments::Decay2Stage, 1077, 0.5f},
                                 {Segments::SustainStage, 500, 0.5f}};
    for (std::size_t i = 0; i < held.size(); ++i)
    {
        SCOPED_TRACE(expected[i].stage);
        EXPECT_EQ(held[i].stage, expected[i].stage);
        EXPECT_EQ(held[i].ticks, expected[i].ticks);
        EXPECT_FLOAT_EQ(held[i].last, expected[i].last);
    }
    EXPECT_FALSE(voice->isFinished()) << "a held note";

    module->noteOff(0, 60, 64);
    // The release has a length of 8 and so takes 9 ticks, the last of which reaches 0. One tick
    // fewer would find the voice still running.
    const std::vector<StageRun> released = run(*module, *voice, 9);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].stage, Segments::ReleaseStage);
    EXPECT_EQ(released[0].last, 0.0f);
    EXPECT_TRUE(voice->isFinished()) << "a layer ends its voice once the release is at 0";
    EXPECT_EQ(voice->getOutputValue(1), 1.0f) << "\"Stage\" is stage / 5";
    EXPECT_EQ(voice->getOutputValue(2), 1.0f) << "\"Inverted\" is 1 − Env";
}

TEST_F(ExtendedEnvelopeTest, TimescaleStretchesEveryStageAndShowsItsFactor)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    struct Case
    {
        float value;
        const char* text;
        float factor;
    };
    const Case cases[] = {{0.0f, "25 %", 0.25f}, {0.5f, "100 %", 1.0f}, {1.0f, "400 %", 4.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Timescale, c.value), c.text);
        module->setParameter(ZntExtendedEnvelope::Timescale, c.value);
        Voice* voice = strike<Voice>(*module, 60);
        ASSERT_NE(voice, nullptr);
        // The factor scales the ticks in a second before the fraction is dropped. The attack of
        // 1.8752 s takes 161 ticks at 25 %, 646 at 100 % and 2584 at 400 %.
        const float ticksPerSecond = 44100.0f / 128.0f * c.factor;
        EXPECT_EQ(
            voice->getSegments().attackLength,
            static_cast<std::int32_t>(module->getStageSeconds(ZntExtendedEnvelope::Attack, 0.5f) * ticksPerSecond));
        // Ends this case's voice, so that the next strike of the same key starts without a note
        // left over from the earlier timescale.
        module->allNotesOff(-1);
        module->stopAllVoices(false);
    }
}

TEST_F(ExtendedEnvelopeTest, LoopRepeatsWhileHeldAndOneShotIgnoresTheNoteOff)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    // Short stages: 1 ms minimums, every time at 0.
    for (int index : {ZntExtendedEnvelope::Delay, ZntExtendedEnvelope::Attack, ZntExtendedEnvelope::Decay1,
                      ZntExtendedEnvelope::Decay2, ZntExtendedEnvelope::Release})
        module->setParameter(index, 0.1f);

    module->setParameter(ZntExtendedEnvelope::Mode, 0.5f);
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Mode, 0.5f), "Loop");
    Voice* looping = strike<Voice>(*module, 60);
    int restarts = 0;
    // −1 is no stage, so the first tick cannot be counted as a restart.
    int previous = -1;
    // With the times at 0.1 the attack is 0.25 + 14999.75 × 0.001 = 15.25 ms, or 5 ticks, and the
    // other stages are about as short. A pass from Delay to Release takes roughly 35 ticks, so 400
    // ticks leave ample room for three restarts.
    for (int i = 0; i < 400; ++i)
    {
        module->controlBlockTick();
        const int stage = looping->getSegments().stage;
        EXPECT_NE(stage, Segments::SustainStage) << "a loop never holds";
        if (previous == Segments::ReleaseStage && stage != Segments::ReleaseStage)
            ++restarts;
        previous = stage;
    }
    EXPECT_GE(restarts, 3) << "the key is held: Delay to Release again and again";
    module->noteOff(0, 60, 64);
    // 200 ticks are several times the length of one pass, so the loop has ended wherever in it the
    // note-off arrived.
    for (int i = 0; i < 200; ++i)
        module->controlBlockTick();
    EXPECT_EQ(looping->getOutputValue(0), 0.0f);
    EXPECT_TRUE(looping->isFinished()) << "after the note-off the loop ends at 0";
    module->stopAllVoices(false);

    module->setParameter(ZntExtendedEnvelope::Mode, 1.0f);
    Voice* oneShot = strike<Voice>(*module, 62);
    // The delay takes two ticks and the third is in the attack, so the note-off arrives while the
    // envelope is rising.
    for (int i = 0; i < 3; ++i)
        module->controlBlockTick();
    module->noteOff(0, 62, 64);
    EXPECT_EQ(oneShot->getSegments().stage, Segments::AttackStage) << "One-Shot runs on past the note-off";
    std::vector<int> stages;
    for (int i = 0; i < 200; ++i)
    {
        module->controlBlockTick();
        if (stages.empty() || stages.back() != oneShot->getSegments().stage)
            stages.push_back(oneShot->getSegments().stage);
    }
    // Delay is missing because it was over before recording began, and Sustain because a One-Shot
    // goes from Decay2 straight to Release.
    EXPECT_EQ(stages, (std::vector<int>{Segments::AttackStage, Segments::Decay1Stage, Segments::Decay2Stage,
                                        Segments::ReleaseStage}));
    EXPECT_EQ(oneShot->getOutputValue(0), 0.0f);
}

TEST_F(ExtendedEnvelopeTest, ASustainChangeMovesAHeldNoteAtOnceAndTheReleaseStartsWhereDecay2Ended)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    for (int index : {ZntExtendedEnvelope::Delay, ZntExtendedEnvelope::Attack, ZntExtendedEnvelope::Decay1,
                      ZntExtendedEnvelope::Decay2})
        module->setParameter(index, 0.0f);
    module->setParameter(ZntExtendedEnvelope::ReleaseCurve, 0.0f);
    Voice* voice = strike<Voice>(*module, 60);
    // With the times at 0 the four stages before the sustain are over within these ten ticks, as
    // the assertion below confirms.
    for (int i = 0; i < 10; ++i)
        module->controlBlockTick();
    ASSERT_EQ(voice->getSegments().stage, Segments::SustainStage);
    EXPECT_EQ(voice->getOutputValue(0), 0.5f);

    module->setParameter(ZntExtendedEnvelope::Sustain, 0.9f);
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(0), 0.9f) << "the held note follows the sustain at once";

    module->noteOff(0, 60, 64);
    // The first release tick repeats the level at which Decay2 ended. The output therefore steps
    // from the 0.9 just held to 0.5, since the later sustain change moved the held output but not
    // that stored level.
    module->controlBlockTick();
    EXPECT_EQ(voice->getOutputValue(0), 0.5f) << "the release begins at the level Decay2 reached";
}

TEST_F(ExtendedEnvelopeTest, GlobalTriggeringRestartsForTheKeysItsModeNames)
{
    struct Case
    {
        std::int64_t mode;
        std::vector<bool> restarts; // for the first, second and third key of a chord
        const char* why;
    };
    const Case cases[] = {
        {0, {false, false, false}, "no note restarts a global envelope"},
        {1, {true, false, false}, "only the first key of a phrase"},
        {2, {false, true, true}, "only keys played while others are held"},
        {3, {true, true, true}, "every key"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The instrument is shared by all cases, and each one leaves two keys held: three pressed
        // and one released. Without this reset the next case's first key would not count as the
        // first of a phrase.
        instrument->heldKeys = 0;
        auto module = globalEnvelope(c.mode);
        Voice* voice = voiceOf<Voice>(*module);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->getSegments().stage, Segments::ReleaseStage) << "idle until triggered";
        std::vector<bool> restarted;
        // The module sees 1, 2 and 3 held keys for this chord. Mode 1 restarts at 1, mode 2 above
        // 1, and mode 3 regardless of the count.
        for (int note : {60, 64, 67})
        {
            pressKey(*module, note);
            // Read before any tick: the message itself puts the envelope into its delay, so a
            // restart shows at once.
            restarted.push_back(voice->getSegments().stage == Segments::DelayStage);
            // Past the one-tick delay, so that the next restart is seen.
            for (int i = 0; i < 4; ++i)
                module->controlBlockTick();
        }
        EXPECT_EQ(restarted, c.restarts);

        const int stage = voice->getSegments().stage;
        pressKey(*module, 72, 0);
        EXPECT_EQ(voice->getSegments().stage, stage) << "a note-on of velocity 0 changes nothing";
        // Keys 60 and 67 are still held here, yet the note-off of 64 alone starts the release.
        releaseKey(*module, 64);
        EXPECT_EQ(voice->getSegments().stage, Segments::ReleaseStage) << "a note-off releases (mode 0 never left it)";
    }
}

TEST_F(ExtendedEnvelopeTest, AGlobalVoiceIdlesAtZeroUntilTriggeredAndIgnoresTheLayersNotes)
{
    auto module = make<ZntExtendedEnvelope>("Env", 1);
    Voice* voice = voiceOf<Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // Applying the initial modulations must not trigger the envelope either; the output stays at 0
    // through the ticks that follow.
    voice->applyInitialModulations();
    for (int i = 0; i < 100; ++i)
    {
        module->controlBlockTick();
        ASSERT_EQ(voice->getOutputValue(0), 0.0f) << i;
    }
    EXPECT_FALSE(voice->isFinished()) << "only a per-voice envelope ends a layer voice";

    module->setParameter(ZntExtendedEnvelope::Retrigger, 1.0f);
    // Setting the parameter only stores the value, and the tick acts on it. Going up to 1 restarts
    // the envelope and going back to 0 releases it, so both checks need a tick first.
    module->controlBlockTick();
    EXPECT_EQ(voice->getSegments().stage, Segments::DelayStage) << "\"Retrigger\" restarts it";
    // Twenty ticks pass the two-tick delay and end early in the long attack, so a wrongly accepted
    // note-off would show as a change to Release.
    for (int i = 0; i < 20; ++i)
        module->controlBlockTick();
    voice->noteOff(0, 255, 0);
    EXPECT_NE(voice->getSegments().stage, Segments::ReleaseStage) << "a layer's note-off leaves it alone";
    module->setParameter(ZntExtendedEnvelope::Retrigger, 0.0f);
    module->controlBlockTick();
    EXPECT_EQ(voice->getSegments().stage, Segments::ReleaseStage);
}

TEST_F(ExtendedEnvelopeTest, PerVoiceProcessingIgnoresTheGlobalTriggeringMode)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    picojson::object settings;
    // Mode 3 would restart a global envelope on each key, which makes it the clearest setting for
    // showing that a per-voice one ignores it.
    settings["globalTriggeringMode"] = picojson::value(std::int64_t{3});
    picojson::value state(settings);
    module->getSettings()->setState(state);
    Voice* voice = strike<Voice>(*module, 60);
    // Five ticks take the voice past its delay, so a restart by the second key would change the
    // stage.
    for (int i = 0; i < 5; ++i)
        module->controlBlockTick();
    const int stage = voice->getSegments().stage;
    const std::uint8_t otherKey[3] = {0x90, 64, 100};
    module->processMidiMessage(otherKey);
    EXPECT_EQ(voice->getSegments().stage, stage);
    EXPECT_EQ(voicesOf<Voice>(*module).size(), 2u) << "the note starts a voice of its own";
}

TEST_F(ExtendedEnvelopeTest, SyncFitsTheFiveTimesToADivisionAndNoDivisionOrNoTimeLeavesThemAlone)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    // The value is looked up by its label, so the test does not depend on where the row stands in
    // the division table.
    const float quarter = module->tempoSyncValueFromLabel("1");
    ASSERT_GE(quarter, 0.0f);

    module->setParameter(ZntExtendedEnvelope::Sync, quarter);
    Voice* voice = strike<Voice>(*module, 60);
    const Segments& s = voice->getSegments();
    // 0.5 s × 344.53 is 172.27 ticks. Each of the five lengths loses less than one tick to
    // truncation, so the sum stays above 167.27, which makes 168 the smallest whole result.
    const std::int64_t total = s.delayLength + s.attackLength + s.decay1Length + s.decay2Length + s.releaseLength;
    // A beat at 120 BPM is 0.5 s: 172 ticks, less what truncating five lengths drops.
    EXPECT_LE(total, 173);
    EXPECT_GE(total, 168);

    module->setParameter(ZntExtendedEnvelope::Sync, 0.0f);
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Sync, 0.0f), "OFF")
        << "the project's label of the no-sync row";
    // The voice takes up the changed sync at the tick, so the factor is read after it.
    module->controlBlockTick();
    EXPECT_EQ(voice->getSyncFactor(), 1.0f) << "the last row of the own table means no sync";

    // Every minimum 0 and every time 0: nothing to fit, the factor stays 1 (no division by zero).
    picojson::object zeroes;
    for (const char* key : {"minAttackTime", "minDecay1Time", "minDecay2Time", "minReleaseTime"})
        zeroes[key] = picojson::value(0.0);
    picojson::value state(zeroes);
    module->getSettings()->setState(state);
    for (int index : {ZntExtendedEnvelope::Delay, ZntExtendedEnvelope::Attack, ZntExtendedEnvelope::Decay1,
                      ZntExtendedEnvelope::Decay2, ZntExtendedEnvelope::Release})
        module->setParameter(index, 0.0f);
    // A division is chosen again while the times add up to 0: the case in which fitting them would
    // divide the beat by 0.
    module->setParameter(ZntExtendedEnvelope::Sync, quarter);
    module->controlBlockTick();
    EXPECT_EQ(voice->getSyncFactor(), 1.0f);
    EXPECT_EQ(voice->getSegments().attackLength, 0);
    // A stage of 0 ticks has no steps to spread its rise or fall over, so these ticks check that
    // no infinity or NaN comes out of it.
    for (int i = 0; i < 10; ++i)
    {
        module->controlBlockTick();
        EXPECT_TRUE(std::isfinite(voice->getOutputValue(0)));
    }
}

TEST_F(ExtendedEnvelopeTest, LegatoNotesRestartByTheTrueLegatoMode)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    struct Case
    {
        float value;
        const char* text;
        bool onNewKey;
        bool onReturn;
    };
    const Case cases[] = {
        {0.0f, "OFF", false, false}, {0.5f, "Note On", true, false}, {1.0f, "Note On/Restore", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::LegatoRetrigger, c.value), c.text);
        module->setParameter(ZntExtendedEnvelope::LegatoRetrigger, c.value);
        Voice* voice = strike<Voice>(*module, 60);
        // The first pass hands the voice to key 64; the second returns it to key 60 with the
        // restoring flag set. That flag is what separates "Note On" from "Note On/Restore".
        for (bool restoring : {false, true})
        {
            // The two-tick delay is over after these ticks, so finding the voice in Delay
            // afterwards means that the call below restarted it.
            for (int i = 0; i < 5; ++i)
                module->controlBlockTick();
            voice->setNoteAndVelocity(restoring ? 60 : 64, 100, restoring);
            EXPECT_EQ(voice->getSegments().stage == Segments::DelayStage, restoring ? c.onReturn : c.onNewKey)
                << (restoring ? "back to a held key" : "a new key takes the voice");
        }
        module->stopAllVoices(false);
    }
}

TEST_F(ExtendedEnvelopeTest, TimesShowTheirRangeAndAZeroShowsZeroWhenTheSettingsSaySo)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Attack, 0.5f), "1.88 s");
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Delay, 0.1f), "5.0 ms");
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Attack, 0.0f), "0.0 ms") << "forceZeroDisplay";
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Retrigger, 1.0f), "ON");
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Mode, 1.0f), "One-Shot");
    EXPECT_EQ(module->getParameterRange(ZntExtendedEnvelope::Attack), (std::pair<float, float>{0.25f, 15000.0f}));
    // (1875.21875 − 0.25) / 14999.75 is 0.125, and its cube root is 0.5.
    EXPECT_NEAR(module->toNormalizedValue(ZntExtendedEnvelope::Attack, 1875.21875f), 0.5f, 1e-6f)
        << "the cubic law inverted";
    // 0 ms lies under the minimum of 0.25 ms, where the inverse law would meet a negative number;
    // the result is held at 0.
    EXPECT_EQ(module->toNormalizedValue(ZntExtendedEnvelope::Attack, 0.0f), 0.0f) << "below the range";

    picojson::object settings;
    settings["forceZeroDisplay"] = picojson::value(false);
    picojson::value state(settings);
    module->getSettings()->setState(state);
    // 0.25 lies exactly between 0.2 and 0.3, and the tie goes to the even digit.
    EXPECT_EQ(module->getParameterDisplay(ZntExtendedEnvelope::Attack, 0.0f), "0.2 ms") << "the 0.25 ms it runs";
    EXPECT_EQ(module->getModulationOutputName(1), "Stage");
}

TEST_F(ExtendedEnvelopeTest, TheCurveShowsTheAdsrShapeOfTheModulesValuesAndRedrawsOnAChange)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    module->setParameter(ZntExtendedEnvelope::Delay, 0.0f);
    for (int index : {ZntExtendedEnvelope::AttackCurve, ZntExtendedEnvelope::Decay1Curve,
                      ZntExtendedEnvelope::Decay2Curve, ZntExtendedEnvelope::ReleaseCurve})
        module->setParameter(index, 0.0f);
    // With 101 samples, sample i stands at i / 100 of the width, so samples 0 and 100 are the
    // exact ends of the curve.
    auto provider = module->getWaveformProvider(0, 101, 1);
    ASSERT_EQ(provider->getNumSamples(), 101u);
    EXPECT_EQ(provider->getSample(0), 0.0f) << "Attack rises from 0";
    float highest = 0.0f;
    for (std::uint64_t i = 0; i < 101; ++i)
        highest = std::max(highest, provider->getSample(i));
    // The peak may fall between two samples, so the highest one can be a little under 1.
    EXPECT_NEAR(highest, 1.0f, 0.02f);
    EXPECT_EQ(provider->getSample(100), 0.0f) << "Release ends at 0";

    // The plateau is (1 + the sum of the times) × 0.2 wide, just before the release.
    const auto seconds = [&module](int index, float v) { return module->getStageSeconds(index, v); };
    // These positions, 0.1 here and 0.5 below, have to match the module's defaults, because the
    // test never sets the four times itself.
    const float release = seconds(ZntExtendedEnvelope::Release, 0.1f);
    const float all = seconds(ZntExtendedEnvelope::Attack, 0.5f) + seconds(ZntExtendedEnvelope::Decay1, 0.5f) +
                      seconds(ZntExtendedEnvelope::Decay2, 0.5f) + release;
    // The times add up to about 8.153 s, so the plateau is (1 + 8.153) × 0.2 = 1.831 s and the
    // whole curve 9.984 s. The plateau then runs from 0.814 to 0.997 of the width.
    const float total = all + (1.0f + all) * 0.2f;
    // The cast is unchecked and relies on this module's provider being an EnvelopeSampleProvider.
    const auto& ends = static_cast<Tamber::EnvelopeSampleProvider&>(*provider).getStageEnds();
    EXPECT_EQ(ends[0], 0.0f) << "no delay";
    EXPECT_NEAR(ends[3], all - release > 0.0f ? (all - release) / total : 0.0f, 1e-6f);
    EXPECT_NEAR(ends[4], (total - release) / total, 1e-6f);
    // The middle of the plateau, sample 90 with these times, is well clear of both neighbouring
    // stages.
    const std::uint64_t plateau = static_cast<std::uint64_t>((ends[3] + ends[4]) * 0.5f * 100.0f);
    EXPECT_EQ(provider->getSample(plateau), 0.5f);

    module->setParameter(ZntExtendedEnvelope::Sustain, 0.25f);
    // The provider compares the module's data version with the one it last drew from. The
    // parameter change raised it, so this call recomputes the samples; the same version a second
    // time returns false.
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    EXPECT_EQ(provider->getSample(plateau), 0.25f);
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion())) << "no change, no recomputation";
}

TEST_F(ExtendedEnvelopeTest, ItsOwnDivisionTableKeepsTheNoSyncRowThroughAState)
{
    auto module = make<ZntExtendedEnvelope>("Env", 0);
    const Znt::TempoSyncDivisionsManager* table = module->getOwnTempoSyncDivisions();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getDivisions().back().ratio, Znt::TempoSyncDivisionsManager::offRatio);
    const std::size_t rows = table->size();

    picojson::value state{picojson::object{}};
    module->getState(state);
    // The copy lives beside the original, so the saved uid is replaced by the copy's own before
    // the state is applied.
    state.get<picojson::object>()["uid"] = picojson::value("Copy");
    auto copy = make<ZntExtendedEnvelope>("Copy", 0);
    ASSERT_TRUE(copy->setState(state));
    ASSERT_NE(copy->getOwnTempoSyncDivisions(), nullptr);
    EXPECT_EQ(copy->getOwnTempoSyncDivisions()->size(), rows) << "the saved table, not a second no-sync row";

    picojson::value withoutTable = state;
    // A state without the table must still leave the module with one that ends in the no-sync row,
    // since "Sync" at 0 relies on that row.
    withoutTable.get<picojson::object>().erase("timeDivManager");
    ASSERT_TRUE(copy->setState(withoutTable));
    ASSERT_NE(copy->getOwnTempoSyncDivisions(), nullptr);
    EXPECT_EQ(copy->getOwnTempoSyncDivisions()->getDivisions().back().ratio, Znt::TempoSyncDivisionsManager::offRatio);
}

TEST_F(ExtendedEnvelopeTest, ThousandsOfTicksOfNotesAllocateNothing)
{
    auto perVoice = make<ZntExtendedEnvelope>("Env", 0);
    auto global = globalEnvelope(3);
    perVoice->setParameter(ZntExtendedEnvelope::Mode, 0.5f);
    // Counting starts once both modules exist, but before any note, so starting and ending notes
    // must not allocate either.
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 5000; ++b)
    {
        // A note starts every 300 ticks and is let go 150 ticks later, so both modules go through
        // held and released phases many times.
        if (b % 300 == 0)
        {
            strike<Voice>(*perVoice, 40 + (b / 300) % 30);
            pressKey(*global, 60);
        }
        if (b % 300 == 150)
        {
            perVoice->allNotesOff(-1);
            releaseKey(*global, 60);
        }
        perVoice->setParameter(ZntExtendedEnvelope::Sustain, 0.001f * static_cast<float>(b % 1000));
        perVoice->controlBlockTick();
        global->controlBlockTick();
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

TEST_F(ExtendedEnvelopeTest, AfterAResetAGlobalEnvelopeIdlesAsAFreshOneUntilAKeyStartsIt)
{
    // A key started the global envelope before the reset; after it (the host's, or the
    // engine's clear) the envelope idles at 0 as a fresh one does, and the next key starts
    // it as a fresh one's. "Mode" is the module's own value and stays.
    struct Mode
    {
        const char* what;
        float value;
    };
    const Mode modes[] = {
        {"ADSR: the reset came in the release the key-up began", 0.0f},
        {"One-Shot: the reset came while it ran on past the key-up", 1.0f},
    };
    struct Reset
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*apply)(ZntExtendedEnvelope&);
    };
    const Reset resets[] = {
        {"the host's reset",
         [](ZntExtendedEnvelope& module) {
             module.suspend();
             module.resume();
         }},
        {"the engine's clear", [](ZntExtendedEnvelope& module) { module.resetAllVoices(); }},
    };
    // Ticks of idling, then a key held and let go: the outputs, tick by tick.
    const auto playFromNow = [this](ZntExtendedEnvelope& module, Voice& voice) {
        std::vector<float> outputs;
        for (int i = 0; i < 60; ++i)
        {
            // Key messages go in before the tick of the same index: 10 idle ticks, 30 with the key
            // held and 20 after it is let go.
            if (i == 10)
                pressKey(module, 60);
            if (i == 40)
                releaseKey(module, 60);
            module.controlBlockTick();
            outputs.push_back(voice.getOutputValue(0));
        }
        return outputs;
    };
    for (const Mode& mode : modes)
        for (const Reset& reset : resets)
        {
            SCOPED_TRACE(std::string(mode.what) + ", " + reset.what);
            std::vector<float> heard[2];
            // Run 0 records a fresh envelope as the reference. Run 1 plays a key and resets the
            // module first, then records the same sequence.
            for (int run = 0; run < 2; ++run)
            {
                // Both runs must start from no held keys, since the instrument and its count
                // outlast each module.
                instrument->heldKeys = 0;
                auto module = globalEnvelope(3);
                module->setParameter(ZntExtendedEnvelope::Mode, mode.value);
                module->controlBlockTick();
                Voice* voice = voiceOf<Voice>(*module);
                ASSERT_NE(voice, nullptr);
                if (run == 1)
                {
                    pressKey(*module, 48);
                    // Twenty ticks get through the delay and into the attack, so the output has
                    // left 0 before the key is let go.
                    for (int i = 0; i < 20; ++i)
                        module->controlBlockTick();
                    releaseKey(*module, 48);
                    // One tick after the key-up the ADSR is in its nine-tick release and the
                    // One-Shot is still rising. The assertion makes sure that the reset really has
                    // something to clear.
                    module->controlBlockTick();
                    ASSERT_NE(voice->getOutputValue(0), 0.0f) << "the envelope runs when the reset comes";
                    reset.apply(*module);
                }
                heard[run] = playFromNow(*module, *voice);
            }
            // The outputs are compared exactly, so any level, stage or tick position surviving the
            // reset would show as a difference.
            EXPECT_EQ(heard[1], heard[0]) << "a fresh envelope's outputs, tick by tick";
        }
}
