/*
 * Covers the five Vellum filter modules: their parameter and tap tables, their texts, the rendered
 * output and the impulse response. Parameters set on a module reach its voice when a block is
 * rendered; the voice then runs a kernel, and the tests compare against a second kernel of the
 * same type set up by hand. The fixture adds a replaceable sample rate, passed through a timing
 * reader that is installed globally and must be removed after each test.
 */
#include "modules/filters/tests/AnalogFilterTestSupport.h"

#include "framework/plugin/VstPluginTiming.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/ZntVellumDiodeFilter.h"
#include "modules/filters/ZntVellumKorg35Filter.h"
#include "modules/filters/ZntVellumSVFFilter.h"
#include "modules/filters/ZntVellumTarrowFilter.h"
#include "modules/filters/ZntVellumVa1Filter.h"

#include <cmath>
#include <vector>

using namespace Znt::Filter;
using FilterTests::renderConstant;

namespace {

// The family's modules, in an instance whose processing rate a test can change as the
// VST face changes it.
class VellumFilterTest : public FilterTests::FilterRackFixture
{
protected:
    // The base class takes the rack down while the reader is still installed. The reader is then
    // removed because it is not part of the fixture: left in place, it would go on serving the
    // tests that follow.
    void TearDown() override
    {
        FilterRackFixture::TearDown();
        Tamber::setVstPluginTimingReader(nullptr);
    }

    // The rate must not be 0, since its inverse is stored too. The timing is filled in before the
    // hub and the reader are pointed at it, so nobody reads a half-set value through them.
    void processAt(float rate)
    {
        timing.sampleRate = rate;
        timing.inverseSampleRate = 1.0f / rate;
        // The hub gets the address of the timing struct under another type. It has meaning for
        // readTiming() alone, which casts it back, so the two casts and the installed reader must
        // stay together.
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
        Tamber::setVstPluginTimingReader(&readTiming);
    }

private:
    static Tamber::VstPluginTiming readTiming(const Tamber::VstPlugin& face)
    {
        return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face);
    }

    // This is a member, not a local of processAt(), because the hub keeps its address after that
    // function returns.
    Tamber::VstPluginTiming timing;
};

} // namespace

