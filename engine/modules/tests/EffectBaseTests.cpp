/*
 * Exercises the ZntEffect base through two small modules: one whose voice doubles its input under
 * a Dry/Wet mix, and one whose voice copies its input block by block. Most tests make a module,
 * set a parameter or the bypass, then tick and render in turn, because a parameter change reaches
 * the voices at the next tick. With an input of 1.0 the doubling effect puts out 1 plus its wet
 * share, so gains can be read straight from the samples. The latency tests mostly call the voice's
 * own render, to control how frames are split between calls.
 */
#include "engine/modules/tests/ModuleKindsTestSupport.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>

using namespace KindTests;
using Znt::ZntEffect;

namespace {

const Znt::ZntPluginInfo plainInfo{"@KindsPlain", "Kinds Plain", "Effects", 0x1e, 0, 0.1f};
const Znt::ZntPluginInfo rampInfo{"@KindsRamp", "Kinds Ramp", "Effects", 0x41e, 0, 0.1f};

// An effect whose voice doubles its input, mixed by a dezipped "Dry/Wet"; with
// ramp set it plays the bypass ramp like a chain does.
class MixEffect : public ZntEffect
{
public:
    class Voice : public ZntEffect::VoiceWithDryWetDezipper<Znt::ZntPlugin::ZntVoice>
    {
    public:
        explicit Voice(MixEffect* module) : VoiceWithDryWetDezipper(module), effect(module) {}
        int getNumChannels() override { return 2; }
        void reset() override
        {
            // The base resets first, then the coefficient is worked out from dezipperMs and the
            // sample rate. A new dezipperMs therefore counts from the next reset, not from the
            // moment it is assigned.
            VoiceWithDryWetDezipper::reset();
            mixCoefficient = dezipperCoefficient(effect->dezipperMs, effect->getSampleRate());
        }
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override
        {
            // Read once per block: a ramp running at the start is applied to every frame and
            // completed after the loop, even when its last step falls inside the block.
            const bool ramping = effect->isBypassRampRunning();
            for (int i = offset; i < offset + frames; ++i)
            {
                // The mix advances once per frame, outside the channel loop, so both channels get
                // the same gain and the glide time does not depend on the channel count.
                float g = settled ? mixTarget : nextMix();
                if (ramping)
                {
                    // The ramp gain is squared before it scales the mix: a gain of 0.5 leaves a
                    // quarter of the wet share.
                    const float ramp = effect->advanceBypassRamp();
                    g *= ramp * ramp;
                }
                for (int c = 0; c < 2; ++c)
                    outputs[c][i] = inputs[c][i] + (2.0f * inputs[c][i] - inputs[c][i]) * g;
            }
            // Settling is decided after the loop, so a block that starts unsettled is smoothed to
            // its end and the plain target is used from the next block on.
            if (!settled)
                settleMix();
            if (ramping)
                effect->completeBypassRamp();
            return true;
        }

    private:
        MixEffect* effect;
    };

    MixEffect(Znt::InstrumentContext* instrument, const std::string& name, bool ramp = false)
        : ZntEffect(instrument, name), ramps(ramp)
    {
    }
    const Znt::ZntPluginInfo& getPluginInfo() override { return ramps ? rampInfo : plainInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<Voice>(this, 2); }
    bool usesBypassRamp() override { return ramps; }

    // The first active voice, or null when the Reader yields no manager. The cast relies on
    // createVoiceManager building this class's own Voice.
    Voice* voice()
    {
        Reader manager(this);
        return manager ? static_cast<Voice*>(manager->getActiveVoice(0)) : nullptr;
    }

    bool ramps;
    // Glide time of the mix in milliseconds; at 0 the mix jumps to its target.
    float dezipperMs = 0.0f;
};

struct RampEffect : MixEffect
{
    RampEffect(Znt::InstrumentContext* instrument, const std::string& name) : MixEffect(instrument, name, true) {}
};

// Runs blocks of 32 samples of a constant 1.0 through an effect.
void run(ZntEffect& effect, int samples, Stereo& io)
{
    // Each block is preceded by a tick and the last may be shorter: 4410 samples make 137 blocks
    // of 32 and one of 26. Every block is rendered in place into the start of io, so its output is
    // the next block's input, and a caller that checks sample values refills io first.
    for (int done = 0; done < samples; done += 32)
    {
        const int n = std::min(32, samples - done);
        effect.controlBlockTick();
        effect.renderReplacing(io.channels(), io.channels(), 0, n);
    }
}

// A block processor that copies its input: the voice output is the input one block late.
class DelayVoice : public ZntEffect::EffectVoiceWithLatency
{
public:
    using EffectVoiceWithLatency::EffectVoiceWithLatency;
    int getNumChannels() override { return 2; }
    bool processBlock(float** in, float** out, unsigned length) noexcept override
    {
        ++blocks;
        std::copy_n(in[0], length, out[0]);
        std::copy_n(in[1], length, out[1]);
        // The test chooses the result, so a block can be made to fail while the copy and the count
        // still happen.
        return answer;
    }
    int blocks = 0;
    bool answer = true;
};

class LatencyEffect : public ZntEffect
{
public:
    using ZntEffect::ZntEffect;
    const Znt::ZntPluginInfo& getPluginInfo() override { return plainInfo; }
    Tamber::IVoiceManager* createVoiceManager() override { return makeVoiceManager<DelayVoice>(this, 2); }
};

using EffectBaseTest = KindsFixture;

} // namespace

