/*
 * Tests a first-order filter that offers low-pass, high-pass and band-pass from one coefficient
 * per voice. Some tests go through the module, where a control tick brings parameters to the
 * voices before a render; others call setModulation and render on the global voice directly to
 * watch its glide. Cutoff becomes a frequency divided by the sample rate, and coefficientFor turns
 * that into the coefficient, so expected values are built along the same path. With a smoothing
 * time set, the frequency glides and the coefficient follows it.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/OneZeroLowpassEffect.h"
#include "modules/filters/shared/FixedCutoff.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <complex>
#include <vector>

using namespace KindTests;
using Znt::OneZeroLowpassEffect;

namespace {

class RcMultiFilterTest : public FilterTests::FilterRackFixture
{
protected:
    // Hides the fixture's add template inside these tests, which is why the call has to name the
    // base class. Level 1 gives the global voice; 0 is for tests that play notes.
    OneZeroLowpassEffect* add(int level = 1) { return FilterRackFixture::add<OneZeroLowpassEffect>("@RCSMPL", level); }
};

} // namespace

TEST_F(RcMultiFilterTest, IsMadeByIdentifierWithItsParametersAndTexts)
{
    OneZeroLowpassEffect* module = add();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getPath(), "@RCSMPL");
    EXPECT_EQ(module->getPluginName(), "RC multi (fast)");
    ASSERT_EQ(module->getNumParameters(), 7);
    const char* names[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Cutoff", ""};
    const float defaults[] = {1, 0, 0, 1, 0, 0.5f, 0};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(module->getParameterName(i), names[i]) << i;
        EXPECT_EQ(module->getParameterDefaultValue(i), defaults[i]) << i;
        EXPECT_FALSE(module->isParameterBipolar(i)) << i;
        EXPECT_EQ(module->getParameterRange(i), std::make_pair(0.0f, 100.0f)) << i;
    }
    // Cutoff and Mode are 5 and 6; the indices 7 and 8 lie past the last parameter and must answer
    // false.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(module->affectsResponse(i), i == 5 || i == 6) << i;
    EXPECT_EQ(module->getParameterDisplay(OneZeroLowpassEffect::Cutoff, 0.0f), "14 Hz");
    EXPECT_EQ(module->getParameterDisplay(OneZeroLowpassEffect::Cutoff, 1.0f), "21.95 kHz");
}

TEST_F(RcMultiFilterTest, ModeValuesShowAndSelectTheirFilterWithinTheThree)
{
    struct Case
    {
        const char* why;
        float value;
        const char* text;
        int mode;
    };
    // A value goes to the nearest of 0, 0.5 and 1, with the halfway points 0.25 and 0.75 going up.
    // Out-of-range values are held to the first or last mode, for the text and for the voice
    // alike.
    const Case cases[] = {
        {"below a quarter is the low-pass", 0.2499f, "LowPass", OneZeroLowpassEffect::LowPass},
        {"a quarter starts the high-pass", 0.25f, "HiPass", OneZeroLowpassEffect::HighPass},
        {"just below three quarters is still the high-pass", 0.7499f, "HiPass", OneZeroLowpassEffect::HighPass},
        {"three quarters starts the band-pass", 0.75f, "Bandpass", OneZeroLowpassEffect::BandPass},
        {"1 is the band-pass", 1.0f, "Bandpass", OneZeroLowpassEffect::BandPass},
        {"a script's negative value is the low-pass, not silence", -4.0f, "LowPass", OneZeroLowpassEffect::LowPass},
        {"a script's value above 1 is the band-pass, not silence", 9.0f, "Bandpass", OneZeroLowpassEffect::BandPass},
    };
    OneZeroLowpassEffect* module = add();
    OneZeroLowpassEffect::Voice& voice = globalVoice<OneZeroLowpassEffect::Voice>(*module);
    for (const Case& c : cases)
    {
        EXPECT_EQ(module->getParameterDisplay(OneZeroLowpassEffect::Mode, c.value), c.text) << c.why;
        voice.setModulation(OneZeroLowpassEffect::Mode, c.value);
        EXPECT_EQ(voice.getMode(), c.mode) << c.why;
    }
}

TEST_F(RcMultiFilterTest, ACoefficientComesFromTheCubicAndANewVoiceStartsAtAQuarter)
{
    EXPECT_FLOAT_EQ(OneZeroLowpassEffect::coefficientFor(0.25f), 0.52925f);
    EXPECT_EQ(OneZeroLowpassEffect::coefficientFor(0.0f), 0.0f);
    // 0.4978 is the top of the cutoff range, 21.95 kHz, divided by 44100.
    EXPECT_NEAR(OneZeroLowpassEffect::coefficientFor(0.4978f), 0.758f, 1e-3f);
    OneZeroLowpassEffect* module = add();
    OneZeroLowpassEffect::Voice fresh(module);
    EXPECT_FLOAT_EQ(fresh.getCoefficient(), 0.52925f) << "before any parameter arrives";
    EXPECT_TRUE(fresh.getCutoffGlide().isSettled());
}

// A filter whose glide is 10 ms: a cutoff change glides per sample and settles.
TEST_F(RcMultiFilterTest, ACutoffChangeGlidesOverTheSmoothingTimeOrJumpsWithoutOne)
{
    OneZeroLowpassEffect* module = add();
    OneZeroLowpassEffect::Voice& voice = globalVoice<OneZeroLowpassEffect::Voice>(*module);
    const float start = voice.getCoefficient();
    EXPECT_FLOAT_EQ(voice.getCutoffGlide().getCurrent(), Znt::fixedCutoffFrequency(0.5f) / 44100.0f);
    voice.setModulation(OneZeroLowpassEffect::Cutoff, 0.9f);
    EXPECT_NE(voice.getCoefficient(), start) << "without a glide time the new coefficient applies at the next sample";

    applySettings(*module, R"({"cutoffSmoothingTimeMs":10})");
    EXPECT_NEAR(voice.getCutoffGlide().getCoefficient(), 0.98585f, 1e-5f) << "exp(-2π / 441)";
    // Taken after the settings were applied and before the new cutoff, so the next check shows
    // that setModulation alone does not move the coefficient while a glide time is set.
    const float before = voice.getCoefficient();
    voice.setModulation(OneZeroLowpassEffect::Cutoff, 0.2f);
    EXPECT_EQ(voice.getCoefficient(), before) << "a glide starts at the next block";
    Stereo io(32, 0.1f);
    voice.render(io.channels(), io.channels(), 0, 32);
    const float target = Znt::fixedCutoffFrequency(0.2f) / 44100.0f;
    // After 32 of the glide's samples the coefficient must lie strictly between its start and its
    // end: it has moved, but it has not jumped.
    EXPECT_LT(voice.getCoefficient(), before);
    EXPECT_GT(voice.getCoefficient(), OneZeroLowpassEffect::coefficientFor(target));
    EXPECT_FALSE(voice.getCutoffGlide().isSettled());
    // Starts at 1 for the block rendered above. With 441 samples to 10 ms, 0.2 % of the jump is
    // left after 441 * ln(500) / 2 pi, about 436 samples or nearly 14 blocks of 32. The limit of
    // 200 ends the loop if the glide never settles.
    int blocks = 1;
    for (; blocks < 200 && !voice.getCutoffGlide().isSettled(); ++blocks)
        voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_TRUE(voice.getCutoffGlide().isSettled());
    EXPECT_GT(blocks, 10) << "about 2 ms per block, settling within 0.2 % of the jump";
    // Exact, because settling sets the value to the target instead of leaving it within the
    // threshold.
    EXPECT_EQ(voice.getCutoffGlide().getCurrent(), target);
}

TEST_F(RcMultiFilterTest, TheSettleThresholdIsAFractionOfTheJumpWithAFloor)
{
    OneZeroLowpassEffect* module = add();
    applySettings(*module, R"({"cutoffSmoothingTimeMs":5})");
    OneZeroLowpassEffect::Voice& voice = globalVoice<OneZeroLowpassEffect::Voice>(*module);
    // Cutoff values whose normalised frequencies are 0.01 and 0.02 at 44.1 kHz.
    const auto valueFor = [](float normalised) {
        // Reverses the cutoff mapping, which is 1.75 times the frequency of note 127 * value. For
        // 0.01 that is 441 / 1.75 = 252 Hz, note 59.35, and so a value of about 0.467.
        const float note = Tamber::TuningScale::defaultScale().frequencyToNote(normalised * 44100.0f / 1.75f);
        return note / 127.0f;
    };
    voice.setModulation(OneZeroLowpassEffect::Cutoff, valueFor(0.01f));
    // Ends the glide at its target, so that the next jump is measured from 0.01 and not from
    // wherever the glide had got to.
    voice.clearState();
    voice.setModulation(OneZeroLowpassEffect::Cutoff, valueFor(0.02f));
    // 0.2 % of the jump from 0.01 to 0.02. The later jump of 0.0001 would give 2e-7, so the floor
    // of 1e-6 applies there.
    EXPECT_NEAR(voice.getCutoffGlide().getThreshold(), 0.00002f, 1e-7f);
    voice.clearState();
    voice.setModulation(OneZeroLowpassEffect::Cutoff, valueFor(0.0201f));
    EXPECT_EQ(voice.getCutoffGlide().getThreshold(), 1e-6f);
}

TEST_F(RcMultiFilterTest, ANegativeSmoothingTimeCountsAsNone)
{
    OneZeroLowpassEffect* module = add();
    applySettings(*module, R"({"cutoffSmoothingTimeMs":-20})");
    EXPECT_EQ(module->getCutoffSmoothingTimeMs(), 0.0f);
    OneZeroLowpassEffect::Voice& voice = globalVoice<OneZeroLowpassEffect::Voice>(*module);
    // Taken as it stands, -20 ms would be -882 samples and a coefficient of exp(2 pi / 882), about
    // 1.007, and the distance to the target would grow with each sample.
    EXPECT_EQ(voice.getCutoffGlide().getCoefficient(), 0.0f) << "not a pole above 1";
    voice.setModulation(OneZeroLowpassEffect::Cutoff, 0.1f);
    EXPECT_FLOAT_EQ(voice.getCoefficient(),
                    OneZeroLowpassEffect::coefficientFor(Znt::fixedCutoffFrequency(0.1f) / 44100.0f));
    Stereo io(32, 0.5f);
    for (int block = 0; block < 50; ++block)
        voice.render(io.channels(), io.channels(), 0, 32);
    for (const float y : io.left)
        ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 1.0f);
    picojson::value saved;
    module->getSettings()->getState(saved);
    // The negative time is replaced by 0 when it is read, not when it is stored, so saving gives
    // back what was loaded.
    EXPECT_EQ(saved.serialize(), R"({"cutoffSmoothingTimeMs":-20,"monoInput":false})") << "the stored value stays";
}

TEST_F(RcMultiFilterTest, ImpulseResponsesFollowTheOnePoleRecursions)
{
    OneZeroLowpassEffect* module = add();
    module->setParameter(OneZeroLowpassEffect::Cutoff, 0.7f);
    const float c = OneZeroLowpassEffect::coefficientFor(Znt::fixedCutoffFrequency(0.7f) / 44100.0f);
    std::vector<float> r(6);

    module->setParameter(OneZeroLowpassEffect::Mode, 0.0f);
    module->computeImpulseResponse(r);
    // The low-pass moves by c of the distance to its input: the impulse takes it to c, and then it
    // keeps 1 - c of its value per sample.
    EXPECT_FLOAT_EQ(r[0], c);
    EXPECT_FLOAT_EQ(r[1], c * (1 - c));
    EXPECT_FLOAT_EQ(r[2], c * (1 - c) * (1 - c));

    module->setParameter(OneZeroLowpassEffect::Mode, 0.5f);
    module->computeImpulseResponse(r);
    // The high-pass is the input minus the low-pass: 1 - c at the impulse, then the low-pass
    // samples with their sign turned.
    EXPECT_FLOAT_EQ(r[0], 1 - c);
    EXPECT_FLOAT_EQ(r[1], -c * (1 - c));
    EXPECT_FLOAT_EQ(r[2], -c * (1 - c) * (1 - c));

    module->setParameter(OneZeroLowpassEffect::Mode, 1.0f);
    module->computeImpulseResponse(r);
    // The band-pass sends the high-pass output through a second low-pass with the same c: first c
    // * (1 - c), then a step of c towards the next high-pass sample, -c * (1 - c).
    EXPECT_FLOAT_EQ(r[0], c * (1 - c));
    EXPECT_FLOAT_EQ(r[1], r[0] + (-c * (1 - c) - r[0]) * c);

    // The voice's filter gives the same samples, apart from its 1e-24 offsets.
    module->setParameter(OneZeroLowpassEffect::DryWet, 1.0f);
    module->controlBlockTick();
    Stereo io(6);
    // A full-scale impulse will do, as this filter has no clip. Mode still stands at the band-pass
    // from above.
    io.left[0] = io.right[0] = 1.0f;
    module->resetAllVoices();
    module->renderReplacing(io.channels(), io.channels(), 0, 6);
    for (std::size_t n = 0; n < 6; ++n)
    {
        EXPECT_NEAR(io.left[n], r[n], 1e-6f) << n;
        EXPECT_NEAR(io.right[n], r[n], 1e-6f) << n;
    }
    // Setting Mode to 0 counts although 0 is its default, so the count follows calls and not
    // changes of value.
    EXPECT_EQ(module->getResponseChangeCount(), 5) << "Cutoff and three Mode changes; Dry/Wet does not count";
}

TEST_F(RcMultiFilterTest, MonoInputWritesTheLeftChannelsFilterToBothOutputs)
{
    OneZeroLowpassEffect* module = add();
    applySettings(*module, R"({"monoInput":true})");
    EXPECT_TRUE(module->isMonoInput());
    module->setParameter(OneZeroLowpassEffect::Mode, 0.5f);
    module->controlBlockTick();
    Stereo io(32);
    for (int i = 0; i < 32; ++i)
    {
        io.left[static_cast<std::size_t>(i)] = std::sin(0.4f * static_cast<float>(i));
        // A constant 3 on the right would push the output far from the left channel's if it were
        // mixed in anywhere.
        io.right[static_cast<std::size_t>(i)] = 3.0f;
    }
    module->renderReplacing(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(io.left, io.right);
    EXPECT_LT(std::fabs(io.right[31]), 1.0f) << "the right input plays no part";
}

TEST_F(RcMultiFilterTest, DryWet0PassesTheStereoInputUnchanged)
{
    OneZeroLowpassEffect* module = add();
    module->setParameter(OneZeroLowpassEffect::DryWet, 0.0f);
    for (const float mode : {0.0f, 0.5f, 1.0f})
    {
        module->setParameter(OneZeroLowpassEffect::Mode, mode);
        module->controlBlockTick();
        Stereo io(32), original(32);
        for (int i = 0; i < 32; ++i)
        {
            // The first left sample is exactly 0, where even a 1e-24 offset leaking into the dry
            // path would break the exact comparison.
            io.left[static_cast<std::size_t>(i)] = std::sin(0.3f * static_cast<float>(i));
            io.right[static_cast<std::size_t>(i)] = 1e-3f * std::cos(0.9f * static_cast<float>(i));
        }
        original = io;
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
        EXPECT_EQ(io.left, original.left) << mode;
        EXPECT_EQ(io.right, original.right) << mode;
    }
}

// What the voices do to sines against the one-pole transfer functions of their coefficient.
TEST_F(RcMultiFilterTest, EachModeHasTheGainOfItsOnePoleTransferFunction)
{
    OneZeroLowpassEffect* module = add();
    const double c = OneZeroLowpassEffect::coefficientFor(Znt::fixedCutoffFrequency(0.5f) / 44100.0f);
    const auto expectedDb = [c](int mode, double hz) {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * 3.141592653589793 * hz / 44100.0);
        const std::complex<double> pole = 1.0 - (1.0 - c) * z1;
        const std::complex<double> low = c / pole;
        // The input minus the low-pass, 1 - c / pole, brought to one fraction; the band-pass is
        // the product of the two.
        const std::complex<double> high = (1.0 - c) * (1.0 - z1) / pole;
        const std::complex<double> h = mode == 0 ? low : mode == 1 ? high : low * high;
        return 20.0 * std::log10(std::abs(h));
    };
    const float modeValues[] = {0.0f, 0.5f, 1.0f};
    for (int mode = 0; mode < 3; ++mode)
    {
        module->setParameter(OneZeroLowpassEffect::Mode, modeValues[mode]);
        for (const double hz : {50.0, 260.0, 2000.0, 15000.0})
        {
            module->resetAllVoices();
            EXPECT_NEAR(gainDb(*module, hz), expectedDb(mode, hz), 0.05) << "mode " << mode << ", " << hz << " Hz";
        }
    }
    // These two check the formula and not the module: an expectation that was flat by mistake
    // would not pass them.
    EXPECT_LT(expectedDb(0, 15000.0), -25.0) << "the low-pass stops treble";
    EXPECT_LT(expectedDb(1, 50.0), -10.0) << "the high-pass thins out bass";
}

TEST_F(RcMultiFilterTest, GlidingPerVoiceAllocatesNothing)
{
    OneZeroLowpassEffect* module = add(0);
    applySettings(*module, R"({"cutoffSmoothingTimeMs":30,"monoInput":true})");
    // The note starts before the counter exists, so what is counted is the gliding and mode
    // changes of a sounding voice.
    module->noteOn(0, 60, 100);
    Stereo io(32, 0.1f);
    module->controlBlockTick();
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        // Cutoff moves by 0.05 at each block, and the 20 blocks last about 15 ms against a
        // smoothing time of 30 ms, so the glide is kept busy throughout.
        module->setParameter(OneZeroLowpassEffect::Cutoff, 0.05f * static_cast<float>(block));
        module->setParameter(OneZeroLowpassEffect::Mode, 0.1f * static_cast<float>(block % 11));
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
