/*
 * Drives the granulator and the granular shifter through their modules, then looks inside the
 * active voice to see what arrived there. A test adds a fresh module, gives it settings, a saved
 * state or parameter values, renders blocks where the voice must take up a change, and compares
 * rings, grains or output with numbers worked out beforehand. Frozen audio takes a longer path:
 * text is decoded into the module, and a rebuild of the voices carries it into the freeze ring.
 * Expected sizes rest on a rate of 44100 unless a test changes it.
 */
#include "TimeEffectsTestSupport.h"

#include "engine/project/crypt/Base64.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
#include "modules/effects/drive/GranularShifterEffect.h"
#include "modules/effects/time/ZntGranulator.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <string>
#include <vector>

using namespace EffectTests;
using Znt::GranularShifterEffect;
using Znt::ZntGranulator;

namespace {

class GranularEffectsTest : public TimeEffectsFixture
{
protected:
    using GrainVoice = ZntGranulator::Voice;

    // An empty string skips the reading and leaves the module as it was added, while "{}" does go
    // through readSettings with its keys absent. Calls add a further module to the fixture, so a
    // test can hold several side by side. A null module is handed back for the caller to assert
    // on.
    ZntGranulator* granulator(const std::string& settings = {})
    {
        auto* module = add<ZntGranulator>("@Granulator");
        if (module != nullptr && !settings.empty())
            readSettings(*module, settings);
        return module;
    }

    static GrainVoice* voiceOf(ZntGranulator& module) { return activeVoice<GrainVoice>(module); }

    // One rise of "Trigger" and its fall, a block each.
    static void pulse(ZntGranulator& module)
    {
        // The voice starts a burst on a rise above 0.5, so the value has to come down again, and
        // be rendered while down, before another pulse can count as a new rise.
        module.setParameter(ZntGranulator::Trigger, 1.0f);
        renderSilence(module, controlBlock);
        module.setParameter(ZntGranulator::Trigger, 0.0f);
        renderSilence(module, controlBlock);
    }

    // The text of a state whose frozen audio is the given channels and glitch point.
    static std::string frozenState(const std::vector<float>& left, const std::vector<float>& right, long long glitch)
    {
        // The samples go in as the raw bytes of the floats, so a channel's length is its byte
        // count divided by 4 and needs no field of its own. The glitch point is written unchecked,
        // which lets a test build states that must be refused.
        return R"({"leftFrozenBuffer":")" + Znt::base64Encode(left.data(), left.size() * sizeof(float)) +
               R"(","rightFrozenBuffer":")" + Znt::base64Encode(right.data(), right.size() * sizeof(float)) +
               R"(","frozenGlitchPoint":)" + std::to_string(glitch) + "}";
    }
};

// Whole numbers in a row, so a sample's value tells its original position: counting(6, 10.0f) is
// 10 to 15. Floats hold whole numbers exactly up to 2^24, far above the longest run here, so the
// tests can compare without a tolerance.
std::vector<float> counting(std::size_t n, float first)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = first + static_cast<float>(i);
    return v;
}

} // namespace

// Granulator: settings and frozen audio ---------------------------------------------------------------

TEST_F(GranularEffectsTest, TheGranulatorHoldsItsSizesWithinTheirLimitsWhenItReadsSettings)
{
    struct Case
    {
        const char* why;
        const char* json;
        float maxDelayTime;
        std::int64_t maxGrains;
    };
    // The limits are 100 to 10000 for maxDelayTime and 0 to 256 for maxGrains. A value outside
    // moves to the nearest limit, and a missing key takes the default.
    const Case cases[] = {
        {"the defaults", "{}", 1000.0f, 16},
        {"at or below 100 ms reads as 100", R"({"maxDelayTime":50})", 100.0f, 16},
        {"100 itself", R"({"maxDelayTime":100})", 100.0f, 16},
        {"a longer ring is kept", R"({"maxDelayTime":2500})", 2500.0f, 16},
        {"a ring a state cannot make any longer", R"({"maxDelayTime":1e9})", 10000.0f, 16},
        {"a grain count beyond the reserved storage", R"({"maxGrains":1000000})", 1000.0f, 256},
        {"a negative grain count", R"({"maxGrains":-3})", 1000.0f, 0},
    };
    for (const Case& c : cases)
    {
        auto* module = granulator(c.json);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->granulatorSettings().maxDelayTime, c.maxDelayTime) << c.why;
        EXPECT_EQ(module->granulatorSettings().maxGrains, c.maxGrains) << c.why;
        EXPECT_FALSE(module->granulatorSettings().clearOnTransportStop) << "an absent key is false";
        // The length is milliseconds turned into samples and cut to a whole number: 100 ms gives
        // 0.1 * 44100 = 4410, 10000 ms gives 441000. No block has been rendered yet, so reading
        // the settings has to resize the voice's rings by itself.
        EXPECT_EQ(voiceOf(*module)->getGrainRing().size(), static_cast<std::size_t>(c.maxDelayTime * 0.001f * 44100.0f))
            << c.why << ": the rings follow at once";
    }
    picojson::value state;
    // The limited value is the one stored, so saving and loading again does not change the ring.
    granulator(R"({"maxDelayTime":50})")->getSettings()->getState(state);
    EXPECT_EQ(Tamber::Json::floatOr(state, "maxDelayTime", 0.0f), 100.0f) << "50 reads back as 100";
}

