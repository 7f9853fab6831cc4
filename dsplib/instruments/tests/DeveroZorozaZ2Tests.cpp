// The DeveroZorozaZ2 instrument: its matrix curves and slots, the voice's filters and
// pan laws, the notes (bend, expression, glide, unison), the shell's keyed data, rates
// and click, and what it sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsplib/core/testing/Q7Signals.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/tests/InstrumentTestSupport.h"

using namespace Fenn::Q7M;
using InstrumentTests::benchFor;
using TestSupport::Q7InstrumentBench;
using M = DeveroZorozaZ2Matrix;
using Z2 = DeveroZorozaZ2;

namespace {

/** The normalised value that gives row index the menu item (or integer) wanted. */
float itemValue(std::int32_t index, std::int32_t wanted)
{
    const kxParameterType* type = DeveroZorozaZ2Parameters::staticTable()[index].type;
    for (std::int32_t k = 0; k <= 10000; ++k) {
        const float v = static_cast<float>(k) / 10000.0f;
        if (type->normalisedToIndex(v) == wanted)
            return v;
    }
    ADD_FAILURE() << "row " << index << " has no item " << wanted;
    return 0.0f;
}

std::int32_t voicesWithNote(Z2& synth, std::int32_t note)
{
    std::int32_t n = 0;
    for (Q7Voice* v = synth.getFirstVoice(); v; v = v->nextInUser)
        if (static_cast<Z2::Voice*>(v)->note() == note && v->state > 1)
            ++n;
    return n;
}

Z2::Voice& firstVoice(Z2& synth)
{
    return *static_cast<Z2::Voice*>(synth.getFirstVoice());
}

} // namespace

TEST(DeveroZorozaZ2MatrixTest, CurvesAndDepthsGiveTheirValues)
{
    struct Case
    {
        float v, e, c;
        std::int32_t type;
        float expected;
        const char* what;
    };
    const Case cases[] = {
        {0.3f, 1.0f, 0.5f, 8, 1.0f, "curve 8 at c 0.5 transposes nothing"},
        {0.3f, 1.0f, 1.0f, 8, std::pow(1.0594631f, 24.0f), "curve 8 at c 1, e 1: 24 semitones up"},
        {0.7f, -1.0f, 0.0f, 9, 1.0f, "curve 9, e -1, c 0: full right"},
        {0.7f, -1.0f, 1.0f, 9, 0.0f, "curve 9, e -1, c 1: full left"},
        {0.0f, 1.0f, 1.0f, 5, std::log(2000.0f), "curve 5 at full depth adds ln 2000"},
        {0.9f, 0.5f, 1.0f, 0, 1.0f, "curve 0 stops at 1"},
        {1.0f, 1.0f, -1.0f, 2, 1.0f / 16.0f, "curve 2: four octaves down"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(M::modulationCurve(c.v, c.e, c.c, c.type), c.expected, 1e-3f * std::max(1.0f, c.expected)) << c.what;
    EXPECT_NEAR(M::depthOf(0.75f), 0.1768f, 1e-4f);
    EXPECT_NEAR(M::depthOf(0.25f), -0.1768f, 1e-4f);
}

TEST(DeveroZorozaZ2MatrixTest, SlotsChooseCurvesAndGroupSwitchesTurnOffTheirSlotsOnly)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2::Voice)));
    auto& synth = bench.as<Z2>();
    // Slot 1 of matrix 1: LFO1 to "Amp" is curve 0; Macro1 to "Amp" is curve 7.
    synth.setParameter(Z2::MMOn1to5 + 3 + 20, itemValue(Z2::MMOn1to5 + 3 + 20, M::LFO1));
    synth.setParameter(Z2::MMOn1to5 + 3 + 60, itemValue(Z2::MMOn1to5 + 3 + 60, M::Amp));
    EXPECT_EQ(synth.matrix().slot(0).curve, 0);
    synth.setParameter(Z2::MMOn1to5 + 3 + 20, itemValue(Z2::MMOn1to5 + 3 + 20, M::Macro1));
    EXPECT_EQ(synth.matrix().slot(0).curve, 7);

    for (std::int32_t k = 0; k < 40; ++k) {
        const std::int32_t first = k < 20 ? Z2::MMOn1to5 : Z2::MM2On1to5;
        const std::int32_t s = k % 20;
        synth.setParameter(first + 3 + s, 1.0f);
        synth.setParameter(first + 3 + 20 + s, itemValue(first + 3 + 20 + s, M::Velo));
        synth.setParameter(first + 3 + 60 + s, itemValue(first + 3 + 60 + s, M::Pan));
        for (std::int32_t g = 0; g < 3; ++g)
            synth.setParameter(first + g, 1.0f);
    }
    synth.setParameter(Z2::MMOn1to5 + 1, 0.0f); // MMOn6to10
    for (std::int32_t s = 0; s < 40; ++s)
        EXPECT_EQ(synth.matrix().isActive(s), s < 5 || s > 9) << "slot " << s;
}

