/*
 * Runs a distortion with nine models on a test bench and checks the profile values it writes, its
 * effect on sound and its switch from one model to another. The tests start from settled(), which
 * picks model and depth before stream setup and then runs silence, so that the fade-in is over
 * before anything is measured. What a test sets afterwards acts on a running effect: a new model
 * goes through a fade to dry, a dry hold and a fade back, while a hidden parameter set by hand
 * replaces the profile's value. Successive runs on one bench continue from the state the last one
 * left.
 */
#include "dsplib/effects/drive/ProfiledDistortion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsplib/core/testing/Q7EffectBench.h"

using Fenn::Q7M::ProfiledDistortion;
using Switch = Fenn::Q7M::ProfiledDistortion::Switch;
using TestSupport::Q7EffectBench;
using TestSupport::Q7RunOptions;
using namespace TestSupport::Q7Signals;

namespace {

// Indexed by model number, so the order must match the effect's own. The first test compares each
// entry with the text the effect displays.
constexpr const char* modelNames[ProfiledDistortion::numModels] = {
    "Amp Classic", "Amp Heavy", "Tubes", "Transformer", "Vinyl", "Speaker", "Diodes", "Synth", "Digital"};

// Maps a model index to the parameter's 0..1 range, with the last model at exactly 1. With nine
// models, model 2 becomes 2 / 8 = 0.25.
float modelValue(std::int32_t model)
{
    return static_cast<float>(model) / (ProfiledDistortion::numModels - 1);
}

/** A distortion of the model at the depth, past its 50 ms fade-in after stream setup. */
ProfiledDistortion& settled(Q7EffectBench& bench, std::int32_t model, float depth)
{
    // Model and depth are set before prepare(), so stream setup takes them as starting values. Set
    // on a running effect, a new model would start the slow switch instead.
    auto& distortion = bench.create<ProfiledDistortion>();
    distortion.setParameter(ProfiledDistortion::DistModel, modelValue(model));
    distortion.setParameter(ProfiledDistortion::DistMasterDrive, depth);
    bench.prepare();
    // 4410 frames are 100 ms at 44.1 kHz, twice the fade-in. Silence keeps tones and noise out of
    // the filters before the measured run.
    bench.run(silence(4410));
    return distortion;
}

// Compares bit patterns, which is stricter than ==: 0.0 and -0.0 count as different, and a NaN
// equals itself if its bits match. The sizes are compared first, so memcmp never reads past the
// shorter vector.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(ProfiledDistortion, EachModelWritesItsProfileIntoTheHiddenParameters)
{
    for (std::int32_t model = 0; model < ProfiledDistortion::numModels; ++model)
    {
        Q7EffectBench bench;
        auto& distortion = settled(bench, model, 0.0f);
        // The effect's display text ends in a space, which the expected string has to include.
        EXPECT_EQ(bench.displayText("DistModel"), std::string(modelNames[model]) + " ");
        // profileValue() counts its second argument from firstProfiled, so row entry j belongs to
        // parameter firstProfiled + j.
        for (std::int32_t j = 0; j < ProfiledDistortion::numProfiled; ++j)
            ASSERT_EQ(distortion.getParameter(ProfiledDistortion::firstProfiled + j),
                      ProfiledDistortion::profileValue(model, j))
                << modelNames[model] << ", parameter " << ProfiledDistortion::firstProfiled + j;
    }
    // Rows every profile shares.
    EXPECT_EQ(ProfiledDistortion::profileValue(4, ProfiledDistortion::DistOutGain - 8), 0.708f);
    // The subtraction of 8 turns a parameter number into an index within the profile row.
    EXPECT_EQ(ProfiledDistortion::profileValue(6, ProfiledDistortion::DistTube3Mode - 8), 1.0f) << "Diodes";
}

// Both ways to a dry signal must be bit-exact. A dry path that multiplied by a gain near 1 or
// added a tiny wet remainder would fail here, although nobody could hear it.
TEST(ProfiledDistortion, DepthZeroAndMixZeroGiveTheInputExactly)
{
    const auto input = noise(8192, 0.6f, 71);
    for (std::int32_t model = 0; model < ProfiledDistortion::numModels; ++model)
    {
        Q7EffectBench atDepthZero;
        settled(atDepthZero, model, 0.0f);
        const auto a = atDepthZero.run(input).output;
        EXPECT_TRUE(sameBits(a.channel(0), input) && sameBits(a.channel(1), input)) << modelNames[model] << ", depth 0";

        Q7EffectBench atMixZero;
        auto& distortion = settled(atMixZero, model, 1.0f);
        // Mix is lowered only after settling at full depth, and no run follows before the
        // measurement. The comparison covers the first frame too, so mix 0 has to be in force at
        // once, without a glide.
        distortion.setParameter(ProfiledDistortion::DistMix, 0.0f);
        const auto b = atMixZero.run(input).output;
        EXPECT_TRUE(sameBits(b.channel(0), input) && sameBits(b.channel(1), input)) << modelNames[model] << ", mix 0";
    }
}

TEST(ProfiledDistortion, EveryModelDistortsAtFullDepth)
{
    for (std::int32_t model = 0; model < ProfiledDistortion::numModels; ++model)
    {
        Q7EffectBench bench;
        settled(bench, model, 1.0f);
        const auto input = sine(22050, 220.0, 44100.0, 0.5f);
        const auto output = bench.run(input).output.channel(0);
        EXPECT_TRUE(allFinite(output)) << modelNames[model];
        // Only the second half of the half second is compared, so a start-up transient alone
        // cannot pass for distortion. The peak limit below covers the whole output, start
        // included.
        EXPECT_GT(maxAbsDifference(slice(output, 11025, 11025), slice(input, 11025, 11025)), 0.01f)
            << modelNames[model];
        EXPECT_LT(peak(output), 4.0f) << modelNames[model];
    }
}

// Follows the switch through its states with model 0 sounding and model 2 requested. The old
// profile must stay in the parameters until the output is fully dry, since rewriting them earlier
// would be audible.
TEST(ProfiledDistortion, AModelChangeFadesToDryHoldsItForTwoBlocksAndFadesBackIn)
{
    Q7EffectBench bench;
    auto& distortion = settled(bench, 0, 1.0f);
    ASSERT_EQ(distortion.switchState(), Switch::Idle);
    distortion.setParameter(ProfiledDistortion::DistModel, modelValue(2));

    // Blocks of one frame let the state be read after each frame, so the loop count is the fade's
    // length in frames.
    Q7RunOptions single;
    single.blockSize = 1;
    std::int64_t fadingOut = 0;
    // The limit of 20000 is more than twice the expected 8820 frames. A switch that gets stuck
    // then ends in a failed expectation rather than an endless loop.
    while (distortion.switchState() != Switch::DryHold && fadingOut < 20000)
    {
        bench.run(noise(1, 0.5f, static_cast<std::uint32_t>(fadingOut)), single);
        ++fadingOut;
    }
    EXPECT_NEAR(static_cast<double>(fadingOut), 0.2 * 44100, 2.0) << "0.2 s to dry";
    // During the hold the applied model is already the new one while the hidden parameters still
    // carry the old profile, so the two must not be taken to change together.
    EXPECT_EQ(distortion.appliedModel(), 2);
    EXPECT_EQ(distortion.getParameter(ProfiledDistortion::DistTube1Soft), ProfiledDistortion::profileValue(0, 2))
        << "the new profile is not written yet";

    // Blocks of 512: dry, untouched, until the profile is written at the third call.
    int dryBlocks = 0;
    while (distortion.switchState() == Switch::DryHold && dryBlocks < 10)
    {
        const auto input = noise(512, 0.5f, 72 + static_cast<std::uint32_t>(dryBlocks));
        const auto output = bench.run(input).output;
        // The state is read again after the run because the fade-in can begin inside this very
        // block. Such a block is no longer purely dry, so it is neither compared nor counted.
        if (distortion.switchState() == Switch::DryHold)
        {
            EXPECT_TRUE(sameBits(output.channel(0), input)) << "dry block " << dryBlocks;
            ++dryBlocks;
        }
    }
    EXPECT_GE(dryBlocks, 2);
    EXPECT_EQ(distortion.switchState(), Switch::FadingIn);
    EXPECT_EQ(distortion.getParameter(ProfiledDistortion::DistTube1Soft), ProfiledDistortion::profileValue(2, 2));

    std::int64_t fadingIn = 0;
    while (distortion.switchState() != Switch::Idle && fadingIn < 20000)
    {
        bench.run(noise(1, 0.5f, 90), single);
        ++fadingIn;
    }
    // The fade takes 8820 frames, of which up to 512 already ran in the block that ended the hold.
    // That leaves 8308 to 8820 to count, within the accepted 7796 to 8820.
    EXPECT_NEAR(static_cast<double>(fadingIn), 0.2 * 44100 - 512, 512.0) << "0.2 s back in (part of it in the block)";
}

// The drive glides towards its target in steps, and this pins the spacing of the steps but not the
// frame of the first one. Wherever the first falls within 32 frames, 100 frames hold at least
// three.
TEST(ProfiledDistortion, SlowValuesMoveEveryThirtyTwoFramesAt44k1)
{
    Q7EffectBench bench;
    auto& distortion = settled(bench, 0, 0.0f);
    distortion.setParameter(ProfiledDistortion::DistMasterDrive, 1.0f);
    Q7RunOptions single;
    single.blockSize = 1;
    std::vector<std::int64_t> moves;
    float last = distortion.controlDrive();
    for (std::int64_t frame = 0; frame < 100; ++frame)
    {
        bench.run(noise(1, 0.5f, static_cast<std::uint32_t>(frame)), single);
        if (distortion.controlDrive() != last)
            moves.push_back(frame);
        last = distortion.controlDrive();
    }
    ASSERT_GE(moves.size(), 3u);
    for (std::size_t k = 1; k < moves.size(); ++k)
        EXPECT_EQ(moves[k] - moves[k - 1], 32);
}

TEST(ProfiledDistortion, AZeroQOrAZeroLinkAtZeroDriveStaysFinite)
{
    for (const std::int32_t model : {0, 6})
    {
        Q7EffectBench bench;
        auto& distortion = settled(bench, model, 0.0f);
        for (const auto q : {ProfiledDistortion::DistTube3PreLoShelfQ, ProfiledDistortion::DistTube3PreHiShelfQ,
                             ProfiledDistortion::DistTube3PostLoShelfQ, ProfiledDistortion::DistTube3PostHiShelfQ,
                             ProfiledDistortion::DistOutLPQ})
            distortion.setParameter(q, 0.0f);
        // Link and drive are both zero here, the corner case in which the link factor must still
        // come out finite.
        distortion.setParameter(ProfiledDistortion::DistLowShelfMasterLink, 0.0f);
        distortion.setParameter(ProfiledDistortion::DistTube3OutLPFreq, 0.5f);
        bench.run(noise(4410, 0.5f, 73));
        EXPECT_TRUE(std::isfinite(distortion.linkFactor())) << modelNames[model];

        // The drive is raised on the same instance, so a NaN or infinity stored in a filter at
        // zero drive would carry over into this output.
        distortion.setParameter(ProfiledDistortion::DistMasterDrive, 1.0f);
        const auto output = bench.run(noise(22050, 0.5f, 74)).output;
        EXPECT_TRUE(allFinite(output.channel(0))) << modelNames[model];
        EXPECT_TRUE(allFinite(output.channel(1))) << modelNames[model];
        // Complete silence is finite as well, so the level check is needed to show that sound
        // still gets through.
        EXPECT_GT(rms(output.channel(0)), 0.01f) << modelNames[model];
    }
}

TEST(ProfiledDistortion, WithEveryStageOffTheBandIsOnlySmoothedAndRescaled)
{
    Q7EffectBench bench;
    auto& distortion = settled(bench, 0, 1.0f);
    // The stages are switched off after settling because applying the profile writes these
    // parameters and would overwrite earlier values.
    for (const auto on :
         {ProfiledDistortion::DistTube1On, ProfiledDistortion::DistTube2On, ProfiledDistortion::DistTube3On})
        distortion.setParameter(on, 0.0f);
    const float unity = std::sqrt(0.5f); // the output gain 2 x^2 is 1
    distortion.setParameter(ProfiledDistortion::DistOutGain, unity);
    const auto input = sine(22050, 200.0, 44100.0, 0.5f);
    const auto output = bench.run(input).output.channel(0);
    // The 20 kHz smoothing one-pole leaves a 200 Hz tone all but untouched.
    EXPECT_LT(maxAbsDifference(slice(output, 11025, 11025), slice(input, 11025, 11025)), 0.01f);

    // The gain is 2 * 0.5 * 0.5 = 0.5, so the tone of amplitude 0.5 must come out at 0.25.
    distortion.setParameter(ProfiledDistortion::DistOutGain, 0.5f); // half the band
    const auto quieter = bench.run(input).output.channel(0);
    EXPECT_NEAR(toneAmplitude(slice(quieter, 11025, 11025), 200.0, 44100.0), 0.25, 0.01);
}

// Both channels receive the same sine, so a difference between the outputs can only come from the
// way the channels are shaped.
TEST(ProfiledDistortion, SineStereoShapesTheRightChannelItsOwnWay)
{
    for (const std::int32_t model : {7, 8}) // Synth (Sine) and Digital (Wrapped)
        for (const bool sineStereo : {true, false})
        {
            Q7EffectBench bench;
            auto& distortion = settled(bench, model, 1.0f);
            distortion.setParameter(ProfiledDistortion::DistTube3SineStereo, sineStereo ? 1.0f : 0.0f);
            const auto output = bench.run(sine(22050, 220.0, 44100.0, 0.7f)).output;
            const float difference = maxAbsDifference(output.channel(0), output.channel(1));
            // Off, what differs is the residue of the warm-up with the profile's own setting (on).
            if (sineStereo)
                EXPECT_GT(difference, 1e-3f) << modelNames[model];
            else
                EXPECT_LT(difference, 1e-12f) << modelNames[model];
        }
}