TEST_F(GranularEffectsTest, RestoredFrozenAudioStartsAtTheGlitchPoint)
{
    auto* module = granulator();
    const std::vector<float> left = counting(6, 0.0f);
    const std::vector<float> right = counting(6, 10.0f);
    ASSERT_TRUE(module->setStateFromString(frozenState(left, right, 2)));
    // Element k of the restored channel is left[(k + 2) % 6], so the two samples before the glitch
    // point move to the end. The right channel counts from 10, which would show up a mix-up of the
    // two.
    EXPECT_EQ(module->getRestoredFrozenAudio().left, (std::vector<float>{2, 3, 4, 5, 0, 1}));
    EXPECT_EQ(module->getRestoredFrozenAudio().right, (std::vector<float>{12, 13, 14, 15, 10, 11}));

    ASSERT_TRUE(module->setStateFromString(frozenState(left, right, 0)));
    EXPECT_EQ(module->getRestoredFrozenAudio().left, left) << "glitch point 0 keeps the order";
}

TEST_F(GranularEffectsTest, FrozenAudioThatDoesNotFitIsIgnoredAndTheEarlierOneKept)
{
    const std::vector<float> six = counting(6, 1.0f);
    const std::vector<float> five = counting(5, 1.0f);
    // Seven bytes make one float with three bytes left over.
    const std::string oddBytes = Znt::base64Encode("\x01\x02\x03\x04\x05\x06\x07", 7);
    struct Case
    {
        const char* why;
        std::string state;
    };
    // For six samples the valid glitch points are 0 to 5. In the last entry substr(1) drops the
    // opening brace of frozenState, so that its members follow pluginSettings inside one object;
    // 19201 is one sample more than 0.1 s * 192000.
    const Case cases[] = {
        {"channels of different lengths", frozenState(six, five, 0)},
        {"a glitch point at the end", frozenState(six, six, 6)},
        {"a negative glitch point", frozenState(six, six, -1)},
        {"a single sample", frozenState({1.0f}, {1.0f}, 0)},
        {"no right channel", R"({"leftFrozenBuffer":")" + Znt::base64Encode(six.data(), 24) + R"("})"},
        {"bytes that are no whole samples",
         R"({"leftFrozenBuffer":")" + oddBytes + R"(","rightFrozenBuffer":")" + oddBytes + R"("})"},
        {"longer than a ring at 192 kHz (100 ms: 19200)",
         R"({"pluginSettings":{"maxDelayTime":100},)" +
             frozenState(counting(19201, 0.0f), counting(19201, 0.0f), 0).substr(1)},
    };
    for (const Case& c : cases)
    {
        auto* module = granulator();
        // A good state goes in first: 7, 8, 9 from glitch point 1 reads 8, 9, 7. If a refused
        // state cleared the audio, or replaced the left channel before failing, the comparison
        // below would show it.
        ASSERT_TRUE(module->setStateFromString(frozenState({7, 8, 9}, {7, 8, 9}, 1)));
        EXPECT_TRUE(module->setStateFromString(c.state)) << c.why << ": the module state itself is read";
        EXPECT_EQ(module->getRestoredFrozenAudio().left, (std::vector<float>{8, 9, 7})) << c.why;
    }
    // The limit itself is accepted. At the 44100 used here a ring of 100 ms has 4410 samples, yet
    // 19200 are taken: the length is held against the ring at 192 kHz, so a loop saved at a higher
    // rate than the present one can still be read.
    auto* module = granulator(R"({"maxDelayTime":100})");
    ASSERT_TRUE(module->setStateFromString(R"({"pluginSettings":{"maxDelayTime":100},)" +
                                           frozenState(counting(19200, 0.0f), counting(19200, 0.0f), 0).substr(1)));
    EXPECT_EQ(module->getRestoredFrozenAudio().size(), 19200u) << "a ring of 100 ms at 192 kHz fits";
}