TEST_F(EffectBaseTest, AnEffectAddsDryWetAndAPlaceholderToTheCommonParameters)
{
    auto effect = make<MixEffect>("Fx");
    EXPECT_EQ(effect->getNumParameters(), 5);
    EXPECT_EQ(effect->getNumInputs(), 2);
    EXPECT_EQ(effect->getNumOutputs(), 2);
    EXPECT_EQ(effect->getParameterName(0), "Bypass");
    // Five parameters less the two that an effect adds leave indexes 0 to 2 for the common ones,
    // so Dry/Wet comes at 3.
    EXPECT_EQ(effect->getParameterName(3), "Dry/Wet");
    EXPECT_EQ(effect->getParameterName(4), "unused");
    EXPECT_EQ(effect->getParameterName(5), "");
    EXPECT_FLOAT_EQ(effect->getParameterDefaultValue(3), 1.0f);
    EXPECT_FLOAT_EQ(effect->getParameterDefaultValue(4), 0.0f);
    EXPECT_EQ(effect->getParameterDisplay(3, 1.0f), "100 %");
    EXPECT_EQ(effect->getParameterDisplay(4, 0.25f), "25 %");
    EXPECT_EQ(effect->getParameterDisplay(0, 1.0f), "ON");
}

TEST_F(EffectBaseTest, BypassingAnEffectWithoutARampSetsTheFlagAtOnce)
{
    auto effect = make<MixEffect>("Fx");
    effect->setBypassed(true);
    EXPECT_TRUE(effect->isBypassed());
    effect->setBypassed(false);
    EXPECT_FALSE(effect->isBypassed());
}

TEST_F(EffectBaseTest, ARampedBypassKeepsTheEffectRunningFor02SAndFadesItsWetShare)
{
    auto effect = make<RampEffect>("Chain");
    // 0.2 s at 44100 Hz is 8820 steps, one per sample.
    ASSERT_EQ(effect->getBypassRampLength(), 8820);
    Stereo io(32, 1.0f);
    effect->setBypassed(true);
    // The request only starts the ramp; the flag must stay false until the ramp is through, or the
    // effect would count as bypassed while it still fades.
    EXPECT_FALSE(effect->isBypassed());

    int samples = 0;
    float first = 0.0f;
    // 275 blocks of 32 make 8800 samples, which stops 20 steps short of the end. The buffer is
    // refilled on each pass because rendering in place has overwritten it.
    while (samples < 8800)
    {
        std::fill(io.left.begin(), io.left.end(), 1.0f);
        std::fill(io.right.begin(), io.right.end(), 1.0f);
        run(*effect, 32, io);
        if (samples == 0)
            first = io.left[0];
        samples += 32;
        ASSERT_FALSE(effect->isBypassed()) << samples;
    }
    // Wet share: the square of the ramp gain, so a sample after one step is just below 2.
    EXPECT_NEAR(first, 1.0f + std::pow(1.0f - 1.0f / 8820, 2.0f), 1e-5f);
    std::fill(io.left.begin(), io.left.end(), 1.0f);
    std::fill(io.right.begin(), io.right.end(), 1.0f);
    // These 20 samples take the ramp from step 8800 to exactly 8820.
    run(*effect, 20, io);
    EXPECT_TRUE(effect->isBypassed()) << "the flag follows the last ramp step, 8820 samples in";
    EXPECT_EQ(effect->getBypassRampGain(), 0.0f);
    // Frame 19 is the last ramp step: the gain is 0, so the input of 1.0 comes out unchanged.
    EXPECT_FLOAT_EQ(io.left[19], 1.0f);
}

