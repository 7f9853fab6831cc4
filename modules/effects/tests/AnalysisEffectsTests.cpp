/*
 * Drives the analysis effects with constant or sine input and checks the values they publish on
 * their control outputs, along with coefficients and buffer sizes inside their active voices. A
 * test adds a module through the fixture, reads JSON settings into it if it has any, sets
 * parameters, renders, and then reads the output, which a render call publishes. The tables of
 * cases carry a text that is printed when a case fails.
 */
#include "EffectTestSupport.h"

#include "modules/effects/analysis/EnvelopeFollowerEffect.h"
#include "modules/effects/analysis/PitchDetectionEffect.h"
#include "modules/effects/analysis/RmsEstimationEffect.h"
#include "modules/effects/analysis/VuMeterEffect.h"
#include "modules/effects/analysis/ZeroCrossingExtractorEffect.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <limits>

using namespace EffectTests;
using Znt::EnvelopeFollowerEffect;
using Znt::PitchDetectionEffect;
using Znt::RmsEstimationEffect;
using Znt::VuMeterEffect;
using Znt::ZeroCrossingExtractorEffect;

namespace {

// The helpers differ in how much they render: steadyInput sends a whole signal through in control
// blocks, while renderAt makes exactly one call, which the tests that count calls or pass 0 frames
// depend on.
class AnalysisTest : public EffectsFixture
{
protected:
    /** A module of the identifier whose settings read source and the further keys. */
    template <class T>
    T* make(const std::string& id, const std::string& settings = "{}")
    {
        T* module = add<T>(id);
        // Empty settings are not read at all, so such a module is tested as it was added. A null
        // module goes back to the caller.
        if (module != nullptr && settings != "{}")
            readSettings(*module, settings);
        return module;
    }

    /** Settings that select a source. */
    static std::string sourceSettings(int source) { return R"({"sourceSelection":)" + std::to_string(source) + "}"; }

    /** Constant left and right values through the module, in control blocks. */
    static Stereo steadyInput(Znt::ZntPlugin& module, float left, float right, std::size_t frames = 4096)
    {
        return process(module, std::vector<float>(frames, left), std::vector<float>(frames, right));
    }

    /** One render call over frames at offset of io (after a tick). */
    static void renderAt(Znt::ZntPlugin& module, Stereo& io, int offset, int frames)
    {
        module.controlBlockTick();
        module.renderReplacing(io.channels(), io.channels(), offset, frames);
    }

    template <class T>
    static float output(T& module, int index = 0)
    {
        return module.getControlOutputValue(index);
    }
};

} // namespace

// Envelope follower ------------------------------------------------------------------------------------

TEST_F(AnalysisTest, TheFollowersTimesBecomeOnePoleCoefficientsOfWholeSamples)
{
    struct Case
    {
        const char* why;
        EnvelopeFollowerEffect::Parameter index;
        float value;
        float coefficient;
    };
    // A time of t ms is n = t * 44.1 whole samples, and the coefficient is the fourth-order
    // polynomial of e^u at u = -1 / n. With n = 1 it is 1 - 1 + 1/2 - 1/6 + 1/24 = 0.375, where
    // the true e^-1 would be 0.368.
    const Case cases[] = {
        {"Attack 0 (0 ms) is one sample, not an instantaneous attack", EnvelopeFollowerEffect::Attack, 0.0f, 0.375f},
        {"Release 0 (10 ms) is 441 samples at 44.1 kHz", EnvelopeFollowerEffect::Release, 0.0f, 0.99773502f},
        {"Attack 1 (150 ms) is 6615 samples", EnvelopeFollowerEffect::Attack, 1.0f, 0.99984884f},
    };
    for (const Case& c : cases)
    {
        auto* module = make<EnvelopeFollowerEffect>("@ENVFL");
        module->setParameter(c.index, c.value);
        applyNow(*module);
        auto* voice = activeVoice<EnvelopeFollowerEffect::Voice>(*module);
        ASSERT_NE(voice, nullptr);
        // The table may name Attack or Release only: another parameter would be compared with the
        // release coefficient.
        const float found =
            c.index == EnvelopeFollowerEffect::Attack ? voice->getAttackCoefficient() : voice->getReleaseCoefficient();
        EXPECT_FLOAT_EQ(found, c.coefficient) << c.why;
    }
}