TEST_F(GranularEffectsTest, AFrozenLoopSavedAndReadAtTheSameRateResumesSampleForSample)
{
    auto* first = granulator(R"({"saveFrozenBuffer":true})");
    // The ramp starts at 1, not 0, so that its samples can be told from the empty rest of the
    // ring.
    const std::vector<float> ramp = counting(1000, 1.0f);
    process(*first, ramp, ramp);
    picojson::value unfrozen{picojson::object{}};
    first->writeState(unfrozen, true);
    EXPECT_EQ(Tamber::Json::member(unfrozen, "leftFrozenBuffer"), nullptr) << "nothing saved while not frozen";

    first->setParameter(ZntGranulator::Freeze, 1.0f);
    // The voice takes up Freeze at the start of this block, before any of the block's silence is
    // written. That is why the glitch point below is 1000, the number of ramp samples so far.
    renderSilence(*first, controlBlock);
    const GrainVoice* frozenVoice = voiceOf(*first);
    ASSERT_TRUE(frozenVoice->isFrozen());
    EXPECT_EQ(frozenVoice->getGlitchPoint(), 1000);

    picojson::value state{picojson::object{}};
    first->writeState(state, true);
    for (const char* key : {"leftFrozenBuffer", "rightFrozenBuffer", "frozenGlitchPoint"})
        EXPECT_NE(Tamber::Json::member(state, key), nullptr) << key;
    // Base64 turns three bytes into four characters, so channels that differ by even one float
    // would differ in text length.
    EXPECT_EQ(Tamber::Json::stringOr(state, "leftFrozenBuffer").size(),
              Tamber::Json::stringOr(state, "rightFrozenBuffer").size());

    auto* second = granulator();
    ASSERT_TRUE(second->setStateFromString(Tamber::JsonValueSerializer::toString(state)));
    // Reading the state leaves the decoded audio in the module; the rebuild gives it to the
    // voices. The voice is looked up afterwards, as a pointer from before the rebuild may no
    // longer be the active one.
    second->rebuildVoices(false, true);
    const GrainVoice* resumed = voiceOf(*second);
    const std::vector<float>& saved = frozenVoice->getFreezeRing().left;
    const std::vector<float>& loop = resumed->getFreezeRing().left;
    ASSERT_EQ(loop.size(), saved.size());
    // Restoring unrolls the ring at the glitch point, so loop[0] is saved[1000]. The ramp,
    // saved[0] to saved[999], ends up at 43100 to 44099, which is why loop[size - 1000] is 1.
    // Steps of 97 keep the check short and still hit the ramp ten times.
    for (std::size_t k = 0; k < loop.size(); k += 97)
        EXPECT_EQ(loop[k], saved[(k + 1000) % saved.size()]) << k << ": the oldest sample comes first";
    EXPECT_EQ(loop[loop.size() - 1000], 1.0f) << "the ramp ends the loop";
    // The saved glitch point of 1000 has been used up by the unrolling. Keeping it in the resumed
    // voice would turn the loop a second time.
    renderSilence(*second, controlBlock);
    EXPECT_TRUE(resumed->isFrozen());
    EXPECT_EQ(resumed->getGlitchPoint(), 0) << "the loop plays from its start";
}

