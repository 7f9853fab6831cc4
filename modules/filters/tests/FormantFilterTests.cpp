/*
 * Drives the formant filter module from outside, through parameters, JSON settings and
 * renderReplacing, and from inside, by rendering its global voice directly. A change of Start,
 * End, Morph, stage count or sample rate only marks the voice's bands as due; the next render
 * designs them in both banks, even when it has no frames. With two stages on, the second bank
 * filters what the first one gives. Several tests compare modules fed the same signal, or a module
 * with banks set up by hand, and ask for equal floats with no tolerance. Modules made by add()
 * stay in the fixture's rack, which destroys them at teardown.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/plugin/VstPluginTiming.h"
#include "modules/filters/FormantFilterEffect.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <vector>

using namespace KindTests;
using Znt::FormantFilterEffect;

namespace {

class FormantFilterTest : public FilterTests::FilterRackFixture
{
protected:
    // Hides the base class's template of the same name, hence the qualified call. Level 1 gives
    // the one global voice that globalVoice() reads, level 0 a voice per note. The result is null
    // if the module is not of this type.
    FormantFilterEffect* add(int level = 1) { return FilterRackFixture::add<FormantFilterEffect>("@Formant", level); }

    // A stereo test signal of n samples starting at sample start.
    static void fill(Stereo& io, int start)
    {
        for (std::size_t i = 0; i < io.left.size(); ++i)
        {
            // Counting from start keeps the sines continuous across blocks: block 2 of 32 frames
            // begins at t = 64. The channels differ, so mixing them up changes the result, and
            // neither exceeds 0.7.
            const float t = static_cast<float>(start + static_cast<int>(i));
            io.left[i] = 0.5f * std::sin(0.031f * t) + 0.2f * std::sin(0.53f * t);
            io.right[i] = 0.4f * std::cos(0.017f * t) - 0.3f * std::sin(1.1f * t);
        }
    }

    // Renders blocks of n frames in place (outputs are the inputs) and answers all output, left then right.
    static std::vector<float> renderInPlace(FormantFilterEffect& module, int blocks, int n)
    {
        std::vector<float> all;
        Stereo io(n);
        for (int b = 0; b < blocks; ++b)
        {
            fill(io, b * n);
            module.controlBlockTick();
            module.renderReplacing(io.channels(), io.channels(), 0, n);
            all.insert(all.end(), io.left.begin(), io.left.end());
            all.insert(all.end(), io.right.begin(), io.right.end());
        }
        return all;
    }

    // The same into outputs of their own.
    static std::vector<float> renderSeparately(FormantFilterEffect& module, int blocks, int n)
    {
        std::vector<float> all;
        // The outputs start at 9 and later hold the previous block, so a render that adds to them
        // or skips them gives a different result.
        Stereo in(n), out(n, 9.0f);
        for (int b = 0; b < blocks; ++b)
        {
            fill(in, b * n);
            const Stereo original = in;
            module.controlBlockTick();
            module.renderReplacing(in.channels(), out.channels(), 0, n);
            EXPECT_EQ(in.left, original.left) << "the input is left alone";
            EXPECT_EQ(in.right, original.right);
            all.insert(all.end(), out.left.begin(), out.left.end());
            all.insert(all.end(), out.right.begin(), out.right.end());
        }
        return all;
    }
};

} // namespace

TEST_F(FormantFilterTest, IsMadeByIdentifierWithItsParametersAndTexts)
{
    FormantFilterEffect* module = add();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getPath(), "@Formant");
    EXPECT_EQ(module->getPluginName(), "Formant filter");
    EXPECT_EQ(module->getPluginInfo().cpuCost, 0.25f);
    ASSERT_EQ(module->getNumParameters(), 8);
    const char* names[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Start", "End", "Morph"};
    const float defaults[] = {1, 0, 0, 1, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(module->getParameterName(i), names[i]) << i;
        EXPECT_EQ(module->getParameterDefaultValue(i), defaults[i]) << i;
        EXPECT_FALSE(module->isParameterBipolar(i)) << i;
    }
    // Runs two past the last parameter, 7, so indices 8 and 9 must answer false as well.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(module->affectsResponse(i), i >= FormantFilterEffect::Start && i <= FormantFilterEffect::Morph) << i;
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::Start, 0.5f), "CounterTenor I");
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::Start, 0.0f), "Bass A");
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::End, 1.0f), "Soprano U");
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::Morph, 0.25f), "25 %");
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::DryWet, 1.0f), "100 %");
    EXPECT_EQ(module->getResponseChangeCount(), 1);
}

TEST_F(FormantFilterTest, TheDefaultsSingSopranoU)
{
    FormantFilterEffect* module = add();
    FormantFilterEffect::Voice& voice = globalVoice<FormantFilterEffect::Voice>(*module);
    EXPECT_TRUE(voice.isDirty()) << "a started voice designs its bands at its first block";
    Stereo io(32);
    voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_FALSE(voice.isDirty());
    // Morph defaults to 1, which takes the End row alone, and End defaults to 1, the last row.
    // Both banks therefore get Soprano U's five frequencies, though only the first is in use.
    const float expected[] = {325, 700, 2700, 3800, 4950};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(voice.getFirstBank().band(i).getFrequency(), expected[i]) << i;
        EXPECT_EQ(voice.getSecondBank().band(i).getFrequency(), expected[i]) << i;
    }
    EXPECT_FALSE(voice.usesTwoStages());
}

TEST_F(FormantFilterTest, BothRenderPathsGiveTheSameSamplesAndDryWet0GivesTheInput)
{
    struct Case
    {
        const char* why;
        const char* settings;
        float mix;
        int frames;
    };
    // The frame counts matter as much as the mix: 100 leaves 4 frames after three full scratches
    // of 32, and 77 leaves 13 after two, so short last pieces are covered.
    const Case cases[] = {
        {"one stage, fully wet", R"({})", 1.0f, 32},
        {"two stages, fully wet", R"({"useTwoStages":true})", 1.0f, 32},
        {"a blend", R"({"useTwoStages":true,"accuracy":1})", 0.37f, 32},
        {"blocks longer than the scratch (32) are filtered in pieces", R"({"useTwoStages":true})", 0.8f, 100},
        {"blocks longer than the scratch with one stage", R"({})", 0.6f, 77},
        {"dry only, one stage", R"({})", 0.0f, 32},
        {"dry only, two stages, long blocks", R"({"useTwoStages":true})", 0.0f, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        FormantFilterEffect* inPlace = add();
        FormantFilterEffect* separate = add();
        for (FormantFilterEffect* module : {inPlace, separate})
        {
            applySettings(*module, c.settings);
            module->setParameter(FormantFilterEffect::DryWet, c.mix);
            module->setParameter(FormantFilterEffect::Morph, 0.4f);
        }
        const auto a = renderInPlace(*inPlace, 6, c.frames);
        const auto b = renderSeparately(*separate, 6, c.frames);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(a, b) << "bit for bit";
        if (c.mix == 0.0f)
        {
            // The in-place render overwrote its input, so the signal is generated again with the
            // same block starts. Equality without tolerance means that the wet part adds exactly
            // nothing and the dry gain is exactly 1.
            Stereo io(c.frames);
            std::vector<float> input;
            for (int block = 0; block < 6; ++block)
            {
                fill(io, block * c.frames);
                input.insert(input.end(), io.left.begin(), io.left.end());
                input.insert(input.end(), io.right.begin(), io.right.end());
            }
            EXPECT_EQ(a, input);
        }
        else
        {
            // Guards against two equal but silent results. Output is stored per block, left then
            // right, so entry 40 is frame 8 of the right channel with 32 frames and frame 40 of
            // the left with 77.
            EXPECT_NE(a[40], 0.0f);
        }
    }
}

// The fault this guards: the choice of path looked at the channel arrays, so two
// different arrays holding the same channel pointers went the separate way, which
// clears the outputs (here: the inputs) before it reads them.
TEST_F(FormantFilterTest, DistinctArraysOfTheSameChannelsAreReadBeforeTheyAreWritten)
{
    FormantFilterEffect* reference = add();
    FormantFilterEffect* aliased = add();
    FormantFilterEffect* crossed = add();
    for (FormantFilterEffect* module : {reference, aliased, crossed})
        applySettings(*module, R"({"useTwoStages":true})");
    Stereo in(32), out(32), shared(32), swapped(32);
    for (int block = 0; block < 4; ++block)
    {
        fill(in, block * 32);
        shared = in;
        swapped = in;
        reference->controlBlockTick();
        aliased->controlBlockTick();
        crossed->controlBlockTick();
        reference->renderReplacing(in.channels(), out.channels(), 0, 32);

        float* inputs[2] = {shared.left.data(), shared.right.data()};
        float* outputs[2] = {shared.left.data(), shared.right.data()};
        aliased->renderReplacing(inputs, outputs, 0, 32);
        EXPECT_EQ(shared.left, out.left) << block;
        EXPECT_EQ(shared.right, out.right) << block;

        // Left in, right out and the other way round: each output is the other channel's filter.
        float* crossedIn[2] = {swapped.left.data(), swapped.right.data()};
        // Output 0 lands on the buffer that input 1 comes from, so a render that finished the left
        // channel before reading the right one would filter its own output.
        float* crossedOut[2] = {swapped.right.data(), swapped.left.data()};
        crossed->renderReplacing(crossedIn, crossedOut, 0, 32);
        EXPECT_EQ(swapped.right, out.left) << block;
        EXPECT_EQ(swapped.left, out.right) << block;
    }
}

TEST_F(FormantFilterTest, StaleScratchContentNeverReachesTheOutput)
{
    FormantFilterEffect* clean = add();
    FormantFilterEffect* dirty = add();
    for (FormantFilterEffect* module : {clean, dirty})
        applySettings(*module, R"({"useTwoStages":true})");
    Tamber::IBlockSizeBuffers& scratch = instrument->getRenderBuffers();
    Stereo a(32), b(32);
    for (int block = 0; block < 3; ++block)
    {
        fill(a, block * 32);
        b = a;
        clean->controlBlockTick();
        clean->renderReplacing(a.channels(), a.channels(), 0, 32);
        // Another user left loud samples behind and (wrongly) still calls the channels clean.
        for (int c = 0; c < scratch.getNumChannels(); ++c)
        {
            // A million against a signal of at most 0.7 makes any leak plain. If the render
            // believed the zero length set below, skipped clearing and summed into the channel,
            // this noise would stay in the result.
            std::fill_n(scratch.getChannel(c), scratch.getBlockSize(), 1e6f);
            scratch.setZeroLength(c, scratch.getBlockSize());
        }
        dirty->controlBlockTick();
        dirty->renderReplacing(b.channels(), b.channels(), 0, 32);
        EXPECT_EQ(a.left, b.left) << block;
        EXPECT_EQ(a.right, b.right) << block;
        EXPECT_EQ(scratch.getZeroLength(0), 0u) << "the channels it wrote are no longer called clean";
    }
}

TEST_F(FormantFilterTest, AnEmptyBlockChangesNoOutputButDesignsPendingBands)
{
    FormantFilterEffect* module = add();
    FormantFilterEffect::Voice& voice = globalVoice<FormantFilterEffect::Voice>(*module);
    Stereo io(8, 0.75f);
    ASSERT_TRUE(voice.isDirty());
    voice.render(io.channels(), io.channels(), 0, 0);
    EXPECT_FALSE(voice.isDirty());
    EXPECT_EQ(io.left, std::vector<float>(8, 0.75f));
    EXPECT_EQ(io.right, std::vector<float>(8, 0.75f));
    EXPECT_EQ(voice.getFirstBank().band(0).getFrequency(), 325.0f);
}

TEST_F(FormantFilterTest, OnlyStartEndAndMorphMakeTheBandsDueAndTheStatesStay)
{
    FormantFilterEffect* module = add();
    FormantFilterEffect::Voice& voice = globalVoice<FormantFilterEffect::Voice>(*module);
    Stereo io(32, 0.3f);
    voice.render(io.channels(), io.channels(), 0, 32);
    voice.setModulation(FormantFilterEffect::DryWet, 0.5f);
    voice.setModulation(FormantFilterEffect::Unused, 0.5f);
    EXPECT_FALSE(voice.isDirty()) << "Dry/Wet needs no new designs";
    // Taken before the redesigns. The renders in the loop have zero frames, so nothing but a
    // design could alter the state, and the final comparison can ask for the identical float.
    const float state = voice.getFirstBank().band(1).getState1(0);
    for (int index : {int(FormantFilterEffect::Start), int(FormantFilterEffect::End), int(FormantFilterEffect::Morph)})
    {
        voice.setModulation(index, 0.3f + 0.1f * static_cast<float>(index - 5));
        EXPECT_TRUE(voice.isDirty()) << index;
        voice.render(io.channels(), io.channels(), 0, 0);
        EXPECT_FALSE(voice.isDirty());
    }
    EXPECT_EQ(voice.getFirstBank().band(1).getState1(0), state) << "new designs keep the band states";
    EXPECT_NE(voice.getFirstBank().band(0).getFrequency(), 325.0f);
}

TEST_F(FormantFilterTest, SwitchingToTwoStagesLowersTheFirstBankBy18DecibelsAtTheNextBlock)
{
    FormantFilterEffect* module = add();
    FormantFilterEffect::Voice& voice = globalVoice<FormantFilterEffect::Voice>(*module);
    Stereo io(32, 0.1f);
    voice.render(io.channels(), io.channels(), 0, 32);
    const float oneStage = voice.getFirstBank().getGain(2);
    applySettings(*module, R"({"useTwoStages":true})");
    EXPECT_TRUE(voice.isDirty());
    EXPECT_TRUE(voice.usesTwoStages());
    voice.render(io.channels(), io.channels(), 0, 32);
    // 10^(-18/20) is about 0.1259, so the first bank's gain drops to roughly an eighth, while the
    // second bank's gains stay at 1.
    EXPECT_NEAR(voice.getFirstBank().getGain(2) / oneStage, std::pow(10.0f, -18.0f / 20.0f), 1e-5f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(voice.getSecondBank().getGain(i), 1.0f);

    applySettings(*module, R"({"useTwoStages":true,"accuracy":3})");
    EXPECT_FALSE(voice.isDirty()) << "an unchanged stage count and a new accuracy wait for the next update";
    const float b0 = voice.getFirstBank().band(0).getB0();
    voice.render(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(voice.getFirstBank().band(0).getB0(), b0);
    voice.setModulation(FormantFilterEffect::Morph, 0.999f);
    voice.render(io.channels(), io.channels(), 0, 32);
    // Accuracy 3 goes through setDesignFast, so a loose band designed that way from the same type,
    // frequency, Q and gain must give the same b0. It is given no sample rate, so the match also
    // needs its starting rate to equal the module's.
    Znt::Vowel::BiquadBank::Band fast;
    const auto& band = voice.getFirstBank().band(0);
    fast.setDesignFast(band.getType(), band.getFrequency(), band.getQ(), band.getGainDb());
    EXPECT_EQ(band.getB0(), fast.getB0()) << "the next update uses the new accuracy";
}

TEST_F(FormantFilterTest, SettingsReadTheirDefaultsFirstAndSaveAnIntegerAndABoolean)
{
    FormantFilterEffect* module = add();
    applySettings(*module, R"({"accuracy":2,"useTwoStages":true})");
    EXPECT_EQ(module->getAccuracy(), 2);
    EXPECT_TRUE(module->getUseTwoStages());
    // An empty object resets both settings, where a plain merge would have kept the 2 and the true
    // from before.
    applySettings(*module, R"({})");
    EXPECT_EQ(module->getAccuracy(), 0);
    EXPECT_FALSE(module->getUseTwoStages());
    applySettings(*module, R"({"accuracy":1.9,"useTwoStages":1})");
    EXPECT_EQ(module->getAccuracy(), 1) << "a stored number counts by its integer part";
    EXPECT_FALSE(module->getUseTwoStages()) << "a number is no boolean: the default stays";

    picojson::value saved;
    module->getSettings()->getState(saved);
    EXPECT_EQ(saved.serialize(), R"({"accuracy":1,"useTwoStages":false})");
    // The text alone could not tell, since picojson also writes the double 1.0 as 1.
    EXPECT_TRUE(saved.get("accuracy").is<std::int64_t>());
}

TEST_F(FormantFilterTest, TheResponseIsThatOfTheBanksAtTheStoredValues)
{
    FormantFilterEffect* module = add();
    module->setParameter(FormantFilterEffect::Start, 0.2f);
    module->setParameter(FormantFilterEffect::End, 0.8f);
    module->setParameter(FormantFilterEffect::Morph, 0.3f);
    // A new module counts 1, and each of the three writes adds 1.
    EXPECT_EQ(module->getResponseChangeCount(), 4);
    module->setParameter(FormantFilterEffect::DryWet, 0.1f);
    EXPECT_EQ(module->getResponseChangeCount(), 4) << "Dry/Wet does not shape the response";

    for (const bool twoStages : {false, true})
    {
        applySettings(*module, twoStages ? R"({"useTwoStages":true})" : R"({})");
        // The reference gets its rate before its bands are designed, then the same Start, End and
        // Morph as the module; the final false matches the default accuracy 0. It mixes in no dry
        // signal, so the module's response must be that of the filter alone, even with Dry/Wet at
        // 0.1.
        FormantFilterEffect::BiquadBank first, second;
        first.init(44100.0f);
        second.init(44100.0f);
        first.enableAll();
        second.enableAll();
        FormantFilterEffect::updateBands(first, second, 0.2f, 0.8f, 0.3f, twoStages, false);
        std::vector<float> response(300, 5.0f);
        module->computeImpulseResponse(response);
        for (std::size_t n = 0; n < response.size(); ++n)
        {
            float y = first.processSample(n == 0 ? 1.0f : 0.0f);
            if (twoStages)
                y = second.processSample(y);
            ASSERT_EQ(response[n], y) << n;
        }
        std::vector<float> one(1, 5.0f);
        // A length of 1 must give the same first sample, which holds only if each call starts from
        // rest and not from the states the 300-sample run left.
        module->computeImpulseResponse(one);
        EXPECT_EQ(one[0], response[0]);
    }
    std::vector<float> none;
    module->computeImpulseResponse(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(FormantFilterTest, StartAndEndOutsideZeroToOneSelectTheEndRows)
{
    FormantFilterEffect* module = add();
    // A script writes the values unclamped; display, voices and response all use them.
    module->setParameter(FormantFilterEffect::Start, -7.0f);
    module->setParameter(FormantFilterEffect::End, 40.0f);
    // Morph 0 takes the Start row alone, so the 600 Hz below shows that -7 was held to the first
    // row.
    module->setParameter(FormantFilterEffect::Morph, 0.0f);
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::Start, -7.0f), "Bass A");
    EXPECT_EQ(module->getParameterDisplay(FormantFilterEffect::End, 40.0f), "Soprano U");
    module->controlBlockTick();
    Stereo io(32, 0.2f);
    module->renderReplacing(io.channels(), io.channels(), 0, 32);
    FormantFilterEffect::Voice& voice = globalVoice<FormantFilterEffect::Voice>(*module);
    EXPECT_EQ(voice.getFirstBank().band(0).getFrequency(), 600.0f) << "Bass A at Morph 0";
    std::vector<float> response(64);
    module->computeImpulseResponse(response);
    for (const float y : response)
        ASSERT_TRUE(std::isfinite(y));
}

TEST_F(FormantFilterTest, ANewRateRedesignsTheBandsForIt)
{
    FormantFilterEffect* module = add();
    FormantFilterEffect::Voice& voice = globalVoice<FormantFilterEffect::Voice>(*module);
    Stereo io(32, 0.2f);
    voice.render(io.channels(), io.channels(), 0, 32);
    const float b0 = voice.getFirstBank().band(4).getB0();
    // The instance processes at 8 kHz from now on, as its VST face reports it.
    static Tamber::VstPluginTiming timing;
    // The struct is static because hub still holds its address when the test body has returned and
    // teardown runs. It only passes for a plugin face: the reader below casts it back to the
    // timing it really is, so pointer and reader belong together.
    timing.sampleRate = 8000.0f;
    timing.inverseSampleRate = 1.0f / 8000.0f;
    hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
    Tamber::setVstPluginTimingReader(
        [](const Tamber::VstPlugin& face) { return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face); });
    // The reader is in place only up to this call, which brings the new rate to both banks, clears
    // the band states and marks the bands as due. Changes of Start, End or Morph, by contrast,
    // keep the states.
    module->setSampleRate(8000.0f);
    Tamber::setVstPluginTimingReader(nullptr);
    EXPECT_EQ(voice.getFirstBank().getSampleRate(), 8000.0f);
    EXPECT_EQ(voice.getSecondBank().band(0).getSampleRate(), 8000.0f);
    EXPECT_EQ(voice.getFirstBank().band(4).getState1(0), 0.0f);
    EXPECT_TRUE(voice.isDirty());
    voice.render(io.channels(), io.channels(), 0, 32);
    // The top band's 4950 Hz lies above 4000 Hz, half the new rate, so it is held at 3992 Hz,
    // which is 0.499 * 8000.
    EXPECT_FLOAT_EQ(voice.getFirstBank().band(4).getFrequency(), 3992.0f);
    EXPECT_NE(voice.getFirstBank().band(4).getB0(), b0);
}

TEST_F(FormantFilterTest, RenderingPerVoiceAllocatesNothing)
{
    // Level 0 gives each held note its own voice, so the two notes below make two voices to
    // render.
    FormantFilterEffect* module = add(0);
    applySettings(*module, R"({"useTwoStages":true})");
    module->noteOn(0, 60, 100);
    module->noteOn(0, 64, 100);
    Stereo io(32, 0.1f), out(32);
    module->controlBlockTick();
    // Counting starts after one tick, so setting up the module, its settings and its notes may
    // allocate, but the blocks that follow may not.
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        // Morph steps from 0 to 0.95, so the bands fall due in every block and their redesign is
        // counted too. The first render works in place and the second filters its result into
        // separate buffers, which covers both paths.
        module->setParameter(FormantFilterEffect::Morph, 0.05f * static_cast<float>(block));
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
        module->renderReplacing(io.channels(), out.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
