/*
 * Checks a drive shaper, a Vellum drive and a wave folder by comparing their rendered audio and
 * drawn curves with values of their transfer functions. Some tests call the static curve functions
 * directly; others add a module, set its parameters and, where a stored setting or a glide would
 * get in the way, rebuild the voices or call applyNow before processing. Ramps and impulses
 * measure how far the oversampling filters delay and spread the signal. The drive shaper's block
 * rendering is also held, bit for bit, to its frame-by-frame function for several layouts of input
 * and output memory.
 */
#include "EffectTestSupport.h"

#include "modules/effects/drive/DriveShaperEffect.h"
#include "modules/effects/drive/VellumDriveEffect.h"
#include "modules/effects/drive/WaveFolderEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace EffectTests;
using Znt::DriveShaperEffect;
using Znt::VellumDriveEffect;
using Znt::WaveFolderEffect;

namespace {

// Adds to the shared fixture the one module that needs more than parameters: its oversampling is a
// stored setting and decides which class of voice is built.
class DriveEffectsTest : public EffectsFixture
{
protected:
    // A Vellum drive whose voices run at a stored "oversample".
    VellumDriveEffect* vellumDrive(int oversample)
    {
        auto* module = add<VellumDriveEffect>("@VLDRV");
        if (module != nullptr)
        {
            readSettings(*module, R"({"oversample":)" + std::to_string(oversample) + "}");
            // The rate is part of the voice's type, so voices built before the setting was read
            // would still run at the earlier rate.
            module->rebuildVoices(false, true);
        }
        return module;
    }
};

} // namespace

// Drive shaper -----------------------------------------------------------------------------------------

TEST_F(DriveEffectsTest, TheDriveShaperKeepsSilenceSilentAndMapsTheLargerFullScaleExcursionToOne)
{
    struct Case
    {
        const char* why;
        float bias;
        // The four expected offsets lie on 0.5 × (2 × bias - 1)³: for 0.75 that is 0.5 × 0.5³ =
        // 0.0625. The curve is flat around the centre, so small moves of the knob bias very
        // little.
        float c; // the bias offset
    };
    const Case cases[] = {
        {"centre: symmetric", 0.5f, 0.0f},
        {"Bias 1", 1.0f, 0.5f},
        {"Bias 0", 0.0f, -0.5f},
        {"Bias 0.75", 0.75f, 0.0625f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(DriveShaperEffect::biasFor(c.bias), c.c) << c.why;
        for (const float drive : {0.0f, 0.5f, 1.0f})
        {
            const auto curve =
                DriveShaperEffect::Curve::of(DriveShaperEffect::driveFor(drive), DriveShaperEffect::biasFor(c.bias));
            // Exactly 0, not merely near it: an offset left over here would turn silence into a
            // constant level whenever Bias is off centre.
            EXPECT_EQ(curve(0.0f), 0.0f) << c.why << ", drive " << drive;
            // Only the larger side reaches 1. With a bias the two sides differ, and scaling both
            // to 1 would undo the asymmetry.
            EXPECT_FLOAT_EQ(std::max(curve(1.0f), -curve(-1.0f)), 1.0f) << c.why << ", drive " << drive;
            EXPECT_LT(std::fabs(curve(50.0f)), 3.0f) << "beyond full scale bounded, since |s| < 1";
        }
    }
    EXPECT_FLOAT_EQ(DriveShaperEffect::driveFor(0.5f), 25.75f) << "the default drive";
}

TEST_F(DriveEffectsTest, TheDriveShaperAtDriveZeroIsTheRationalCurveTimesTwo)
{
    auto* module = add<DriveShaperEffect>("@DriveShaper");
    ASSERT_NE(module, nullptr);
    module->setParameter(DriveShaperEffect::Drive, 0.0f);
    struct Case
    {
        float in, out;
    };
    // The expected points lie on 2x / (1 + |x|): 0.5 gives 1 / 1.5 = 0.667, and 1 gives 2 / 2 = 1.
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.5f, 0.6666667f}, Case{-1.0f, -1.0f}, Case{0.0f, 0.0f}})
        EXPECT_NEAR(steady(*module, c.in), c.out, 1e-6f) << c.in;
    EXPECT_TRUE(module->isParameterBipolar(DriveShaperEffect::Bias));
    EXPECT_FALSE(module->isParameterBipolar(DriveShaperEffect::Drive));
    EXPECT_EQ(module->getParameterDisplay(DriveShaperEffect::Bias, 0.0f), "-100 %");

    module->setParameter(DriveShaperEffect::Bias, 0.8f);
    module->setParameter(DriveShaperEffect::DryWet, 0.7f);
    const auto left = uniformNoise(64, 1, 2.0f);
    const auto right = uniformNoise(64, 2, 2.0f);
    const Stereo out = process(*module, left, right);
    // Built from the same normalised values the module holds, Drive 0 and Bias 0.8, so the
    // comparison also covers how the parameters reach the voice.
    const auto curve =
        DriveShaperEffect::Curve::of(DriveShaperEffect::driveFor(0.0f), DriveShaperEffect::biasFor(0.8f));
    // Expected values are compared exactly and therefore repeat the dry-plus-difference form of
    // the mix. Different noise in the two channels would reveal a swapped or shared lane.
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        EXPECT_EQ(out.left[i], left[i] + (curve(left[i]) - left[i]) * 0.7f) << i << ": both lanes, each as one channel";
        EXPECT_EQ(out.right[i], right[i] + (curve(right[i]) - right[i]) * 0.7f) << i;
    }

    module->setParameter(DriveShaperEffect::DryWet, 0.0f);
    EXPECT_EQ(process(*module, left, left).left, left) << "Dry/Wet 0 passes the input";
}

