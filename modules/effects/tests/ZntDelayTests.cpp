/*
 * Checks the stereo delay by rendering known signals through a voice and comparing the left
 * output, often sample for sample. A test gets its module from make(), sets parameters by
 * normalized value, and then either ticks and reads the voice's targets or sends signals through
 * run(). State carries over from one run() to the next on the same module: the capture test relies
 * on that, others call resetAllVoices() in between. Sample counts are worked out at 44.1 kHz.
 */
#include "EffectTestSupport.h"

#include "framework/tuning/TuningScale.h"
#include "modules/effects/delay/ZntDelay.h"
#include "modules/effects/level/GainEffect.h"

#include <random>

using namespace EffectTests;
using Znt::ZntDelay;

namespace {

// Lines of 100 ms at most and no damping filter: "Left delay" 0.5 is 50 ms, 2205 samples.
constexpr const char* plainLines = R"({"minDelayTime":0,"maxDelayTime":100,"hasFilter":false,"dryWetDezipperTime":0})";
constexpr int delaySamples = 2205;

class ZntDelayTest : public EffectsFixture
{
protected:
    // An empty string leaves the module at its default settings. A null module is returned as it
    // is, for the caller to assert on.
    ZntDelay* make(const std::string& settings = {})
    {
        auto* module = add<ZntDelay>("@Delay");
        if (module != nullptr && !settings.empty())
            readSettings(*module, settings);
        return module;
    }

    static ZntDelay::Voice* voiceOf(ZntDelay& module) { return activeVoice<ZntDelay::Voice>(module); }

    // Renders the signal (both channels) in blocks of 32, the last one shorter; answers the left output.
    static std::vector<float> run(ZntDelay& module, const std::vector<float>& left, const std::vector<float>& right)
    {
        std::vector<float> out;
        Stereo io(32);
        // The left signal alone sets the number of frames, so the right one must be at least as
        // long. A signal of 2206 samples gives 68 full blocks and a last one of 30.
        for (std::size_t start = 0; start < left.size(); start += 32)
        {
            const std::size_t frames = std::min<std::size_t>(32, left.size() - start);
            std::copy_n(left.begin() + static_cast<std::ptrdiff_t>(start), frames, io.left.begin());
            std::copy_n(right.begin() + static_cast<std::ptrdiff_t>(start), frames, io.right.begin());
            // The tick comes before the render, so parameters set by the test are in force from
            // the first block. Rendering is in place, which is why both inputs are copied in
            // afresh for every block.
            module.controlBlockTick();
            module.renderReplacing(io.channels(), io.channels(), 0, static_cast<int>(frames));
            out.insert(out.end(), io.left.begin(), io.left.begin() + static_cast<std::ptrdiff_t>(frames));
        }
        return out;
    }

    // The length must be at least 1, as the first sample is written unconditionally.
    static std::vector<float> impulse(std::size_t length, float value = 0.8f)
    {
        std::vector<float> x(length, 0.0f);
        x[0] = value;
        return x;
    }
};

} // namespace

TEST_F(ZntDelayTest, DefaultLinesHoldHalfASecondAndTheLeftDelayReadsItsTimeInSamples)
{
    auto* module = make();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getNumParameters(), 19);
    EXPECT_EQ(module->getParameterName(ZntDelay::FeedbackLeftToRight), "Feedback(L>R)");
    EXPECT_EQ(module->getParameterName(ZntDelay::FeedbackRightToLeft), "Feedback (R>L)");
    EXPECT_TRUE(module->isParameterBipolar(ZntDelay::FeedbackLeft));
    EXPECT_FALSE(module->isParameterBipolar(ZntDelay::Damping));
    // Feedback is bipolar around 0.5: 2 × 0.25 − 1 = −0.5, shown as −50 %.
    EXPECT_EQ(module->getParameterDisplay(ZntDelay::FeedbackLeft, 0.25f), "-50 %")
        << "the default feeds back negatively";
    auto* voice = voiceOf(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getLineLength(), 22050u);
    // The times run from 1 to 500 ms, so the middle is 1 + 0.5 × 499 = 250.5 ms, and 250.5 × 44.1
    // = 11047.05 samples. The target keeps its fraction.
    EXPECT_NEAR(voice->getLeftDelay().target, 11047.05f, 1e-2f) << "250.5 ms at 44.1 kHz";
    EXPECT_EQ(module->getParameterDisplay(ZntDelay::LeftDelay, 1.0f), "500 ms");
    EXPECT_EQ(module->getParameterDisplay(ZntDelay::LeftDelay, 0.0f), "1.0 ms");
    EXPECT_EQ(module->getParameterDisplay(ZntDelay::ProcessMode, 0.6f), "Capture Only");
    EXPECT_EQ(module->getParameterDisplay(ZntDelay::InputBalance, 0.25f), "75:25");
}