TEST_F(VellumFilterTest, EachModuleHasItsParametersAndTaps)
{
    struct Case
    {
        const char* id;
        const char* name;
        int count;
        std::vector<const char*> own;
        std::vector<const char*> taps;
    };
    // In each row the count is five more than the number of own names: the five shared parameters
    // come first, then Cutoff, and Output is last. The order of the taps is the order in which
    // Output selects them.
    const Case cases[] = {
        {"@VLMFVA1", "Vellum VA1 Filter", 7, {"Cutoff", "Output"}, {"LPF1", "HPF1", "APF1", "ANM_LPF1"}},
        {"@VLMFSVF",
         "Vellum SVF Filter",
         9,
         {"Cutoff", "Rez", "SEM", "Output"},
         {"LPF2", "HPF2", "BPF2", "BSF2", "ANM_LPF2"}},
        {"@VLMFKorg35", "Vellum Korg35 Filter", 8, {"Cutoff", "Rez", "Output"}, {"LPF2", "HPF2", "ANM_LPF2"}},
        {"@VLMFTarrow",
         "Vellum Tarrow Filter",
         9,
         {"Cutoff", "Rez", "Bass Comp", "Output"},
         {"LPF1", "LPF2", "LPF3", "LPF4", "ANM_LPF1", "ANM_LPF2", "ANM_LPF3", "ANM_LPF4"}},
        {"@VLMFDiode",
         "Vellum Diode Filter",
         9,
         {"Cutoff", "Rez", "Bass Comp", "Output"},
         {"LPF1", "LPF2", "LPF3", "LPF4", "ANM_LPF1", "ANM_LPF2", "ANM_LPF3", "ANM_LPF4"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        // The modules are fetched as their common base class, so one loop serves all five types.
        auto* module = add<ZntVellumFilter>(c.id);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->getPluginName(), c.name);
        EXPECT_EQ(module->getNumParameters(), c.count);
        EXPECT_EQ(module->getSettings(), nullptr) << "no settings object";
        for (std::size_t i = 0; i < c.own.size(); ++i)
        {
            const int index = ZntVellumFilter::Cutoff + static_cast<int>(i);
            EXPECT_EQ(module->getParameterName(index), c.own[i]);
            EXPECT_EQ(module->getParameterDefaultValue(index), index == ZntVellumFilter::Cutoff ? 0.5f : 0.0f);
        }
        const int output = c.count - 1;
        // The taps are spread evenly over 0 to 1: four taps lie at 0, 1/3, 2/3 and 1. A list needs
        // at least two entries, or this would be a division by zero.
        const float last = static_cast<float>(c.taps.size() - 1);
        for (std::size_t t = 0; t < c.taps.size(); ++t)
            EXPECT_EQ(module->getParameterDisplay(output, static_cast<float>(t) / last), c.taps[t]);
        EXPECT_EQ(module->getParameterDisplay(output, -2.0f), c.taps.front())
            << "a script's value below 0 selects the first tap";
        EXPECT_EQ(module->getParameterDisplay(output, 5.0f), c.taps.back()) << "and above 1 the last";
    }
}

TEST_F(VellumFilterTest, TheDiodeOutputSelectsTheNearestTapAndTheCutoffIsANoteOfTheDefaultScale)
{
    auto* module = add<ZntVellumDiodeFilter>("@VLMFDiode");
    ASSERT_NE(module, nullptr);
    struct Case
    {
        float value;
        const char* tap;
    };
    // With eight taps the value is multiplied by 7 and rounded: 0.5 gives 3.5 and so tap 4,
    // ANM_LPF1, while 0.2 gives 1.4 and tap 1, LPF2.
    for (const Case& c : {Case{0.0f, "LPF1"}, Case{0.5f, "ANM_LPF1"}, Case{1.0f, "ANM_LPF4"}, Case{0.2f, "LPF2"}})
        EXPECT_EQ(module->getParameterDisplay(ZntVellumDiodeFilter::Output, c.value), c.tap) << c.value;

    const auto& scale = Tamber::TuningScale::defaultScale();
    // The cutoff spans notes 0 to 127, so 0.5 is note 63.5.
    const float hz = scale.noteToFrequency(63.5f);
    EXPECT_EQ(module->getParameterDisplay(ZntVellumDiodeFilter::Cutoff, 0.5f),
              std::to_string(static_cast<int>(hz + 0.5f)) + " Hz");
    const float kilo = scale.frequencyToNote(1000.0f) / 127.0f;
    // The small addition, about 0.013 of a note, puts the frequency just above 1000 Hz, so that
    // rounding cannot leave it below the change from Hz to kHz.
    EXPECT_EQ(module->getParameterDisplay(ZntVellumDiodeFilter::Cutoff, kilo + 1e-4f), "1.00 kHz");
    auto* svf = add<ZntVellumSVFFilter>("@VLMFSVF");
    // The switch turns on strictly above the middle; 0.5 itself is still off.
    EXPECT_EQ(svf->getParameterDisplay(ZntVellumSVFFilter::Sem, 0.5f), "OFF");
    EXPECT_EQ(svf->getParameterDisplay(ZntVellumSVFFilter::Sem, 0.501f), "ON");
}

TEST_F(VellumFilterTest, TheOnePolesLowAndHighPassOutputsAddUpToTheInput)
{
    auto* low = add<ZntVellumVa1Filter>("@VLMFVA1");
    auto* high = add<ZntVellumVa1Filter>("@VLMFVA1");
    // A third selects tap 1 of the four, HPF1. The other module stays on its default, LPF1, and
    // both keep the same cutoff, without which the two outputs would not add up.
    high->setParameter(ZntVellumVa1Filter::Output, 1.0f / 3.0f);
    KindTests::Stereo a(32), b(32);
    for (int block = 0; block < 20; ++block)
    {
        for (int i = 0; i < 32; ++i)
        {
            // The phase counts on across blocks, so the filters see one continuous sine with no
            // jump at the block borders.
            const float x = std::sin(0.2f * (block * 32 + i));
            a.left[static_cast<std::size_t>(i)] = b.left[static_cast<std::size_t>(i)] = x;
            a.right[static_cast<std::size_t>(i)] = b.right[static_cast<std::size_t>(i)] = -x;
        }
        // Both renders work in place, so the input is copied before it is overwritten.
        const auto input = a.left;
        // Without the tick before the render, the Output chosen above would not be sure to have
        // reached the voice.
        for (auto* module : {low, high})
            module->controlBlockTick();
        low->renderReplacing(a.channels(), a.channels(), 0, 32);
        high->renderReplacing(b.channels(), b.channels(), 0, 32);
        for (std::size_t i = 0; i < 32; ++i)
            ASSERT_NEAR(a.left[i] + b.left[i], input[i], 1e-6f) << "LPF1 + HPF1, block " << block << ", frame " << i;
    }
}

TEST_F(VellumFilterTest, OwnParametersRaiseTheDataVersionByOneAndDryWetDoesNot)
{
    auto* module = add<ZntVellumTarrowFilter>("@VLMFTarrow");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getDataVersion(), 1);
    for (int index = ZntVellumTarrowFilter::Cutoff; index < ZntVellumTarrowFilter::NumParameters; ++index)
    {
        const int before = module->getDataVersion();
        module->setParameter(index, module->getParameter(index)); // the same value counts too
        EXPECT_EQ(module->getDataVersion(), before + 1) << index;
    }
    const int before = module->getDataVersion();
    module->setParameter(Znt::ZntEffect::DryWet, 0.3f);
    module->setParameter(Znt::ZntPlugin::Bypass, 1.0f);
    EXPECT_EQ(module->getDataVersion(), before);
}