TEST_F(AnalysisTest, TheFollowersParametersShowTheirPhysicalValues)
{
    auto* module = make<EnvelopeFollowerEffect>("@ENVFL");
    ASSERT_EQ(module->getNumParameters(), 8);
    struct Case
    {
        EnvelopeFollowerEffect::Parameter index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {EnvelopeFollowerEffect::Attack, 0.0f, "0.0 ms"},   {EnvelopeFollowerEffect::Attack, 1.0f, "150 ms"},
        {EnvelopeFollowerEffect::Release, 0.0f, "10.0 ms"}, {EnvelopeFollowerEffect::Release, 1.0f, "300 ms"},
        {EnvelopeFollowerEffect::PreGain, 0.0f, "0.00 dB"}, {EnvelopeFollowerEffect::PreGain, 1.0f, "24.00 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << module->getParameterName(c.index);
    EXPECT_EQ(module->getParameterName(EnvelopeFollowerEffect::PreGain), "Pre-Gain");
    EXPECT_EQ(module->getParameterRange(EnvelopeFollowerEffect::Release), std::make_pair(10.0f, 300.0f));
    // The upper limit is a setting in milliseconds: position 1.0, which showed 150 ms, now stands
    // for 2000 ms, and the text changes to seconds.
    readSettings(*module, R"({"maxAttack":2000})");
    EXPECT_EQ(module->getParameterDisplay(EnvelopeFollowerEffect::Attack, 1.0f), "2.00 s");
}

TEST_F(AnalysisTest, TheEnvelopeFollowsTheSelectedInputAndPassesTheAudioOn)
{
    struct Case
    {
        const char* why;
        int source;
        float preGain;
        float left, right;
        float envelope;
    };
    // Pre-gain 1.0 is 24 dB, a factor of 10^(24/20) = 15.85, so 0.07 becomes 1.11 and is clamped.
    // For both channels the mean of the magnitudes is (0.5 + 0.5) / 2 = 0.5, where the sum would
    // cancel to 0.
    const Case cases[] = {
        {"a constant 1.0 on the left settles at 1.0", 0, 0.0f, 1.0f, 0.0f, 1.0f},
        {"the right channel alone", 1, 0.0f, 0.9f, -0.25f, 0.25f},
        {"both: the mean of the magnitudes, not the magnitude of the sum", 2, 0.0f, 0.5f, -0.5f, 0.5f},
        {"24 dB of pre-gain clamps anything above about 0.0631 to 1", 0, 1.0f, 0.07f, 0.0f, 1.0f},
        {"silence decays toward the offset and reads 0", 0, 0.0f, 0.0f, 0.0f, 0.0f},
        {"source 3 follows nothing and stores 0", 3, 0.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = make<EnvelopeFollowerEffect>("@ENVFL", sourceSettings(c.source));
        module->setParameter(EnvelopeFollowerEffect::PreGain, c.preGain);
        const Stereo out = steadyInput(*module, c.left, c.right);
        EXPECT_NEAR(output(*module), c.envelope, 1e-5f) << c.why;
        EXPECT_EQ(out.left.back(), c.left) << c.why;
        EXPECT_EQ(out.right.back(), c.right) << c.why;
    }
}

TEST_F(AnalysisTest, AnEmptyBlockStoresZeroAndTheNextBlockGoesOnFromTheEnvelope)
{
    auto* module = make<EnvelopeFollowerEffect>("@ENVFL");
    // The longest release makes the later check sharp: 300 ms is 13230 samples, so one silent
    // sample lowers 0.8 by about 0.00006. An envelope cleared by the empty block would read near
    // 0.
    module->setParameter(EnvelopeFollowerEffect::Release, 1.0f);
    steadyInput(*module, 0.8f, 0.0f);
    ASSERT_NEAR(output(*module), 0.8f, 1e-5f);
    Stereo io(32);
    renderAt(*module, io, 0, 0);
    EXPECT_EQ(output(*module), 0.0f);
    renderAt(*module, io, 0, 1);
    EXPECT_NEAR(output(*module), 0.8f, 1e-3f) << "one silent sample at a 300 ms release";

    // A NaN that got into the recursive envelope would stay there, since each value is computed
    // from the one before, and the comparison with 0.5 would then fail.
    io.left[0] = std::numeric_limits<float>::quiet_NaN();
    renderAt(*module, io, 0, 1);
    io.left[0] = 0.5f;
    steadyInput(*module, 0.5f, 0.0f);
    EXPECT_NEAR(output(*module), 0.5f, 1e-3f) << "a NaN does not hold the envelope for good";
}

// RMS estimation ----------------------------------------------------------------------------------------

TEST_F(AnalysisTest, TheRmsEstimateCountsOneChannelTwiceAndKeepsItsOffset)
{
    struct Case
    {
        const char* why;
        int source;
        float left, right;
        float rms;
    };
    // One channel counts twice: sqrt(2 * 0.25) = 0.7071, and a constant 1.0 gives sqrt(2), which
    // is clamped. With both selected each channel adds its square once: sqrt(0.25 + 0) = 0.5.
    const Case cases[] = {
        {"silence settles on the offset: sqrt(1e-25)", 0, 0.0f, 0.0f, 3.1622776e-13f},
        {"a constant 0.5 on the left counts twice", 0, 0.5f, 0.0f, 0.70710677f},
        {"a constant 1.0 reads 1.4142135, clamped", 0, 1.0f, 0.0f, 1.0f},
        {"the right channel alone", 1, 0.9f, 0.5f, 0.70710677f},
        {"both: 0.5 on the left and silence on the right", 2, 0.5f, 0.0f, 0.5f},
        {"source 3 measures nothing and stores 0", 3, 0.5f, 0.5f, 0.0f},
    };
    // The tolerance below is relative, so the silent row tells the offset's 3.16e-13 from a plain
    // 0, and the row expecting 0 must be met exactly.
    for (const Case& c : cases)
    {
        auto* module = make<RmsEstimationEffect>("@RMSEST", sourceSettings(c.source));
        const Stereo out = steadyInput(*module, c.left, c.right);
        // A single-precision mean creeps onto a steady square only while its step stays
        // above half a float step: from below it stops about 1e-6 short.
        EXPECT_NEAR(output(*module), c.rms, c.rms * 2e-6f) << c.why;
        EXPECT_EQ(out.left.back(), c.left) << c.why;
    }
}

TEST_F(AnalysisTest, TheRmsWindowIsAOnePoleOfWholeSamplesAndShowsAsATime)
{
    auto* module = make<RmsEstimationEffect>("@RMSEST");
    auto* voice = activeVoice<RmsEstimationEffect::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    // 1 ms is 44.1 samples, cut to 44. The expected value is the Taylor sum of e^u written out
    // term by term.
    const float u = -1.0f / 44.0f; // 1 ms at 44.1 kHz: 44 whole samples
    EXPECT_FLOAT_EQ(voice->getCoefficient(), 1.0f + u + u * u / 2.0f + u * u * u / 6.0f + u * u * u * u / 24.0f);
    EXPECT_EQ(module->getParameterDisplay(RmsEstimationEffect::Window, 0.0f), "1.0 ms");
    EXPECT_EQ(module->getParameterDisplay(RmsEstimationEffect::Window, 1.0f), "10.0 ms");
    EXPECT_EQ(module->getParameterRange(RmsEstimationEffect::Window), std::make_pair(0.0f, 100.0f))
        << "typed values are read on the common scale";
    readSettings(*module, R"({"maxWindow":1500})");
    EXPECT_EQ(module->getParameterDisplay(RmsEstimationEffect::Window, 1.0f), "1.50 s");
}

TEST_F(AnalysisTest, AnEmptyRmsBlockStoresZeroAndAResetLeavesThePublishedValue)
{
    auto* module = make<RmsEstimationEffect>("@RMSEST");
    steadyInput(*module, 0.5f, 0.0f);
    // A reset does not touch the output, which still reads 0.7071 until a render call writes it; a
    // call of 0 frames is enough to write 0.
    module->resetAllVoices();
    EXPECT_NEAR(output(*module), 0.70710677f, 2e-6f) << "until the next block";
    Stereo io(32);
    renderAt(*module, io, 0, 0);
    EXPECT_EQ(output(*module), 0.0f);
}

// VU meter -----------------------------------------------------------------------------------------------

TEST_F(AnalysisTest, TheMeterMeasuresOnlyWhileADisplayHoldsIt)
{
    auto* module = make<VuMeterEffect>("@FXVU");
    ASSERT_EQ(module->getNumControlOutputs(), 3);
    EXPECT_EQ(module->getControlOutputName(VuMeterEffect::PeakMonoOutput), "Peak Mono");
    Tamber::VuMeterProviderInterface& face = *module;
    Tamber::VuMeterProvider* meter = face.getVuMeterProvider();
    ASSERT_NE(meter, nullptr);

    steadyInput(*module, 0.5f, 0.25f, 64);
    for (int index : {0, 1, 2})
        EXPECT_EQ(output(*module, index), 0.0f) << "no display: " << index;

    meter->retain();
    Stereo io(32);
    std::fill(io.left.begin(), io.left.end(), 0.5f);
    // Unequal channels show what Peak Mono is: 0.5 is the louder channel, while the mean would be
    // 0.375.
    std::fill(io.right.begin(), io.right.end(), 0.25f);
    renderAt(*module, io, 0, 32);
    EXPECT_EQ(output(*module, VuMeterEffect::PeakLeftOutput), 0.5f);
    EXPECT_EQ(output(*module, VuMeterEffect::PeakRightOutput), 0.25f);
    EXPECT_EQ(output(*module, VuMeterEffect::PeakMonoOutput), 0.5f);

    // One negative sample among 32 is enough: the peak is a magnitude, 2.0, which the meter holds
    // as it is and only the outputs clamp.
    io.left[7] = -2.0f;
    renderAt(*module, io, 0, 32);
    EXPECT_EQ(output(*module, VuMeterEffect::PeakLeftOutput), 1.0f) << "a peak of 2 is clamped";
    EXPECT_EQ(output(*module, VuMeterEffect::PeakMonoOutput), 1.0f);
    EXPECT_EQ(meter->getLinearLevel(0), 2.0f) << "the meter keeps the true level";

    meter->release();
    EXPECT_EQ(meter->getLinearLevel(0), 0.0f) << "the last display let go";
}

TEST_F(AnalysisTest, TheMeterDecaysOncePerRenderCallAndFlushesTinyLevels)
{
    auto* module = make<VuMeterEffect>("@FXVU");
    module->getVuMeterProvider()->retain();
    Stereo io(32, 1.0f);
    renderAt(*module, io, 0, 32);
    std::fill(io.left.begin(), io.left.end(), 0.0f);
    std::fill(io.right.begin(), io.right.end(), 0.0f);
    // The loop counts render calls, not frames: the level starts at 1.0 and is multiplied by 0.99
    // per call, giving 0.1001 after 229 calls and 0.0991 after 230, on either side of 0.1.
    for (int call = 1; call <= 229; ++call)
        renderAt(*module, io, 0, 32);
    EXPECT_GE(output(*module), 0.1f) << "0.99^229 is 0.1001";
    renderAt(*module, io, 0, 32);
    EXPECT_LT(output(*module), 0.1f) << "after 230 calls";
    // From 1.0 the level passes 1e-7 after about 1604 calls, of which 230 are done. The bound ends
    // the loop if the level never reaches 0.
    for (int call = 0; call < 1600 && output(*module) > 0.0f; ++call)
        renderAt(*module, io, 0, 32);
    EXPECT_EQ(output(*module), 0.0f) << "a level below 1e-7 reads exactly 0";

    std::fill(io.left.begin(), io.left.end(), 0.5f);
    renderAt(*module, io, 0, 32);
    module->resetAllVoices();
    EXPECT_EQ(module->getVuMeterProvider()->getLinearLevel(0), 0.0f) << "a reset clears the levels";
    module->getVuMeterProvider()->release();
}

TEST_F(AnalysisTest, TheDecibelSettingsReachTheMeterWhenTheVoicesAreBuiltAndLeaveTheOutputsLinear)
{
    // The settings are read after the module and its voices exist, so the meter keeps its minimum
    // of -96 dB until the voices are built again.
    auto* module = make<VuMeterEffect>("@FXVU", R"({"dbMode":true,"dbMin":-60,"dbMax":0})");
    Tamber::VuMeterProvider* meter = module->getVuMeterProvider();
    EXPECT_EQ(meter->getDbMinimum(), -96.0f) << "read while the voices exist: not yet";
    module->rebuildVoices(false, true);
    EXPECT_EQ(meter->getDbMinimum(), -60.0f);
    meter->retain();
    steadyInput(*module, 0.001f, 0.0f, 32); // -60 dB
    // In decibel mode -60 dB is the bottom of the range -60..0 and maps to 0, while the control
    // output still holds the linear 0.001.
    EXPECT_NEAR(meter->getPeakLevel(0), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(output(*module), 0.001f);
    meter->release();
}

// Zero-crossing extractor -----------------------------------------------------------------------------------

TEST_F(AnalysisTest, TheGateFollowsThePolarityOfFrameZeroOfEachCall)
{
    struct Case
    {
        const char* why;
        int source;
        float left, right;
        int offset, frames;
        float gate;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gate opens only for a value above 0: in the third row 0.3 - 0.5 = -0.2 closes it, and 0
    // and NaN close it because neither is greater than 0.
    const Case cases[] = {
        {"a positive left sample opens it", 0, 0.3f, -0.5f, 0, 32, 1.0f},
        {"the right channel", 1, 0.3f, -0.5f, 0, 32, 0.0f},
        {"the sum: 0.3 - 0.5 is negative", 2, 0.3f, -0.5f, 0, 32, 0.0f},
        {"exactly zero closes it", 0, 0.0f, 1.0f, 0, 32, 0.0f},
        {"NaN closes it", 0, nan, 1.0f, 0, 32, 0.0f},
        {"source 3 samples 0", 3, 0.3f, 0.3f, 0, 32, 0.0f},
        {"a render at offset 64 still samples frame 0", 0, 0.3f, 0.3f, 64, 64, 1.0f},
        {"a render of no frames still samples it", 0, 0.3f, 0.3f, 0, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = make<ZeroCrossingExtractorEffect>("@ZCEXT", sourceSettings(c.source));
        ASSERT_EQ(module->getNumParameters(), 5);
        // Frame 0 holds the case's values; every other frame says the opposite.
        Stereo io(128, 0.0f);
        std::fill(io.left.begin(), io.left.end(), c.gate > 0.0f ? -1.0f : 1.0f);
        std::fill(io.right.begin(), io.right.end(), c.gate > 0.0f ? -1.0f : 1.0f);
        io.left[0] = c.left;
        io.right[0] = c.right;
        // The output starts at the opposite of the expected value, so a call that writes nothing
        // fails the case, which matters most for the row of 0 frames.
        module->setControlOutputValue(ZeroCrossingExtractorEffect::GateOutput, 1.0f - c.gate);
        renderAt(*module, io, c.offset, c.frames);
        EXPECT_EQ(output(*module), c.gate) << c.why;
    }
}

// Pitch detection ------------------------------------------------------------------------------------------

TEST_F(AnalysisTest, ASteadyToneIsPublishedAsItsNoteOnceTheFirstBlockIsComplete)
{
    auto* module = make<PitchDetectionEffect>("@XTRHPS");
    ASSERT_EQ(module->getNumParameters(), 6);
    EXPECT_EQ(module->getParameterName(PitchDetectionEffect::UnusedParameter), "Unused");
    Stereo io(static_cast<int>(controlBlock));
    int frame = 0;
    // The strict comparison stops one control block early: 127 blocks of 32 frames are 4064, and
    // the render after the loop brings the 4096 that the first analysis needs.
    while (frame + static_cast<int>(controlBlock) < 4096)
    {
        fillSine(io, frame, 440.0);
        const Stereo in = io;
        tickAndRender(*module, io);
        ASSERT_EQ(io.left, in.left) << "the audio passes unchanged and undelayed";
        frame += static_cast<int>(controlBlock);
    }
    EXPECT_EQ(output(*module), 0.0f) << "4064 frames: no block yet";
    fillSine(io, frame, 440.0);
    tickAndRender(*module, io);
    EXPECT_NEAR(output(*module), 69.0f / 127.0f, 2e-5f) << "440 Hz is note 69";

    // Silence leaves the value, block after block.
    std::fill(io.left.begin(), io.left.end(), 0.0f);
    std::fill(io.right.begin(), io.right.end(), 0.0f);
    // 300 blocks are 9600 frames, so two whole analysis blocks of silence are completed here, and
    // neither may overwrite the note.
    for (int block = 0; block < 300; ++block)
        tickAndRender(*module, io);
    EXPECT_NEAR(output(*module), 69.0f / 127.0f, 2e-5f);
}

TEST_F(AnalysisTest, ThePitchOfTheSelectedSourceIsTracked)
{
    struct Case
    {
        const char* why;
        int source;
        double leftHz, rightHz;
        float note; // 0: nothing found, the output stays 0
    };
    // Notes follow 69 + 12 * log2(f / 440): 220 Hz is 57, 329.62756 Hz is 64 and 261.62557 Hz is
    // 60. Where one channel is selected the other carries a different tone, so a mix-up shows.
    const Case cases[] = {
        {"the left channel", 0, 220.0, 330.0, 57.0f},
        {"the right channel", 1, 220.0, 329.62756, 64.0f},
        {"their sum: two equal tones are one", 2, 261.62557, 261.62557, 60.0f},
        {"source 3 analyses the cleared buffer: nothing", 3, 220.0, 220.0, 0.0f},
    };
    for (const Case& c : cases)
    {
        auto* module = make<PitchDetectionEffect>("@XTRHPS", sourceSettings(c.source));
        std::vector<float> left(8192);
        std::vector<float> right(8192);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = static_cast<float>(0.4 * std::sin(2.0 * pi * c.leftHz * static_cast<double>(i) / 44100.0));
            // The right tone is shifted by 1 radian. Two equal tones still add up to one of the
            // same frequency, here with amplitude 0.8 * cos(0.5) = 0.70.
            right[i] =
                static_cast<float>(0.4 * std::sin(2.0 * pi * c.rightHz * static_cast<double>(i) / 44100.0 + 1.0));
        }
        process(*module, left, right);
        // Scaled back to notes, the tolerance is 0.005 of a semitone. The table therefore needs
        // 329.62756 Hz for note 64: a rounded 330 Hz would be 0.02 off.
        EXPECT_NEAR(output(*module) * 127.0f, c.note, 5e-3f) << c.why;
    }
}

TEST_F(AnalysisTest, TheLatencySettingSizesTheBlocksWithinItsRange)
{
    struct Case
    {
        const char* why;
        const char* settings;
        unsigned block;
        std::size_t analysis;
    };
    // Two sizes come from one setting, held to 1..65536: the analysis buffer takes it as it is,
    // 5000, while the block length is the largest power of two not above it, 4096.
    const Case cases[] = {
        {"the default", "{}", 4096, 4096},
        {"5000: blocks of the largest power of two within it", R"({"latency":5000})", 4096, 5000},
        {"1: every frame alone", R"({"latency":1})", 1, 1},
        {"0 counts as 1", R"({"latency":0})", 1, 1},
        {"a negative latency counts as 1, not as a huge resize", R"({"latency":-5})", 1, 1},
        {"a huge latency is held to 65536", R"({"latency":4000000000})", 65536, 65536},
    };
    for (const Case& c : cases)
    {
        auto* module = make<PitchDetectionEffect>("@XTRHPS");
        readSettings(*module, c.settings);
        auto* voice = activeVoice<PitchDetectionEffect::Voice>(*module);
        ASSERT_NE(voice, nullptr);
        EXPECT_EQ(voice->getBlockLength(), c.block) << c.why;
        EXPECT_EQ(voice->getAnalysisBuffer().size(), c.analysis) << c.why;
    }
}

TEST_F(AnalysisTest, NoAnalysisModuleAllocatesWhileRendering)
{
    struct Case
    {
        const char* id;
        const char* settings;
    };
    const Case cases[] = {
        {"@ENVFL", R"({"sourceSelection":2})"},
        {"@RMSEST", R"({"sourceSelection":2})"},
        {"@FXVU", "{}"},
        {"@ZCEXT", "{}"},
        {"@XTRHPS", R"({"latency":1024})"}, // a block analysed every 32 control blocks
    };
    for (const Case& c : cases)
    {
        auto* module = make<Znt::ZntEffect>(c.id, c.settings);
        ASSERT_NE(module, nullptr) << c.id;
        // Without a holder the meter measures nothing, and its measuring would go unchecked.
        if (auto* meter = dynamic_cast<VuMeterEffect*>(module))
            meter->getVuMeterProvider()->retain();
        // The buffer is created before the counter, so its own allocations are not counted.
        Stereo io(static_cast<int>(controlBlock));
        TestSupport::AllocationCounter counter;
        // 200 blocks of 32 frames are 6400, enough for six analysis blocks at a latency of 1024,
        // so the pitch analysis itself is covered and not just the collecting of samples.
        for (int block = 0; block < 200; ++block)
        {
            fillSine(io, block * static_cast<int>(controlBlock), 330.0);
            tickAndRender(*module, io);
        }
        // The count is read after the reset, so resetting must not allocate either.
        module->resetAllVoices();
        EXPECT_EQ(counter.allocations(), 0u) << c.id;
        if (auto* meter = dynamic_cast<VuMeterEffect*>(module))
            meter->getVuMeterProvider()->release();
    }
}