TEST_F(DriveEffectsTest, TheDriveShaperShowsAShapedWaveAndRedrawsForDriveAsForBias)
{
    auto* module = add<DriveShaperEffect>("@DriveShaper");
    module->setParameter(DriveShaperEffect::Drive, 0.0f);
    auto provider = module->getWaveformProvider(0, 4, 1);
    ASSERT_EQ(provider->getNumSamples(), 4u);
    EXPECT_EQ(provider->getValueKind(), Tamber::SampleProvider::MinusOneToOne);
    // At Drive 0 with a centred Bias the curve leaves 0, 1 and -1 where they are, so these quarter
    // points of the test wave appear unchanged.
    const float expected[] = {0.0f, 1.0f, 0.0f, -1.0f};
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_NEAR(provider->getSample(i), expected[i], 1e-6f) << i;

    // Each call to updateDataVersion takes over the module's version, so the second round passes
    // only if Bias moves the version by itself.
    for (const int index : {DriveShaperEffect::Drive, DriveShaperEffect::Bias})
    {
        module->setParameter(index, 0.9f);
        EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion())) << index;
    }
    // The version was last taken after the Bias change. An answer of false therefore shows that
    // Dry/Wet did not move it.
    module->setParameter(DriveShaperEffect::DryWet, 0.3f);
    EXPECT_FALSE(provider->updateDataVersion(module->getDataVersion())) << "the mix is not drawn";
}