TEST_F(VellumFilterTest, AnOutputBeyondTheTapsStillWritesAndKeepsTheGlobalVoice)
{
    auto* module = add<ZntVellumSVFFilter>("@VLMFSVF");
    // The value is held to the range of the taps, so -4 selects tap 0, which is confirmed on the
    // voice at the end.
    module->setParameter(ZntVellumSVFFilter::Output, -4.0f); // a script's value: "LPF2"
    module->setParameter(ZntVellumSVFFilter::Cutoff, 0.3f);
    const KindTests::Stereo io = renderConstant(*module, 0.0f, 0.0f, 1);
    const KindTests::Stereo step = renderConstant(*module, 0.5f, 0.5f, 1);
    // A low-pass has not yet reached a step of 0.5 at frame 3. Had the voice written nothing, the
    // buffer would still hold the input value of 0.5.
    EXPECT_NE(step.left[3], 0.5f) << "the voice wrote its filtered output";
    EXPECT_EQ(io.left[3], 0.0f);
    auto* voice = FilterTests::firstVoiceAs<ZntVellumSVFFilter::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getTap(), 0);
}

TEST_F(VellumFilterTest, ANewSampleRateRecomputesTheKernelAtTheNextBlock)
{
    auto* module = add<ZntVellumVa1Filter>("@VLMFVA1");
    renderConstant(*module, 0.1f, 0.1f, 1);
    auto* voice = FilterTests::firstVoiceAs<ZntVellumVa1Filter::Voice>(*module);
    ASSERT_NE(voice, nullptr);
    const float before = voice->getKernel().getAlpha();

    processAt(96000.0f);
    module->setSampleRate(96000.0f); // UI thread, the audio thread held off
    renderConstant(*module, 0.1f, 0.1f, 1);
    // A new kernel, reset to 96 kHz and given the voice's cutoff, serves as reference. The exact
    // match shows that the voice computed its coefficient from the new rate and did not keep or
    // scale the old one.
    VellumVa1Kernel fresh;
    fresh.reset(96000.0f);
    fresh.setParameters(voice->getCutoff());
    EXPECT_NE(voice->getKernel().getAlpha(), before);
    EXPECT_EQ(voice->getKernel().getAlpha(), fresh.getAlpha())
        << "the cutoff is right at the new rate, not off by the ratio";
}

TEST_F(VellumFilterTest, DryWetZeroPassesTheInputAndTheResponseIgnoresIt)
{
    auto* module = add<ZntVellumKorg35Filter>("@VLMFKorg35");
    module->setParameter(ZntVellumKorg35Filter::Rez, 0.8f);
    std::vector<float> wet(64);
    // The response is taken with Dry/Wet at its default and again at 0 further down; the two must
    // be equal to the last bit.
    module->computeImpulseResponse(wet);
    module->setParameter(Znt::ZntEffect::DryWet, 0.0f);
    const KindTests::Stereo io = renderConstant(*module, 0.4f, -0.2f, 3);
    EXPECT_EQ(io.left[31], 0.4f);
    EXPECT_EQ(io.right[31], -0.2f);
    std::vector<float> dry(64);
    module->computeImpulseResponse(dry);
    EXPECT_EQ(dry, wet);

    VellumKorg35Kernel kernel;
    kernel.reset(module->getSampleRate());
    // Rez from 0 to 1 maps to a resonance of 1 to 10, so 0.8 gives 9 * 0.8 + 1 = 8.2. The cutoff
    // is the default 0.5.
    kernel.setParameters(ZntVellumFilter::cutoffToFrequency(0.5f), 9.0f * 0.8f + 1.0f);
    // The kernel keeps state from step to step, so the frames have to run in order from the
    // impulse at frame 0. Tap 0 is the module's default Output.
    for (std::size_t i = 0; i < wet.size(); ++i)
        ASSERT_EQ(wet[i], kernel.step<0>(StereoLanes(i == 0 ? 1.0f : 0.0f))[0]) << "the kernel at rest, frame " << i;
}