TEST(DeveroZorozaZ2VoiceTest, PanLawsAndTheStateVariableFilterModes)
{
    float l = 0.0f, r = 0.0f;
    Z2::Voice::panGains(0.5f, l, r);
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);
    Z2::Voice::panGains(0.0f, l, r);
    EXPECT_FLOAT_EQ(l, 1.0f);
    EXPECT_FLOAT_EQ(r, 0.0f);
    Z2::Voice::panGains(1.0f, l, r);
    EXPECT_FLOAT_EQ(l, 0.0f);
    EXPECT_FLOAT_EQ(r, 1.0f);

    // Mode 0 passes DC (low-pass), 1 blocks it (high-pass); 0.5 is the notch: it passes
    // both DC and the top of the band but not the cutoff.
    const auto gain = [](float mode, double cycles) {
        Z2::Voice::Svf svf;
        svf.design(0.05f, 0.0f);
        svf.mode = mode;
        float band = 0.0f, low = 0.0f, peak = 0.0f;
        for (std::int32_t i = 0; i < 8000; ++i) {
            const float x = static_cast<float>(std::cos(2.0 * 3.14159265358979 * cycles * i));
            const float y = svf.process(x, band, low);
            if (i > 6000)
                peak = std::max(peak, std::fabs(y));
        }
        return peak;
    };
    EXPECT_NEAR(gain(0.0f, 0.0), 1.0f, 0.02f);
    EXPECT_LT(gain(0.0f, 0.45), 0.05f);
    EXPECT_LT(gain(1.0f, 0.0), 0.02f);
    EXPECT_NEAR(gain(1.0f, 0.45), 1.0f, 0.1f);
    EXPECT_NEAR(gain(0.5f, 0.0), 1.0f, 0.05f);
    EXPECT_LT(gain(0.5f, 0.05), 0.2f);
}

TEST(DeveroZorozaZ2Test, Note69SoundsA440AtTheInternalRates)
{
    struct Rate
    {
        float host, internal;
        bool resampled;
    };
    const Rate rates[] = {{44100.0f, 44100.0f, false}, {88200.0f, 44100.0f, true}, {176400.0f, 44100.0f, true},
                          {96000.0f, 48000.0f, true},  {192000.0f, 192000.0f, false}};
    for (const Rate& r : rates) {
        auto settings = benchFor(sizeof(Z2::Voice));
        settings.sampleRate = r.host;
        Q7InstrumentBench bench("DeveroZorozaZ2", settings);
        auto& synth = bench.as<Z2>();
        EXPECT_EQ(synth.internalRate(), r.internal) << r.host;
        EXPECT_EQ(synth.isResampling(), r.resampled) << r.host;
        if (r.host != 44100.0f && r.host != 96000.0f)
            continue;
        synth.setParameter(Z2::Filter1Cutoff, 1.0f);
        synth.setParameter(Z2::Filter2Cutoff, 1.0f);
        ASSERT_TRUE(bench.noteOn(69, 100));
        const auto n = static_cast<std::int64_t>(r.host / 2.0f);
        const auto run = bench.render(n);
        const auto tail = TestSupport::Q7Signals::slice(run.left, n / 5, static_cast<std::size_t>(r.host * 0.2f));
        EXPECT_GT(TestSupport::Q7Signals::rms(tail), 1e-3f) << r.host;
        EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, r.host), 440.0) << r.host;
        EXPECT_TRUE(bench.noteOff(69));
        bench.render(4410);
        EXPECT_EQ(bench.allocations(), 0u) << r.host;
    }
}