TEST_F(DriveEffectsTest, TheDriveShapersBlocksOfAnySizeGiveWhatItsFrameFormGivesFrameByFrame)
{
    struct Setting
    {
        const char* why;
        float drive, bias, mix;
        float laterDrive; // set half-way, so that both forms work the curve out again
    };
    const Setting settings[] = {
        {"the defaults, fully wet", 0.5f, 0.5f, 1.0f, 0.9f},
        {"gentle and lopsided, partly wet", 0.0f, 0.9f, 0.7f, 0.3f},
        {"nearly a hard clip, biased down", 1.0f, 0.1f, 1.0f, 0.0f},
    };
    // Where a block's outputs lie against its inputs. Apart from them, on them, or each on
    // the other channel's: the block form. One sample ahead of its input: the frame form,
    // which then reads what it wrote a frame before.
    enum class Outputs
    {
        OnTheInputs,
        Apart,
        OnTheOtherInputs,
        OneSampleAhead
    };
    const std::size_t length = 9000;
    std::vector<float> left = uniformNoise(length, 11, 1.5f), right = uniformNoise(length, 12, 1.5f);
    // Signs, zeros, the far end of the curve and a subnormal, where a lane could round otherwise.
    left[5] = 0.0f;
    left[6] = -0.0f;
    left[7] = 50.0f;
    right[8] = -1e-40f;
    right[9] = -50.0f;
    // Compares bit patterns because float equality calls 0.0 and -0.0 the same, and a lane that
    // lost the sign of a zero would go unnoticed.
    const auto bits = [](const std::vector<float>& v) {
        std::vector<std::uint32_t> out(v.size());
        std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
        return out;
    };

    for (const Setting& setting : settings)
        for (const Outputs outputs :
             {Outputs::OnTheInputs, Outputs::Apart, Outputs::OnTheOtherInputs, Outputs::OneSampleAhead})
            for (const int block : {1, 3, 16, 100, 512, 4096})
            {
                SCOPED_TRACE(testing::Message()
                             << setting.why << ", outputs " << static_cast<int>(outputs) << ", blocks of " << block);
                // Index 0 is the frame form and index 1 the block form, here and in the memory,
                // input and output arrays below.
                DriveShaperEffect* modules[2] = {add<DriveShaperEffect>("@DriveShaper"),
                                                 add<DriveShaperEffect>("@DriveShaper")};
                for (DriveShaperEffect* module : modules)
                {
                    ASSERT_NE(module, nullptr);
                    module->setParameter(DriveShaperEffect::Drive, setting.drive);
                    module->setParameter(DriveShaperEffect::Bias, setting.bias);
                    module->setParameter(DriveShaperEffect::DryWet, setting.mix);
                }
                auto* frameForm = activeVoice<DriveShaperEffect::Voice>(*modules[0]);
                auto* blockForm = activeVoice<DriveShaperEffect::Voice>(*modules[1]);
                ASSERT_TRUE(frameForm != nullptr && blockForm != nullptr);
                const float mix = frameForm->getWorkingValue(Znt::ZntEffect::DryWet);

                // Four runs of a channel's length and a sample: the inputs in the first two.
                std::vector<float> memory[2];
                float* ins[2][2];
                float* outs[2][2];
                for (int form = 0; form < 2; ++form)
                {
                    // The spare sample at the end of each run is for OneSampleAhead: its last left
                    // output lands at index length, which would otherwise be the first sample of
                    // the next run.
                    memory[form].assign(4 * (length + 1), 0.0f);
                    float* run[4];
                    for (std::size_t r = 0; r < 4; ++r)
                        run[r] = memory[form].data() + r * (length + 1);
                    std::copy(left.begin(), left.end(), run[0]);
                    std::copy(right.begin(), right.end(), run[1]);
                    ins[form][0] = run[0];
                    ins[form][1] = run[1];
                    // The rows follow the order of the Outputs enum, whose value is used as the
                    // index; a new layout needs its row in the same place. In the last row only
                    // the left output is shifted.
                    float* const placed[4][2] = {
                        {run[0], run[1]}, {run[2], run[3]}, {run[1], run[0]}, {run[0] + 1, run[1]}};
                    outs[form][0] = placed[static_cast<int>(outputs)][0];
                    outs[form][1] = placed[static_cast<int>(outputs)][1];
                }

                bool changed = false;
                for (std::size_t start = 0; start < length; start += static_cast<std::size_t>(block))
                {
                    const int frames =
                        static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), length - start));
                    // The change falls on the first block that starts in the second half: at 4500
                    // for blocks of 100, at 4608 for 512 and only at 8192 for 4096. Both modules
                    // get it at the same block, as the forms would otherwise use different curves.
                    if (!changed && start >= length / 2)
                    {
                        for (DriveShaperEffect* module : modules)
                            module->setParameter(DriveShaperEffect::Drive, setting.laterDrive);
                        changed = true;
                    }
                    // shapeFrame works with the curve as it stands, so the frame form has to bring
                    // it up to date at the start of a block. For the block form render does this
                    // itself.
                    frameForm->updateCurve();
                    for (std::size_t i = start; i < start + static_cast<std::size_t>(frames); ++i)
                    {
                        // Both inputs are read before either output is written. With the channels
                        // crossed, the left output lies on the right input, and writing it first
                        // would destroy a sample still needed.
                        float l = ins[0][0][i];
                        float r = ins[0][1][i];
                        frameForm->shapeFrame(l, r, mix);
                        outs[0][0][i] = l;
                        outs[0][1][i] = r;
                    }
                    blockForm->render(ins[1], outs[1], static_cast<int>(start), frames);
                }
                // The whole memory is compared, inputs and spare samples included, so a write
                // outside the output range shows up as well.
                ASSERT_EQ(bits(memory[1]), bits(memory[0])) << "every sample to the bit";
                const DriveShaperEffect::Curve& a = frameForm->getCurve();
                const DriveShaperEffect::Curve& b = blockForm->getCurve();
                // Matching audio does not prove a matching stored curve, and a stale one would
                // only be heard in the blocks that follow.
                EXPECT_EQ(bits({b.drive, b.bias, b.offset, b.normaliser}),
                          bits({a.drive, a.bias, a.offset, a.normaliser}))
                    << "the same curve for the next block";
                rack.reset();
            }
}