TEST_F(ZntDelayTest, AnImpulseComesBackAfterItsDelayAndADisabledSideAfterOneSample)
{
    auto* module = make(plainLines);
    module->setParameter(ZntDelay::FeedbackLeft, 0.5f); // no feedback
    auto* voice = voiceOf(*module);
    ASSERT_EQ(voice->getLeftDelay().target, static_cast<float>(delaySamples));
    const auto out = run(*module, impulse(4096), impulse(4096));
    // The echo arrives one sample after the delay target, at index 2206 for a target of 2205.
    // Sample 0 must be silent too, which shows that the default mix passes no dry signal. The 4096
    // samples end before 4412, so just one echo can appear.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i], i == delaySamples + 1 ? 0.8f : 0.0f) << i;

    module->setParameter(ZntDelay::LeftEnabled, 0.0f);
    // The first run left its signal in the voice; the reset keeps that out of the second.
    module->resetAllVoices();
    const auto disabled = run(*module, impulse(64), impulse(64));
    EXPECT_EQ(disabled[1], 0.8f) << "a disabled side reads the sample written one step earlier";
    EXPECT_EQ(disabled[0], 0.0f);
}

TEST_F(ZntDelayTest, WhatIsWrittenIntoTheLinesNeverExceedsTheClip)
{
    struct Case
    {
        const char* why;
        std::int64_t mode;
        // Normalized: 1.0 is +100 % and 0.0 is −100 %, while 0.5 would be no feedback.
        float feedback; // every feedback parameter
    };
    const Case cases[] = {
        {"linked, full positive feedback", ZntDelay::Linked, 1.0f},
        {"separate, full negative feedback", ZntDelay::Separate, 0.0f},
        {"matrix, every gain at its limit: the loop grows into the clip", ZntDelay::Matrix, 1.0f},
    };
    // The fixed seed repeats the same noise at each run of the test. The generator is shared, so
    // the cases get different stretches of it.
    std::minstd_rand random(3);
    std::uniform_real_distribution<float> loud(-1.5f, 1.5f);
    for (const Case& c : cases)
    {
        // A middle delay of 10 ms is 441 samples, so one second of input goes round the loop about
        // 99 times, enough for a growing loop to reach the clip.
        auto* module = make(R"({"minDelayTime":0,"maxDelayTime":20,"hasFilter":false,"feedbackMode":)" +
                            std::to_string(c.mode) + "}");
        for (int index : {ZntDelay::FeedbackLeft, ZntDelay::FeedbackRight, ZntDelay::FeedbackLeftToRight,
                          ZntDelay::FeedbackRightToLeft})
            module->setParameter(index, c.feedback);
        std::vector<float> left(44100), right(44100);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = loud(random);
            right[i] = loud(random);
        }
        float peak = 0.0f;
        for (const float y : run(*module, left, right))
            peak = std::max(peak, std::fabs(y));
        // 2.0 is the default clipping gain. The input stays within 1.5, so a peak above 1.5 proves
        // that feedback was really added and the upper bound was put to the test.
        EXPECT_LE(peak, 2.0f) << c.why;
        EXPECT_GT(peak, 1.5f) << c.why;
    }
}