TEST(DeveroZorozaZ2Test, AThirdNoteAtPolyphonyTwoStealsWithADeclick)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2::Voice)));
    auto& synth = bench.as<Z2>();
    synth.setParameter(Z2::Polyphonie, itemValue(Z2::Polyphonie, 2));
    ASSERT_EQ(synth.settings().voiceLimit, 2);
    bench.noteOn(60, 100);
    bench.noteOn(64, 100);
    bench.render(2048);
    bench.noteOn(67, 100);
    EXPECT_EQ(synth.getHeldVoices(), 2);
    EXPECT_EQ(voicesWithNote(synth, 67), 1);
    bool residual = false;
    for (std::int32_t s = 0; s < Z2::numResidualSlots; ++s)
        residual = residual || !synth.residual(s).silent;
    EXPECT_TRUE(residual) << "the stolen voice's last output fades out";
    bench.render(2048);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, BendExpressionGlideAndSmartUnison)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2::Voice), 24));
    auto& synth = bench.as<Z2>();
    bench.pitchBend(1.0f, 12, 2);
    EXPECT_NEAR(synth.bendOffset, std::log(2.0f), 1e-5f);
    bench.controller(11, 64);
    EXPECT_NEAR(synth.target.expression, (64.0f / 127.0f) * (64.0f / 127.0f), 1e-6f);

    // Mono with glide on and a limit of 2: a jump of 7 jumps 5 and glides the last 2.
    synth.setParameter(Z2::PolyMode, itemValue(Z2::PolyMode, 0));
    synth.setParameter(Z2::GlideMode, itemValue(Z2::GlideMode, 3));
    synth.setParameter(Z2::GlideMax, itemValue(Z2::GlideMax, 1));
    ASSERT_EQ(synth.settings().glideMaxSemitones, 2);
    bench.render(64);
    bench.noteOn(60, 100);
    bench.render(64);
    const float before = firstVoice(synth).pitch(0);
    bench.noteOn(67, 100);
    EXPECT_NEAR(firstVoice(synth).pitch(0) - before, 5.0f * 0.057762265f, 1e-4f);
    bench.controller(123, 0);
    bench.render(20 * 4410);

    // "Smart" unison at a limit of 10: the first note takes 10 voices, a second a share of 5.
    synth.setParameter(Z2::PolyMode, itemValue(Z2::PolyMode, 2));
    synth.setParameter(Z2::Polyphonie, itemValue(Z2::Polyphonie, 10));
    synth.setParameter(Z2::UnisonVoices, 1.0f);
    synth.setParameter(Z2::Unison, 1.0f);
    ASSERT_EQ(synth.settings().unisonVoices, 11);
    ASSERT_EQ(synth.settings().voiceLimit, 10);
    bench.render(64);
    bench.noteOn(48, 100);
    EXPECT_EQ(voicesWithNote(synth, 48), 10);
    bench.noteOn(55, 100);
    EXPECT_EQ(voicesWithNote(synth, 55), 5);
    bench.render(1024);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, KeyedDataAnswersAndTheClickSoundsOnTheThirdOutput)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2::Voice)));
    auto& synth = bench.as<Z2>();
    std::size_t size = 0;
    auto* account = static_cast<std::int32_t*>(synth.getData(Z2::AccountKey, &size));
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*account, 1);
    auto* step = static_cast<std::int32_t*>(synth.getData(Z2::StepIndexKey1, &size));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(*step, 0);
    EXPECT_EQ(synth.getData(Z2::ScopeKey1, &size), nullptr);
    EXPECT_EQ(synth.getData(0x12345678, &size), nullptr);
    EXPECT_EQ(size, 0u);

    // A click needs a third channel: with two nothing is written.
    const float values[2] = {1.0f, 1.0f};
    std::vector<std::vector<float>> channels(3, std::vector<float>(4410, 0.0f));
    float* outputs[3] = {channels[0].data(), channels[1].data(), channels[2].data()};
    synth.setData(Z2::ClickKey, values, sizeof values);
    std::uint64_t flags = 0;
    synth.process(nullptr, outputs, 4410, &flags, 0);
    EXPECT_TRUE(TestSupport::Q7Signals::isSilent(channels[2], 0.0f)) << "two output channels";

    bench.host().stream().numOutputs = 3;
    synth.setData(Z2::ClickKey, values, sizeof values);
    synth.process(nullptr, outputs, 4410, &flags, 0);
    const auto& click = channels[2];
    // 2 kHz at 44.1 kHz: the sign changes about every 11 samples during the 0.05 s.
    std::int32_t changes = 0;
    for (std::size_t i = 1; i < 2205; ++i)
        changes += (click[i] > 0.0f) != (click[i - 1] > 0.0f) ? 1 : 0;
    EXPECT_NEAR(changes, 200, 4);
    EXPECT_NEAR(std::fabs(click[1000]), 0.25f, 1e-6f);
    EXPECT_NEAR(std::fabs(click[2300]) / std::fabs(click[2299]), 0.99f, 1e-3f) << "then -1 % per sample";
}