TEST_F(GranularEffectsTest, AFrozenLoopReadAtAnotherRateIsStretchedOntoTheRing)
{
    auto* module = granulator();
    // The fixture's rate stays the same; a saved length unlike that of the ring is enough to call
    // for stretching.
    ASSERT_TRUE(module->setStateFromString(frozenState({0, 2, 4, 6}, {0, 2, 4, 6}, 0)));
    module->rebuildVoices(false, true);
    const std::vector<float>& loop = voiceOf(*module)->getFreezeRing().left;
    ASSERT_EQ(loop.size(), 44100u);
    EXPECT_EQ(loop[0], 0.0f);
    // Ring sample k reads the saved loop at k * 4 / 44100, so 22050 lands on index 2, value 4.
    // Fitting the loop end to end, by 3 / 44099, would give about 3. The last ring sample reads at
    // about 3.9999, past index 3, where 6 is held instead of blending towards the first sample.
    EXPECT_NEAR(loop[22050], 4.0f, 1e-3f) << "halfway through the ring is halfway through the saved loop";
    EXPECT_EQ(loop.back(), 6.0f) << "the last sample holds the saved end";
}

// Granulator: bursts and grains ------------------------------------------------------------------------

TEST_F(GranularEffectsTest, SimultSetsTheGrainsOfABurst)
{
    struct Case
    {
        const char* why;
        float simult;
        std::size_t grains;
    };
    // The count is 1 + 7 * Simult, so 3/7 gives 1 + 3 = 4. A value between whole counts leaves one
    // grain to chance, which these cases avoid.
    const Case cases[] = {
        {"0: one grain", 0.0f, 1},
        {"1: eight grains", 1.0f, 8},
        {"3/7: four grains exactly (no fraction left to chance)", 3.0f / 7.0f, 4},
    };
    for (const Case& c : cases)
    {
        auto* module = granulator();
        module->setParameter(ZntGranulator::Simult, c.simult);
        pulse(*module);
        EXPECT_EQ(voiceOf(*module)->getNumGrains(), c.grains) << c.why;
    }
}

TEST_F(GranularEffectsTest, TriggerStartsOneBurstForEachRiseAboveOneHalf)
{
    auto* module = granulator();
    struct Step
    {
        float trigger;
        std::size_t grains; // after one block at that value
    };
    // The count adds up because no grain ends within these seven blocks. 0.9 after 1.0 is no rise.
    // 0.5 is not above one half, so it arms the trigger again and 0.51 starts the second burst.
    const Step steps[] = {{1.0f, 1}, {1.0f, 1}, {0.9f, 1}, {0.5f, 1}, {0.51f, 2}, {0.2f, 2}, {1.0f, 3}};
    for (const Step& step : steps)
    {
        module->setParameter(ZntGranulator::Trigger, step.trigger);
        renderSilence(*module, controlBlock);
        EXPECT_EQ(voiceOf(*module)->getNumGrains(), step.grains) << step.trigger;
    }
}