TEST_F(EffectBaseTest, EnablingDuringABypassRampStoresTheFlagAndRampsUpFromTheCurrentGain)
{
    auto effect = make<RampEffect>("Chain");
    Stereo io(32, 1.0f);
    effect->setBypassed(true);
    // Half of the 8820 steps, so the gain has fallen from 1 to about 0.5 and the bypass flag has
    // not been set yet.
    run(*effect, 4410, io);
    const float halfway = effect->getBypassRampGain();
    EXPECT_NEAR(halfway, 0.5f, 1e-3f);
    effect->setBypassed(false);
    EXPECT_FALSE(effect->isBypassed());
    EXPECT_EQ(effect->getBypassRampTarget(), 1.0f);
    // Turning back takes the full length again although only half the distance is left, so the
    // gain climbs from 0.5 to 1 at half the usual slope.
    EXPECT_EQ(effect->getBypassRampStepsLeft(), 8820);
    EXPECT_EQ(effect->getBypassRampGain(), halfway);
    run(*effect, 8820, io);
    EXPECT_FLOAT_EQ(effect->getBypassRampGain(), 1.0f);
    EXPECT_FALSE(effect->isBypassed());
}

TEST_F(EffectBaseTest, ABypassWhileAStateIsAppliedSwitchesWithoutARamp)
{
    auto effect = make<RampEffect>("Chain");
    // The setting-state mark has to be up while setBypassed is called, as that call decides
    // between a ramp and an immediate switch.
    instrument->setSettingState(true);
    effect->setBypassed(true);
    instrument->setSettingState(false);
    EXPECT_TRUE(effect->isBypassed());
    EXPECT_FALSE(effect->isBypassRampRunning());
}

TEST_F(EffectBaseTest, TheDryWetDezipperJumpsWith0MsAndSmoothsWithItsTime)
{
    using Dezipper = ZntEffect::VoiceWithDryWetDezipper<Znt::ZntPlugin::ZntVoice>;
    EXPECT_EQ(Dezipper::dezipperCoefficient(0.0f, 44100.0f), 0.0f);
    // 10 ms at 44100 Hz is 441 samples, and the coefficient is exp(-2π / 441), about 0.986. After
    // those 441 samples exp(-2π), about 0.2 % of the distance, is left.
    EXPECT_FLOAT_EQ(Dezipper::dezipperCoefficient(10.0f, 44100.0f), std::exp(-6.2831855f / 441.0f));

    auto effect = make<MixEffect>("Fx");
    effect->setParameter(3, 0.0f);
    Stereo io(32, 1.0f);
    run(*effect, 32, io);
    EXPECT_FLOAT_EQ(io.left[31], 1.0f) << "dry only";
    effect->setParameter(3, 1.0f);
    std::fill(io.left.begin(), io.left.end(), 1.0f);
    run(*effect, 32, io);
    EXPECT_FLOAT_EQ(io.left[0], 2.0f) << "0 ms: the new mix holds from the next sample";

    effect->dezipperMs = 10.0f;
    // The reset brings the 10 ms into the coefficient; the mix is still at 1.0 when the new target
    // of 0 is set.
    effect->voice()->reset();
    effect->setParameter(3, 0.0f);
    std::fill(io.left.begin(), io.left.end(), 1.0f);
    run(*effect, 32, io);
    const float c = std::exp(-6.2831855f / 441.0f);
    // The first frame has already taken one step, from 1 to c, so the output is about 1.986. After
    // 32 steps the mix is c to the power of 32, about 0.634.
    EXPECT_NEAR(io.left[0], 1.0f + c, 1e-5f);
    EXPECT_NEAR(io.left[31], 1.0f + std::pow(c, 32.0f), 1e-4f);
    EXPECT_FALSE(effect->voice()->isMixSettled());
}

TEST_F(EffectBaseTest, ASmallDryWetChangeSettlesWithin1e6OfItsTarget)
{
    auto effect = make<MixEffect>("Fx");
    effect->dezipperMs = 1.0f;
    effect->voice()->reset();
    const float start = effect->voice()->getMix();
    // The step is small but well above 1e-6. With 1 ms (44.1 samples) about 4e-6 of it is left
    // after 32 samples and about 4e-8 after 64, so one block is not enough to settle.
    effect->setParameter(3, start - 0.0004f);
    Stereo io(32, 1.0f);
    run(*effect, 32, io);
    EXPECT_FALSE(effect->voice()->isMixSettled());
    int blocks = 1;
    // The limit of 1000 blocks lets the test fail instead of hanging if the mix never settles.
    while (!effect->voice()->isMixSettled() && blocks < 1000)
    {
        run(*effect, 32, io);
        ++blocks;
    }
    EXPECT_TRUE(effect->voice()->isMixSettled());
    // Compared exactly: settling must put the mix on the target itself, not merely close to it.
    EXPECT_EQ(effect->voice()->getMix(), start - 0.0004f);
    EXPECT_GT(blocks, 1);
}