TEST(DeveroZorozaZ2VoiceTest, UnisonDelaySlopeAndTheFilterLimits)
{
    Q7InstrumentBench bench("DeveroZorozaZ2", benchFor(sizeof(Z2::Voice)));
    auto& synth = bench.as<Z2>();

    // Unison index 2 waits x * 0.5 * x * rate samples (x = 1) before its first tick.
    synth.setParameter(Z2::UnisonVoices, itemValue(Z2::UnisonVoices, 0));
    synth.setParameter(Z2::UnisonDelay, 1.0f);
    synth.setParameter(Z2::UniRandDelay, 0.0f);
    synth.setParameter(Z2::Unison, 1.0f);
    bench.render(64);
    bench.noteOn(60, 100);
    ASSERT_EQ(synth.getHeldVoices(), 2);
    EXPECT_EQ(firstVoice(synth).unisonDelayCount(), 22050);
    bench.render(1000);
    EXPECT_EQ(firstVoice(synth).unisonDelayCount(), 21050);
    EXPECT_EQ(firstVoice(synth).lastOutputLeft(), 0.0f);
    bench.controller(120, 0);
    bench.render(20 * 4410);
    synth.setParameter(Z2::Unison, 0.0f);

    // Slope 1 at its centre never moves; the cutoffs stay below 0.49 of the rate and the
    // comb's delay within its line; the feedback stays within 0.1.
    synth.setParameter(Z2::Slope1, 0.5f);
    synth.setParameter(Z2::SlopeAtt, 0.0f);
    EXPECT_FLOAT_EQ(synth.settings().slope1Ms, 30100.0f);
    synth.setParameter(Z2::Filter1Cutoff, 1.0f);
    synth.setParameter(Z2::Filter1KeyT, 1.0f);
    synth.setParameter(Z2::Filter2Cutoff, 1.0f);
    synth.setParameter(Z2::Filter2KeyT, 1.0f);
    synth.setParameter(Z2::FiltFdbkOn, 1.0f);
    synth.setParameter(Z2::FiltFdbk, 1.0f);
    synth.setParameter(Z2::Filter1Reso, 1.0f);
    bench.render(64);
    bench.noteOn(127, 127);
    float feedback = 0.0f;
    for (int block = 0; block < 40; ++block) {
        bench.render(64);
        feedback = std::max({feedback, std::fabs(firstVoice(synth).feedbackSignal(0)),
                             std::fabs(firstVoice(synth).feedbackSignal(1))});
    }
    EXPECT_LE(feedback, 0.1f);
    EXPECT_FLOAT_EQ(firstVoice(synth).filter1Cutoff(), 0.49f);
    EXPECT_FLOAT_EQ(firstVoice(synth).filter2Cutoff(), 0.49f);
    EXPECT_EQ(firstVoice(synth).slopeValue(), 0.0f);
    bench.controller(120, 0);
    bench.render(20 * 4410);

    synth.setParameter(Z2::Filter1Mode, itemValue(Z2::Filter1Mode, 11));
    synth.setParameter(Z2::Filter1Cutoff, 0.0f);
    bench.render(64);
    bench.noteOn(0, 100);
    bench.render(256);
    EXPECT_FLOAT_EQ(firstVoice(synth).combDelay(), 3999.0f);
    EXPECT_EQ(bench.allocations(), 0u);
}

TEST(DeveroZorozaZ2Test, HostBlocksLongerThanTheInternalBuffersRenderInChunks)
{
    auto settings = benchFor(sizeof(Z2::Voice), 16, 30000);
    settings.sampleRate = 88200.0f;
    Q7InstrumentBench bench("DeveroZorozaZ2", settings);
    bench.as<Z2>().setParameter(Z2::Filter1Cutoff, 1.0f);
    bench.as<Z2>().setParameter(Z2::Filter2Cutoff, 1.0f);
    ASSERT_TRUE(bench.noteOn(69, 100));
    const auto run = bench.render(30000);
    ASSERT_EQ(run.left.size(), 30000u);
    EXPECT_TRUE(TestSupport::Q7Signals::allFinite(run.left));
    const auto tail = TestSupport::Q7Signals::slice(run.left, 8820, 17640);
    EXPECT_EQ(Q7InstrumentBench::strongestTone(tail, 440.0, 88200.0), 440.0);
    EXPECT_EQ(bench.allocations(), 0u);
}