TEST_F(GranularEffectsTest, AFullVoiceStealsAGrainWithAFadeOfTwoHundredFiftySixSamplesAtTheBaseRate)
{
    struct Case
    {
        float rate;
        bool steal;
        std::size_t grains; // after the third burst
        float fade;         // samples of the one fade started, 0 for none
    };
    // The fade is 256 * rate / 44100 samples, so it lasts equally long at both rates. A stolen
    // grain stays in the list until its fade is over, giving 16 + 1; without Steal the new grain
    // is dropped at the limit of 16.
    const Case cases[] = {
        {44100.0f, true, 17, 256.0f},
        {88200.0f, true, 17, 512.0f},
        {44100.0f, false, 16, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        runAt(c.rate);
        auto* module = granulator();
        module->setParameter(ZntGranulator::Steal, c.steal ? 1.0f : 0.0f);
        module->setParameter(ZntGranulator::Simult, 1.0f);
        // Two bursts of eight fill the default limit of 16 exactly, with nothing stolen so far.
        pulse(*module);
        pulse(*module);
        GrainVoice* voice = voiceOf(*module);
        ASSERT_EQ(voice->getNumGrains(), 16u);
        // Grains last at least their length; most are in their second half by now.
        renderSilence(*module, static_cast<std::size_t>(voice->getGrainLength() * 4 / 5));
        ASSERT_EQ(voice->getNumGrains(), 16u);

        // Back to one grain per burst, so that just one has to be stolen.
        module->setParameter(ZntGranulator::Simult, 0.0f);
        pulse(*module);
        EXPECT_EQ(voice->getNumGrains(), c.grains);
        std::size_t fading = 0;
        for (std::size_t i = 0; i < voice->getNumGrains(); ++i)
        {
            const auto& grain = voice->getGrain(i);
            // fadeStep is the change of gain per sample. 0 means no fade is running, and a fall
            // over 256 samples is -1/256, so -1 / fadeStep gives the length back.
            if (grain.fadeStep == 0.0f)
                continue;
            ++fading;
            EXPECT_FLOAT_EQ(-1.0f / grain.fadeStep, c.fade);
            EXPECT_EQ(grain.fadeTarget, 0.0f);
        }
        EXPECT_EQ(fading, c.steal ? 1u : 0u);
    }
}

TEST_F(GranularEffectsTest, PitchAndFineSetTheSpeedOfNewGrains)
{
    struct Case
    {
        const char* why;
        float pitch, fine;
        float ratio;
    };
    // Pitch spans 12 semitones either way and Fine half a semitone. The last ratio equals the
    // reciprocal of the interpolated quarter tone up, 1 / ((1 + 2^(1/12)) / 2) = 0.971127; an
    // exact 2^(-0.5/12) would be 0.971532, well outside the tolerance.
    const Case cases[] = {
        {"the middle of both: unchanged", 0.5f, 0.5f, 1.0f},
        // The scale interpolates linearly between its notes: (2 + 2^(13/12)) / 2, not 2^(12.5/12).
        {"12.5 semitones up", 1.0f, 1.0f, 2.0594632f},
        {"an octave down", 0.0f, 0.5f, 0.5f},
        {"a quarter tone down", 0.5f, 0.0f, 0.97112679f},
    };
    for (const Case& c : cases)
    {
        auto* module = granulator();
        module->setParameter(ZntGranulator::Pitch, c.pitch);
        module->setParameter(ZntGranulator::Fine, c.fine);
        // Reverse shows in the sign of the grain's speed, while the voice's pitch ratio stays
        // positive, so one pulse serves both checks.
        module->setParameter(ZntGranulator::Reverse, 1.0f);
        pulse(*module);
        const GrainVoice* voice = voiceOf(*module);
        EXPECT_NEAR(voice->getPitchRatio(), c.ratio, 2e-5f) << c.why;
        ASSERT_EQ(voice->getNumGrains(), 1u);
        EXPECT_NEAR(voice->getGrain(0).speed, -c.ratio, 2e-5f) << c.why << ": reversed";
    }
}

TEST_F(GranularEffectsTest, FeedbackAtTheMiddleFeedsNothingBackIntoTheRing)
{
    struct Case
    {
        const char* why;
        float feedback;
        bool sameRing;
    };
    const Case cases[] = {
        {"0.5: no feedback", 0.5f, true},
        {"1: +0.99", 1.0f, false},
        {"0: -0.99", 0.0f, false},
    };
    const auto noise = uniformNoise(4096, 7, 0.5f);
    for (const Case& c : cases)
    {
        // The two modules get the same input and settings and differ in the trigger alone. Without
        // feedback both rings record just the input and stay equal; with it the grains are written
        // into the ring of the playing one as well.
        auto* playing = granulator();
        auto* quiet = granulator();
        for (auto* module : {playing, quiet})
        {
            module->setParameter(ZntGranulator::Feedback, c.feedback);
            module->setParameter(ZntGranulator::Simult, 1.0f);
            // Every grain starts right behind the newest audio, which is noise.
            module->setParameter(ZntGranulator::Range, 0.0f);
        }
        // This pass fills the rings before the trigger, so the grains have audio to read.
        process(*playing, noise, noise);
        process(*quiet, noise, noise);
        playing->setParameter(ZntGranulator::Trigger, 1.0f);
        const Stereo grains = process(*playing, noise, noise);
        const Stereo none = process(*quiet, noise, noise);
        // Silent grains would leave the rings equal at any feedback, so the comparison below means
        // nothing unless the outputs differ.
        ASSERT_NE(grains.left, none.left) << c.why << ": the grains sound";
        EXPECT_EQ(voiceOf(*playing)->getGrainRing().left == voiceOf(*quiet)->getGrainRing().left, c.sameRing) << c.why;
    }
}

TEST_F(GranularEffectsTest, ABurstBeyondTwoHundredGrainsAllocatesNothing)
{
    auto* module = granulator(R"({"maxGrains":200})");
    // Long grains, eight to a burst, pile up fast: the 80 blocks hold 40 rises, which ask for 320
    // grains against a limit of 200.
    module->setParameter(ZntGranulator::Simult, 1.0f);
    module->setParameter(ZntGranulator::Steal, 1.0f);
    module->setParameter(ZntGranulator::Length, 1.0f);
    GrainVoice* voice = voiceOf(*module);
    Stereo io(static_cast<int>(controlBlock), 0.25f);
    std::size_t most = 0;
    // Counting starts after the module, the voice and the buffer have done their own allocating.
    // Anything added to the loop that allocates would be counted too.
    TestSupport::AllocationCounter counter;
    for (int i = 0; i < 80; ++i)
    {
        module->setParameter(ZntGranulator::Trigger, i % 2 == 0 ? 1.0f : 0.0f);
        tickAndRender(*module, io);
        most = std::max(most, voice->getNumGrains());
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_GT(most, 200u) << "stolen grains fade beside the new ones";
    EXPECT_LE(most, ZntGranulator::grainCapacity);
    EXPECT_EQ(voice->getGrainCapacity(), ZntGranulator::grainCapacity) << "the storage never grew";
}

TEST_F(GranularEffectsTest, TheDisplayShowsTheGrainEnvelopeAndRedrawsForItsThreeShapingParameters)
{
    auto* module = granulator();
    module->setParameter(ZntGranulator::Shape, 0.5f);
    module->setParameter(ZntGranulator::Sustain, 0.0f);
    auto provider = module->getWaveformProvider(0, 8, 1);
    ASSERT_EQ(provider->getNumSamples(), 8u);
    EXPECT_EQ(provider->getValueKind(), Tamber::SampleProvider::ZeroToOne);
    EXPECT_EQ(module->getWaveformName(0), "Shape");
    // Point j lies at x = 2 * j / 8 - 1 and has the height 1 - |x|. The end x = 1 is not drawn, so
    // the last point is 0.25 and not 0.
    const float triangle[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.25f};
    for (std::uint64_t j = 0; j < 8; ++j)
        EXPECT_NEAR(provider->getSample(j), triangle[j], 1e-6f) << j;

    struct Case
    {
        int index;
        bool redraws;
    };
    // The new value 0.3 differs from the 0.5 and 0 given to Shape and Sustain above, so these are
    // real changes. A shaping parameter raises the version by exactly one.
    for (const Case c :
         {Case{ZntGranulator::Shape, true}, Case{ZntGranulator::Sustain, true}, Case{ZntGranulator::Skew, true},
          Case{ZntGranulator::Pan, false}, Case{ZntGranulator::Length, false}})
    {
        const std::int32_t before = module->getDataVersion();
        module->setParameter(c.index, 0.3f);
        EXPECT_EQ(module->getDataVersion(), before + (c.redraws ? 1 : 0)) << c.index;
    }
    // Shape runs from -1 to 1 in this function, where the parameter runs from 0 to 1 with the
    // straight line at 0.5. With e = 1 - |x| = 0.5, Shape 1 gives 2 * 0.5 - 0.25 = 0.75 and Shape
    // -1 gives 0.25.
    EXPECT_NEAR(ZntGranulator::grainEnvelope(0.0f, 1.0f, 0.0f, 0.0f), 1.0f, 1e-6f) << "the middle is full";
    EXPECT_NEAR(ZntGranulator::grainEnvelope(-0.5f, 1.0f, 0.0f, 0.0f), 0.75f, 1e-6f) << "Shape 1: 2e - e^2";
    EXPECT_NEAR(ZntGranulator::grainEnvelope(-0.5f, -1.0f, 0.0f, 0.0f), 0.25f, 1e-6f) << "Shape -1: e^2";
    EXPECT_NEAR(ZntGranulator::grainEnvelope(-0.5f, 0.0f, 0.6f, 0.0f), 1.0f, 1e-6f) << "inside the flat top";
}

TEST_F(GranularEffectsTest, TheGranulatorShowsItsParametersInTheirUnits)
{
    auto* module = granulator();
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    // The texts follow from the ranges: Length 0.5 is 10 + 0.5 * 90 = 55 ms, Simult 0.5 is 1 + 0.5
    // * 7 = 4.50. Freeze at exactly 0.5 still reads OFF. The value is passed in, so the module's
    // own parameters stay as they are.
    const Case cases[] = {
        {ZntGranulator::Range, 1.0f, "1.00 s"},   {ZntGranulator::Range, 0.5f, "500 ms"},
        {ZntGranulator::Simult, 0.5f, "4.50"},    {ZntGranulator::Length, 0.5f, "55 ms"},
        {ZntGranulator::Length, 0.0f, "10.0 ms"}, {ZntGranulator::Pitch, 1.0f, "12"},
        {ZntGranulator::Pitch, 0.0f, "-12"},      {ZntGranulator::Fine, 0.5f, "0"},
        {ZntGranulator::Fine, 1.0f, "50"},        {ZntGranulator::Pan, 0.5f, "C"},
        {ZntGranulator::Level, 1.0f, "0.0 dB"},   {ZntGranulator::Freeze, 0.5f, "OFF"},
        {ZntGranulator::Feedback, 0.5f, "0 %"},   {ZntGranulator::Shape, 1.0f, "100 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.index << " at " << c.value;
}

// Granular shifter -------------------------------------------------------------------------------------

TEST_F(GranularEffectsTest, TheShifterRegionRunsFromTenMillisecondsToOneFrameShortOfTheBuffer)
{
    struct Case
    {
        float value;
        std::uint32_t frames;
        const char* text;
    };
    // The frames run in a straight line from 441 to 44099: the middle is 441 + 0.5 * 43658 =
    // 22270, or 505 ms. The top stays one below the buffer's 44100 frames, though it still reads
    // as 1.00 s.
    const Case cases[] = {{0.0f, 441, "10.0 ms"}, {1.0f, 44099, "1.00 s"}, {0.5f, 22270, "505 ms"}};
    for (const Case& c : cases)
    {
        auto* module = add<GranularShifterEffect>("@GranularShifter");
        module->setParameter(GranularShifterEffect::DelaySize, c.value);
        renderSilence(*module, controlBlock);
        const auto* voice = activeVoice<GranularShifterEffect::Voice>(*module);
        EXPECT_EQ(voice->getBufferFrames(), 44100u);
        EXPECT_EQ(voice->getDelaySize(), c.frames) << c.value;
        EXPECT_EQ(module->getParameterDisplay(GranularShifterEffect::DelaySize, c.value), c.text);
    }
}

TEST_F(GranularEffectsTest, TheShifterPlaysASineAnOctaveUpWithTwoTapsAsWithFour)
{
    for (const float taps : {0.0f, 1.0f})
    {
        auto* module = add<GranularShifterEffect>("@GranularShifter");
        module->setParameter(GranularShifterEffect::FourTaps, taps);
        // The region is 441 + 0.1 * 43658, about 4807 frames or 109 ms, so it has long been filled
        // when the tail begins at 22050. No pitch is set: the octave up is the module's default.
        module->setParameter(GranularShifterEffect::DelaySize, 0.1f);
        Stereo in(44100);
        fillSine(in, 0, 441.0);
        const Stereo out = process(*module, in.left, in.right);
        const std::vector<float> tail(out.left.begin() + 22050, out.left.end());
        EXPECT_GT(powerAt(tail, 882.0), 100.0 * powerAt(tail, 441.0)) << "taps " << taps;
        // The ratio above would also hold between two tiny powers, so the octave needs a floor of
        // its own.
        EXPECT_GT(powerAt(tail, 882.0), 0.01) << "taps " << taps;
    }
}

TEST_F(GranularEffectsTest, TheShifterTakesOneSecondOfBufferAtANewRate)
{
    auto* module = add<GranularShifterEffect>("@GranularShifter");
    runAt(88200.0f);
    // No block is rendered after this call, so it has to resize the buffer and work out the region
    // by itself: 882 + 0.5 * (88199 - 882) = 44540.5, which rounds to 44541.
    module->setSampleRate(88200.0f);
    const auto* voice = activeVoice<GranularShifterEffect::Voice>(*module);
    EXPECT_EQ(voice->getBufferFrames(), 88200u);
    EXPECT_EQ(voice->getDelaySize(), 44541u) << "the default 505 ms, from the stored value";
}