// Vellum drive -----------------------------------------------------------------------------------------

TEST_F(DriveEffectsTest, TheVellumDriveBelowItsThresholdGainLeavesTheAudioUntouchedAtEveryRate)
{
    const auto left = uniformNoise(128, 2, 1.5f);
    const auto right = uniformNoise(128, 3, 1.5f);
    // Exact equality at the higher rates also rules out any delay: the wet signal at oversample 3
    // lags by 5.25 frames, so below the threshold the filters must be bypassed altogether.
    for (int oversample = 0; oversample <= 3; ++oversample)
    {
        for (const float drive : {0.0f, 0.005f})
        {
            auto* module = vellumDrive(oversample);
            module->setParameter(VellumDriveEffect::Drive, drive);
            const Stereo out = process(*module, left, right);
            EXPECT_EQ(out.left, left) << "oversample " << oversample << ", drive " << drive;
            EXPECT_EQ(out.right, right);
        }
    }
    auto* module = vellumDrive(0);
    // The figures fit a gain of g = 1 + 9 × Drive: 0.005 gives 1.045, under the limit of 1.05, and
    // 0.0056 gives 1.0504, just over it.
    module->setParameter(VellumDriveEffect::Drive, 0.0056f);
    EXPECT_NEAR(steady(*module, 1.0f), 0.746f, 1e-3f) << "just above g = 1.05 full scale drops to P(1.05)";
}