TEST_F(ZntDelayTest, FullFeedbackBelowTheLimitStillDecays)
{
    auto* module = make(plainLines);
    module->setParameter(ZntDelay::FeedbackLeft, 1.0f);
    // Echoes are 2206 samples apart, so 20 spacings hold echoes 1 to 19, the last at index 41914.
    const auto out = run(*module, impulse(20 * (delaySamples + 1)), impulse(20 * (delaySamples + 1)));
    // Starts above the impulse's 0.8 so that the first echo passes the comparison too.
    float previous = 1.0f;
    for (int echo = 1; echo < 20; ++echo)
    {
        const float level = out[static_cast<std::size_t>(echo * (delaySamples + 1))];
        EXPECT_LT(level, previous) << echo;
        previous = level;
    }
    // The first echo is the undamped 0.8 and each later one has gone round the loop once more at a
    // gain of 0.98. Echo 19 has made 18 extra rounds: 0.8 × 0.98^18 ≈ 0.556.
    EXPECT_NEAR(previous, 0.8f * std::pow(0.98f, 18.0f), 1e-4f);
}

TEST_F(ZntDelayTest, CaptureOnlyRecordsWithoutTouchingTheOutputAndFrozenLoopsItForever)
{
    auto* module = make(plainLines);
    module->setParameter(ZntDelay::ProcessMode, 0.5f);
    // Exactly one round of the loop, 2206 samples, so that sample 0 of the frozen run reads back
    // sample 0 of the recording.
    std::vector<float> recorded(delaySamples + 1, 0.0f);
    recorded[0] = 0.8f;
    recorded[100] = -0.4f;
    // Differs from the left signal, so any leak from the right channel would show in the
    // comparison.
    std::vector<float> other(recorded.size(), 0.1f);
    EXPECT_EQ(run(*module, recorded, other), recorded) << "the output is the input";
    EXPECT_EQ(voiceOf(*module)->getProcessMode(), ZntDelay::CaptureOnly);

    module->setParameter(ZntDelay::ProcessMode, 1.0f);
    std::minstd_rand random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const std::size_t loops = 30;
    std::vector<float> ignored(loops * recorded.size());
    for (float& x : ignored)
        x = noise(random);
    // There is no reset before this run: it has to find what the capture left in the lines. A loop
    // gain of 0.98 would bring 0.8 down to about 0.445 by the last loop, far outside the
    // tolerance.
    const auto out = run(*module, ignored, ignored);
    for (std::size_t loop = 0; loop < loops; ++loop)
    {
        // in + (wet - in) × 1 rounds at the level of the (ignored) input.
        EXPECT_NEAR(out[loop * recorded.size()], 0.8f, 1e-6f) << "no decay after " << loop << " loops";
        EXPECT_NEAR(out[loop * recorded.size() + 100], -0.4f, 1e-6f) << loop;
        EXPECT_NEAR(out[loop * recorded.size() + 50], 0.0f, 1e-6f) << "the input is not recorded";
    }
}

TEST_F(ZntDelayTest, ThePostFeedbackTapHearsTheLineBeforeTheLoopsFilterAndEffect)
{
    for (const float post : {0.0f, 0.3f})
    {
        // The filter setting is left out, so the damping filter stays on, unlike with plainLines.
        // A new module for each value starts with lines that hold nothing from the other.
        auto* module = make(R"({"minDelayTime":0,"maxDelayTime":100,"dryWetDezipperTime":0})");
        module->setParameter(ZntDelay::FeedbackLeft, 0.5f);
        module->setParameter(ZntDelay::Damping, 0.0f);
        module->setParameter(ZntDelay::PostFeedbackFilter, post);
        EXPECT_EQ(module->getParameterDisplay(ZntDelay::PostFeedbackFilter, post), "OFF");
        const float heard = run(*module, impulse(4096), impulse(4096))[delaySamples + 1];
        if (post != 0.0f)
            EXPECT_EQ(heard, 0.8f) << "any value but 0 taps before the filter";
        else
            EXPECT_LT(heard, 0.5f) << "the damping filter smooths the echo";
    }
}