TEST_F(EffectBaseTest, TheLatencyBlockIsTheLargestPowerOfTwoNotAboveTheLatency)
{
    auto effect = make<LatencyEffect>("Late");
    Znt::ZntPlugin::Reader manager(effect.get());
    auto* voice = static_cast<DelayVoice*>(manager->getActiveVoice(0));
    ASSERT_NE(voice, nullptr);
    struct Case
    {
        unsigned latency, block;
    };
    // 1000 lies between 512 and 1024 and gives 512, while an exact power is kept. No power of two
    // fits under a latency of 0, and the block is 1 there.
    for (const Case c : {Case{1000, 512}, Case{1024, 1024}, Case{1, 1}, Case{3, 2}, Case{0, 1}})
    {
        voice->setLatency(c.latency);
        EXPECT_EQ(voice->getBlockLength(), c.block) << c.latency;
    }

    voice->setLatency(1024);
    Stereo io(1024, 0.5f);
    voice->render(io.channels(), io.channels(), 0, 100);
    voice->setLatency(1024); // the same length again: the rings keep what they gathered
    // 100 + 924 frames fill exactly one block of 1024. Had the second setLatency cleared the
    // rings, only 924 would be gathered and no block would have been processed.
    voice->render(io.channels(), io.channels(), 100, 924);
    EXPECT_EQ(voice->blocks, 1);
}

TEST_F(EffectBaseTest, TheLatencyVoiceDelaysTheWetPartByOneBlockAndNotTheDryPart)
{
    auto effect = make<LatencyEffect>("Late");
    effect->setParameter(3, 0.5f);
    // The direct render calls below do not tick, so this tick has to carry the 0.5 mix to the
    // voice.
    effect->controlBlockTick();
    Znt::ZntPlugin::Reader manager(effect.get());
    auto* voice = static_cast<DelayVoice*>(manager->getActiveVoice(0));
    voice->setLatency(8);

    // The output starts at -9, a value the mix cannot give here, so an untouched frame is
    // recognisable.
    Stereo in(20), out(20, -9.0f);
    for (int i = 0; i < 20; ++i)
        in.left[static_cast<std::size_t>(i)] = in.right[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    EXPECT_TRUE(voice->render(in.channels(), out.channels(), 0, 0));
    EXPECT_EQ(out.left[0], -9.0f) << "an empty render changes nothing";

    // The split at 5 falls inside a block of 8, so frames must be gathered across calls. The 20
    // frames complete two blocks and leave 4 waiting.
    EXPECT_TRUE(voice->render(in.channels(), out.channels(), 0, 5));
    EXPECT_TRUE(voice->render(in.channels(), out.channels(), 5, 15));
    EXPECT_EQ(voice->blocks, 2);
    for (int i = 0; i < 20; ++i)
    {
        const float dry = static_cast<float>(i + 1);
        // Frame 3 has dry 4 and no wet signal yet, giving 2. Frame 10 has dry 11 and wet 3, giving
        // 11 + (3 - 11) * 0.5 = 7.
        const float wet = i >= 8 ? static_cast<float>(i + 1 - 8) : 0.0f;
        EXPECT_FLOAT_EQ(out.left[static_cast<std::size_t>(i)], dry + (wet - dry) * 0.5f) << i;
    }
    voice->answer = false;
    // The 4 waiting frames and these 4 complete a third block, so the failed answer has to come
    // back from this very call.
    EXPECT_FALSE(voice->render(in.channels(), out.channels(), 0, 4)) << "the last pass completed a block that failed";
}

TEST_F(EffectBaseTest, ARebuildWithNoticeRaisesEffectChangedAndLevelChangesSkipTheChecks)
{
    auto effect = make<MixEffect>("Fx");
    std::vector<Znt::ZntEffect*> changed;
    holder.subscribe(hub.effectChanged, [&changed](Znt::ZntEffect* e) { changed.push_back(e); });
    effect->rebuildVoices(true, true);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0], effect.get());

    effect->changeProcessingLevel(7); // not a supported level: the effect takes it all the same
    EXPECT_EQ(effect->getProcessingLevel(), 7);
    // The level change raises the event once more, on top of the explicit rebuild.
    EXPECT_EQ(changed.size(), 2u);
}

TEST_F(EffectBaseTest, RenderReplacingLeavesTheOutputsToTheVoices)
{
    auto effect = make<LatencyEffect>("Late");
    Stereo in(16, 1.0f), out(16, 3.0f);
    effect->renderReplacing(in.channels(), out.channels(), 0, 16); // no latency set: the voice writes nothing
    EXPECT_EQ(out.left[7], 3.0f);
}

TEST_F(EffectBaseTest, RenderingARampingEffectAllocatesNothing)
{
    auto effect = make<RampEffect>("Chain");
    effect->dezipperMs = 5.0f;
    Stereo io(32, 1.0f);
    run(*effect, 64, io);
    effect->setParameter(3, 0.3f);
    effect->setBypassed(true);
    // Counting starts after the module, the buffer and a first run, so only the rendering is
    // measured. The 9000 samples go past the 8820 ramp steps and so cover the end of the ramp as
    // well.
    TestSupport::AllocationCounter counter;
    run(*effect, 9000, io);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(effect->isBypassed());
}