TEST_F(DriveEffectsTest, TheVellumDriveAtFullDriveStaysUnderItsCompensatedPeak)
{
    auto* module = vellumDrive(0);
    module->setParameter(VellumDriveEffect::Drive, 1.0f);
    // 1001 points in steps of 0.002 include both ends, -1 and 1, which the checks on front and
    // back rely on.
    std::vector<float> sweep(1001);
    for (std::size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = -1.0f + 0.002f * static_cast<float>(i);
    const Stereo out = process(*module, sweep, sweep);
    float peak = 0.0f;
    for (float y : out.left)
        peak = std::max(peak, std::fabs(y));
    // The peak lies inside the range, not at its ends: past |x| = 0.463 the curve falls again,
    // from 0.4115 to 0.404 at full scale.
    EXPECT_NEAR(peak, 0.4115f, 5e-5f) << "T x k at its maximum, near |x| = 0.463";
    EXPECT_NEAR(out.left.front(), -0.404f, 5e-4f);
    EXPECT_NEAR(out.left.back(), 0.404f, 5e-4f);
    // With g = 10 and k = 0.4115 the slope at the origin is 4.115, so 0.001 comes out as 0.004115.
    EXPECT_NEAR(steady(*module, 0.001f), 0.004115f, 2e-6f) << "small inputs: g x k x";

    module->setParameter(VellumDriveEffect::DryWet, 0.0f);
    EXPECT_EQ(process(*module, sweep, sweep).left, sweep) << "Dry/Wet 0 with g above 1.05";
}

TEST_F(DriveEffectsTest, TheVellumDriveWetSignalLagsByThePolicyDelay)
{
    struct Case
    {
        int oversample;
        float lag;
    };
    // Each further doubling adds half the delay of the one before: 3, then 3 + 1.5 = 4.5, then 4.5
    // + 0.75 = 5.25 frames.
    for (const Case c : {Case{0, 0.0f}, Case{1, 3.0f}, Case{2, 4.5f}, Case{3, 5.25f}})
    {
        auto* module = vellumDrive(c.oversample);
        module->setParameter(VellumDriveEffect::Drive, 1.0f);
        // A slow ramp small enough for the shaper to be linear: g k x.
        std::vector<float> ramp(64);
        for (std::size_t n = 0; n < ramp.size(); ++n)
            ramp[n] = 1e-5f * static_cast<float>(n);
        const Stereo out = process(*module, ramp, ramp);
        // The value of g × k at full Drive. Dividing the output by it turns the level back into a
        // frame number, so a lag of 3 reads as n - 3.
        const float slope = 4.1152f * 1e-5f;
        // The first 16 frames are left out, because there the filters still reach back to before
        // the ramp began.
        for (std::size_t n = 16; n < ramp.size(); ++n)
            EXPECT_NEAR(out.left[n] / slope, static_cast<float>(n) - c.lag, 0.01f) << c.oversample << " at " << n;
    }

    auto* module = vellumDrive(1);
    module->setParameter(VellumDriveEffect::Drive, 1.0f);
    std::vector<float> impulse(16, 0.0f);
    // Small enough to stay in the straight part of the shaper, so that the output shows the
    // filters' response and not the curve.
    impulse[0] = 1e-3f;
    const Stereo out = process(*module, impulse, std::vector<float>(16, 0.0f));
    for (std::size_t n = 0; n < 16; ++n)
    {
        EXPECT_EQ(out.right[n], 0.0f) << "the lanes never mix";
        if (n > 6)
        {
            EXPECT_EQ(out.left[n], 0.0f) << n << ": the response covers frames 0 to 6";
        }
    }
    EXPECT_GT(out.left[3], out.left[2]);
    EXPECT_GT(out.left[3], out.left[4]);
    // Equal neighbours on both sides of frame 3 mean a symmetrical response, and its centre agrees
    // with the lag of 3 measured on the ramp.
    EXPECT_NEAR(out.left[2], out.left[4], 1e-9f) << "centred on frame 3";
}

TEST_F(DriveEffectsTest, TheStoredOversampleBuildsItsVoiceClassAndAStrayOneStillBuildsVoices)
{
    struct Case
    {
        const char* why;
        int stored;
        int used;
    };
    const Case cases[] = {
        {"no oversampling", 0, 0},
        {"8 times", 3, 3},
        {"above 3: the nearest rate", 7, 3},
        {"below 0: the nearest rate", -2, 0},
    };
    for (const Case& c : cases)
    {
        auto* module = vellumDrive(c.stored);
        // Limiting happens on use, not on loading: a stored 7 stays 7 in the settings while
        // getOversample answers 3.
        EXPECT_EQ(module->driveSettings().oversample, c.stored) << c.why << ": the state keeps what it was given";
        EXPECT_EQ(module->getOversample(), c.used) << c.why;
        auto* voice = activeVoice<Znt::ZntPlugin::ZntVoice>(*module);
        ASSERT_NE(voice, nullptr) << c.why << ": a voice manager always exists";
        // The setting is a power of two, so 3 stands for 8 times and 0 for the plain rate. The
        // cast is what tells the voice classes apart.
        const bool eightTimes = dynamic_cast<VellumDriveEffect::Voice<VellumDriveEffect::Rate8>*>(voice) != nullptr;
        const bool plain = dynamic_cast<VellumDriveEffect::Voice<VellumDriveEffect::Rate1>*>(voice) != nullptr;
        EXPECT_EQ(eightTimes, c.used == 3) << c.why;
        EXPECT_EQ(plain, c.used == 0) << c.why;
    }
}

TEST_F(DriveEffectsTest, TheVellumDriveDrawsItsTransferCurve)
{
    auto* module = vellumDrive(0);
    module->setParameter(VellumDriveEffect::Drive, 0.0f);
    auto provider = module->getWaveformProvider(0, 4, 1);
    // Four points divide -1 to 1 into steps of 0.5 and leave out the far end, so point i is the
    // curve at -1 + i / 2.
    const float line[] = {-1.0f, -0.5f, 0.0f, 0.5f};
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(provider->getSample(i), line[i]) << "below g = 1.05 the straight line";
    module->setParameter(VellumDriveEffect::Drive, 1.0f);
    // The provider takes the new version before it is sampled again; the samples below are then
    // those of full Drive.
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    EXPECT_NEAR(provider->getSample(0), -0.404f, 5e-4f) << "full scale at g = 10";
    EXPECT_EQ(provider->getSample(2), 0.0f);
}

// Wave folder ------------------------------------------------------------------------------------------

TEST_F(DriveEffectsTest, TheTriangleFoldReflectsAtEveryOddIntegerAndTheSmoothShapeRoundsIt)
{
    struct Case
    {
        float y, folded;
    };
    // Past an odd integer the value turns back by the amount it went over: 1.7 is 0.7 beyond 1 and
    // comes back to 0.3, and -1.5 is 0.5 beyond -1 and comes back to -0.5.
    for (const Case c : {Case{1.0f, 1.0f}, Case{2.0f, 0.0f}, Case{3.0f, -1.0f}, Case{4.0f, 0.0f}, Case{5.0f, 1.0f},
                         Case{-1.5f, -0.5f}, Case{0.85f, 0.85f}, Case{1.7f, 0.3f}})
        EXPECT_NEAR(WaveFolderEffect::triangleFold(c.y), c.folded, 1e-6f) << c.y;
    // Fits (3x - x³) / 2: (1.5 - 0.125) / 2 = 0.6875, while 1 stays at 1.
    EXPECT_EQ(WaveFolderEffect::smoothShape(0.5f), 0.6875f);
    EXPECT_EQ(WaveFolderEffect::smoothShape(1.0f), 1.0f);
}

TEST_F(DriveEffectsTest, TheWaveFolderFoldsTheDrivenInputAndShowsItsSwitch)
{
    struct Case
    {
        const char* why;
        const char* settings;
        float scale, smooth;
        float in, out;
    };
    // The input gain is 1 + Scale × maxFrequency, which with the default of 15 is 8.5 at half and
    // 16 at full Scale. The compensation case is then 0.05 × 16 × 0.5 = 0.4, as -6.0206 dB is a
    // factor of 0.5.
    const Case cases[] = {
        {"defaults: x 8.5, then folded", "{}", 0.5f, 0.0f, 0.1f, 0.85f},
        {"defaults: 1.7 folds back to 0.3", "{}", 0.5f, 0.0f, 0.2f, 0.3f},
        {"Scale 0 is the identity within +-1", "{}", 0.0f, 0.0f, -0.7f, -0.7f},
        {"Scale 0, Smooth on", "{}", 0.0f, 1.0f, 0.5f, 0.6875f},
        {"full Scale reaches the compensation gain", R"({"dynamicGainCompensationDB":-6.0206})", 1.0f, 0.0f, 0.05f,
         0.4f},
        {"at Scale 0 the gain is 1 whatever the compensation", R"({"dynamicGainCompensationDB":-200})", 0.0f, 0.0f,
         0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        auto* module = add<WaveFolderEffect>("@WaveFolder");
        ASSERT_NE(module, nullptr);
        readSettings(*module, c.settings);
        module->setParameter(WaveFolderEffect::Scale, c.scale);
        module->setParameter(WaveFolderEffect::Smooth, c.smooth);
        // Scale and mix glide by default; without this the output would be measured on the way to
        // the new values.
        applyNow(*module);
        EXPECT_NEAR(steady(*module, c.in), c.out, 2e-5f) << c.why;
    }
    auto* module = add<WaveFolderEffect>("@WaveFolder");
    // The switch needs more than one half: exactly 0.5 still counts as off.
    EXPECT_EQ(module->getParameterDisplay(WaveFolderEffect::Smooth, 0.5f), "OFF");
    EXPECT_EQ(module->getParameterDisplay(WaveFolderEffect::Smooth, 0.51f), "ON");
    EXPECT_EQ(module->getParameterDisplay(WaveFolderEffect::Scale, 0.505f), "50 %");
}

TEST_F(DriveEffectsTest, TheWaveFolderCompensationFollowsItsDecibelsDownToSilence)
{
    struct Case
    {
        const char* settings;
        float gain;
    };
    // -96 dB is still worked out as a gain, 10^(-96 / 20), but -96.5 dB gives plain 0.
    const Case cases[] = {
        {"{}", 1.0f},
        {R"({"dynamicGainCompensationDB":-96})", std::pow(10.0f, -4.8f)},
        {R"({"dynamicGainCompensationDB":-96.5})", 0.0f},
        {R"({"dynamicGainCompensationDB":6})", std::pow(10.0f, 0.3f)},
    };
    for (const Case& c : cases)
    {
        WaveFolderEffect::WaveFolderSettings settings;
        picojson::value json;
        // parse returns an error text, which is empty when the JSON was read.
        ASSERT_TRUE(picojson::parse(json, c.settings).empty());
        settings.setState(json);
        // The tolerance scales with the gain, since -96 dB is only about 1.6e-5. For an expected
        // gain of 0 it is 0 too, so silence has to be exact.
        EXPECT_NEAR(settings.compensationGain, c.gain, c.gain * 1e-5f) << c.settings;
    }
    WaveFolderEffect::WaveFolderSettings defaults;
    // An object without keys, so the values checked below are the ones setState falls back to.
    picojson::value empty{picojson::object{}};
    defaults.setState(empty);
    EXPECT_EQ(defaults.maxFrequency, 15.0f);
    EXPECT_EQ(defaults.dryWetDezipperTime, 50.0f);
    EXPECT_EQ(defaults.scaleDezipperTime, 50.0f);
    EXPECT_FALSE(defaults.oversample);
    EXPECT_EQ(defaults.compensationGain, 1.0f);
}

TEST_F(DriveEffectsTest, TheWaveFolderAtEightTimesSpreadsAnImpulseOverElevenFramesLargestAtFive)
{
    auto* module = add<WaveFolderEffect>("@WaveFolder");
    readSettings(*module, R"({"oversample":true})");
    module->setParameter(WaveFolderEffect::Scale, 0.0f);
    applyNow(*module);
    std::vector<float> impulse(24, 0.0f);
    // At Scale 0 an input within ±1 passes the fold unchanged, so the spread over frames comes
    // from the oversampling filters alone.
    impulse[0] = 0.5f;
    const Stereo out = process(*module, impulse, std::vector<float>(24, 0.0f));
    std::size_t largest = 0;
    for (std::size_t n = 0; n < out.left.size(); ++n)
    {
        EXPECT_EQ(out.right[n], 0.0f) << n;
        if (std::fabs(out.left[n]) > std::fabs(out.left[largest]))
            largest = n;
        if (n > 10)
        {
            EXPECT_EQ(out.left[n], 0.0f) << n << ": frames 0 to 10 only";
        }
    }
    EXPECT_EQ(largest, 5u);
    EXPECT_NE(out.left[10], 0.0f);

    // 0.04 × 8.5 = 0.34 stays under 1 and is not folded, and 64 frames are well beyond the eleven
    // the filters need to fill.
    const std::vector<float> constant(64, 0.04f);
    module->setParameter(WaveFolderEffect::Scale, 0.5f);
    applyNow(*module);
    EXPECT_NEAR(process(*module, constant, constant).left.back(), 0.04f * 8.5f, 1e-6f)
        << "in the linear range: d x g once the filters settled";
}

TEST_F(DriveEffectsTest, TheWaveFolderGlidesScaleAndMixUnlessTheirTimesAreZero)
{
    auto* module = add<WaveFolderEffect>("@WaveFolder");
    module->setParameter(WaveFolderEffect::Scale, 0.0f);
    applyNow(*module);
    const std::vector<float> in(32, 0.05f);
    EXPECT_NEAR(process(*module, in, in).left.back(), 0.05f, 1e-7f);

    // No applyNow this time, so the change has to travel through the glide.
    module->setParameter(WaveFolderEffect::Scale, 0.5f);
    const Stereo gliding = process(*module, in, in);
    EXPECT_GT(gliding.left.back(), 0.05f);
    // 50 ms are 2205 frames at 44.1 kHz, so 32 frames cover only a small part of the way from 0.05
    // to 0.425.
    EXPECT_LT(gliding.left.back(), 0.05f * 8.5f) << "50 ms glide: not there after 32 frames";
    auto* voice = activeVoice<WaveFolderEffect::Voice>(*module);
    EXPECT_FALSE(voice->getScale().settled);

    auto* immediate = add<WaveFolderEffect>("@WaveFolder");
    readSettings(*immediate, R"({"dryWetDezipperTime":0})");
    // Lets the voice run with the old mix first. The change that follows then meets a running
    // voice and not one that starts with the new value.
    process(*immediate, in, in);
    immediate->setParameter(WaveFolderEffect::DryWet, 0.0f);
    // The first frame is the strict place to look: the folded signal would be 0.05 × 8.5 = 0.425,
    // and a mix still gliding would let some of it through.
    EXPECT_EQ(process(*immediate, in, in).left.front(), 0.05f) << "a mix time of 0 takes the change at once";
}

TEST_F(DriveEffectsTest, TheWaveFolderShowsOnePeriodOfTheFoldedTestWave)
{
    auto* module = add<WaveFolderEffect>("@WaveFolder");
    module->setParameter(WaveFolderEffect::Scale, 0.0f);
    auto provider = module->getWaveformProvider(3, 400, 0);
    ASSERT_EQ(provider->getNumSamples(), 400u);
    EXPECT_EQ(provider->getSample(0), 0.0f);
    EXPECT_NEAR(provider->getSample(100), 1.0f, 1e-6f);
    EXPECT_NEAR(provider->getSample(200), 0.0f, 1e-6f);
    EXPECT_NEAR(provider->getSample(300), -1.0f, 1e-6f);
    EXPECT_EQ(module->getWaveformName(5), module->getProgramName());

    module->setParameter(WaveFolderEffect::Scale, 1.0f);
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion()));
    // The peak of the test wave is 1 and the gain 16, an even number, where the triangle fold
    // crosses 0.
    EXPECT_NEAR(provider->getSample(100), 0.0f, 1e-6f) << "T(16) = 0";

    readSettings(*module, R"({"maxFrequency":1})");
    EXPECT_TRUE(provider->updateDataVersion(module->getDataVersion())) << "new settings move the curve too";
    EXPECT_NEAR(provider->getSample(100), 0.0f, 1e-6f) << "T(2) = 0";
    // An eighth of the period shows the wave's shape: 0.6875 is smoothShape(0.5), a rounded
    // triangle, where a sine would have 0.7071. With maxFrequency 1 the gain is 2, and 1.375 folds
    // back to 0.625.
    EXPECT_NEAR(provider->getSample(50), WaveFolderEffect::triangleFold(2.0f * 0.6875f), 1e-6f);
}