TEST_F(ZntDelayTest, ACustomFeedbackEffectProcessesTheEchoesInTheLoop)
{
    auto* module = make(plainLines);
    module->setParameter(ZntDelay::FeedbackLeft, 0.5f);
    auto* effect = dynamic_cast<Znt::GainEffect*>(module->createCustomFeedbackPlugin("@Gain"));
    ASSERT_NE(effect, nullptr);
    // Smoothing is off here as well; otherwise the gain could still be moving towards silence when
    // the echo passes.
    ASSERT_TRUE(effect->setStateFromString(R"({"pluginSettings":{"dryWetDezipperTime":0,"centerGain":0}})"));
    effect->setParameter(Znt::GainEffect::Gain, 0.0f);
    ASSERT_NE(voiceOf(*module)->getChildVoice(), nullptr);
    EXPECT_EQ(run(*module, impulse(4096), impulse(4096))[delaySamples + 1], 0.0f) << "a silent feedback effect";
    // The feedback effect stays silent, so hearing 0.8 now can only come from a tap ahead of it.
    module->setParameter(ZntDelay::PostFeedbackFilter, 1.0f);
    module->resetAllVoices();
    EXPECT_EQ(run(*module, impulse(4096), impulse(4096))[delaySamples + 1], 0.8f) << "the post tap is before it";
}

TEST_F(ZntDelayTest, InputBalanceMixesTheInputsBeforeTheLinesAndTheDryPath)
{
    auto* module = make(plainLines);
    module->setParameter(ZntDelay::InputBalance, 0.0f);
    // Fully dry, so the balanced input is heard in the same block, without waiting for a delay.
    module->setParameter(ZntDelay::DryWet, 0.0f);
    Stereo io(32);
    std::fill(io.left.begin(), io.left.end(), 0.6f);
    std::fill(io.right.begin(), io.right.end(), 0.2f);
    tickAndRender(*module, io);
    // At balance 0 the left gets (0.6 + 0.2) / 2 = 0.4.
    EXPECT_FLOAT_EQ(io.left.back(), 0.4f) << "half of both inputs";
    EXPECT_EQ(io.right.back(), 0.0f) << "nothing into the right";
}

TEST_F(ZntDelayTest, TheDampingCutoffFollowsTheTuningScale)
{
    auto* module = make();
    auto* voice = voiceOf(*module);
    const auto& scale = Tamber::TuningScale::defaultScale();
    struct Case
    {
        float type, damping;
        float note;
    };
    // For type 0 the note rises with damping from 0.7 × 127 = 88.9 to 127; for type 1 it falls
    // from 127 to 0.3 × 127 = 38.1.
    for (const Case c :
         {Case{0.0f, 1.0f, 127.0f}, Case{0.0f, 0.0f, 88.9f}, Case{1.0f, 0.0f, 127.0f}, Case{1.0f, 1.0f, 38.1f}})
    {
        module->setParameter(ZntDelay::FilterType, c.type);
        module->setParameter(ZntDelay::Damping, c.damping);
        module->controlBlockTick();
        // The voice keeps its cutoff as a fraction of the sample rate: note 127 gives 12543.9 /
        // 44100 ≈ 0.2844.
        EXPECT_NEAR(voice->getFilterFrequency(), scale.noteToFrequency(c.note) / 44100.0f, 1e-6f) << c.note;
    }
    EXPECT_NEAR(scale.noteToFrequency(127.0f), 12543.9f, 0.1f);
}

TEST_F(ZntDelayTest, SettingsReadBackWhatTheyWriteWithinTheirLimits)
{
    auto* module = make();
    // Taken once and used after every later read, so this relies on reads updating the settings
    // object in place.
    const auto& settings = module->delaySettings();
    readSettings(*module, R"({"feedbackLimit":0.5,"minDelayTime":-3,"clippingValueDB":0})");
    EXPECT_EQ(settings.feedbackLimit, 0.5f) << "the limit it writes is read back";
    EXPECT_EQ(settings.minDelayTime, 0.0f);
    EXPECT_FLOAT_EQ(settings.clippingGain, 1.0f);
    // Each read starts from the defaults: the clipping gain, 1.0 after the read before, is back at
    // 2.0 because its key is absent here.
    readSettings(*module, R"({"feedbackLimit":1.5})");
    EXPECT_EQ(settings.feedbackLimit, ZntDelay::maxFeedbackLimit) << "a line feeding itself must decay";
    EXPECT_EQ(settings.clippingGain, 2.0f);

    readSettings(*module, R"({"linkFeedback":false})");
    EXPECT_EQ(settings.feedbackMode, ZntDelay::Separate) << "an older state's switch";
    // With both keys present, the mode wins over the switch.
    readSettings(*module, R"({"linkFeedback":false,"feedbackMode":2})");
    EXPECT_EQ(settings.feedbackMode, ZntDelay::Matrix);

    // These three values differ from the defaults, so a key lost on the way would change the copy.
    readSettings(*module, R"({"feedbackLimit":0.7,"maxDelayTime":800,"hasFilter":false})");
    picojson::value saved;
    module->getSettings()->getState(saved);
    auto* copy = make();
    readSettings(*copy, saved.serialize());
    EXPECT_EQ(copy->getSettings()->getStateString(false), module->getSettings()->getStateString(false));
    // Equal strings alone would not reveal a key that neither module writes; the value itself
    // does.
    EXPECT_EQ(copy->delaySettings().feedbackLimit, 0.7f);
}

TEST_F(ZntDelayTest, EqualMinimumAndMaximumTimesDoNotDivideByZero)
{
    auto* module = make(R"({"minDelayTime":200,"maxDelayTime":200})");
    // With equal limits (200 − 200) / (200 − 200) would be NaN. The answer is 0 for a time at the
    // limit and for one outside it.
    EXPECT_EQ(module->toNormalizedValue(ZntDelay::LeftDelay, 200.0f), 0.0f);
    EXPECT_EQ(module->toNormalizedValue(ZntDelay::RightDelay, 50.0f), 0.0f);
    EXPECT_FLOAT_EQ(module->toNormalizedValue(ZntDelay::FeedbackLeft, 0.0f), 0.5f) << "bipolar percent";
    // Any position shows the one possible time: 200 + 0.7 × 0.
    EXPECT_EQ(module->getParameterDisplay(ZntDelay::LeftDelay, 0.7f), "200 ms");
}

TEST_F(ZntDelayTest, TheLinesGrowWithTheMaximumUpToACapAndNeverShrink)
{
    auto* module = make();
    // Fetched once: the lines grow inside the same voice, so the pointer stays good across the
    // reads below.
    auto* voice = voiceOf(*module);
    readSettings(*module, R"({"maxDelayTime":2000})");
    EXPECT_EQ(voice->getLineLength(), 88200u);
    readSettings(*module, R"({"maxDelayTime":100})");
    EXPECT_EQ(voice->getLineLength(), 88200u) << "a shorter maximum keeps the longer lines";
    // The default of 500 ms applies instead, which needs only 22050 samples, so the longer lines
    // are kept again.
    readSettings(*module, R"({"maxDelayTime":1e7})");
    EXPECT_EQ(module->delaySettings().maxDelayTime, 500.0f) << "beyond the cap the key reads as absent";
    EXPECT_EQ(voice->getLineLength(), 88200u);
    EXPECT_EQ(instrument->pauses, 0) << "every hold of processing was ended";
}

TEST_F(ZntDelayTest, ASyncedTimeLongerThanTheLineIsClampedToIt)
{
    auto* module = make();
    module->setParameter(Znt::ZntPlugin::TempoSync, 1.0f);
    float longest = 0.0f;
    // Both ends are tried, so the test need not know which end of the synced range is the longer
    // time.
    for (const float value : {0.0f, 1.0f})
    {
        module->setParameter(ZntDelay::LeftDelay, value);
        module->controlBlockTick();
        longest = std::max(longest, voiceOf(*module)->getLeftDelay().target);
    }
    // The default line holds 22050 samples, and the target stops one short of that.
    EXPECT_EQ(longest, 22049.0f);
    EXPECT_FALSE(module->getParameterDisplay(ZntDelay::LeftDelay, 1.0f).empty());
}
