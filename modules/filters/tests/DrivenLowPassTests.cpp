/*
 * Checks the driven low pass "@KELF" at three depths: the module's parameters and settings, the
 * voice class those settings select, and the Z1Z324DB core by itself. Sub-step count and cutoff
 * approximation are template arguments of the core, so changing them means building other voices,
 * which the tests do with loadSettingsAndRebuild. A voice pointer is therefore fetched again after
 * a rebuild. Parameter changes reach a voice through controlBlockTick, followed by a render that
 * advances the glides.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/ZntKelFilter.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <typeinfo>

using Tamber::Dsp::Z1Z324DB;
using Znt::Filter::ZntKelFilter;
using Settings = ZntKelFilter::ZntKelFilterSettings;

namespace {

// Adds typed access to the playing voice and a constant-signal renderer to the rack fixture. The
// renderer here hides nothing from the voices: it ticks before each block of 32, as a host loop
// would.
class DrivenLowPassTest : public FilterTests::FilterRackFixture
{
protected:
    ZntKelFilter* makeFilter(int level = 1) { return add<ZntKelFilter>("@KELF", level); }

    // Answers null when the module has no voices, when none plays, or when the first one was built
    // on another core, so a non-null result also proves which form the settings selected. The
    // pointer outlives the Reader used to find it; do not keep it across a rebuild.
    template <class Core>
    static ZntKelFilter::Voice<Core>* voiceAs(ZntKelFilter& module)
    {
        Znt::ZntPlugin::Reader manager(&module);
        if (!manager || manager->getNumActiveVoices() == 0)
            return nullptr;
        return dynamic_cast<ZntKelFilter::Voice<Core>*>(manager->getActiveVoice(0));
    }

    /** Renders blocks of 32 of a constant on both channels; answers the last left output. */
    static float renderConstant(ZntKelFilter& module, float x, int blocks)
    {
        // The buffers are filled again for each block because rendering overwrites them. With zero
        // blocks the answer is the buffer's initial last sample.
        KindTests::Stereo io(32);
        for (int b = 0; b < blocks; ++b)
        {
            std::fill(io.left.begin(), io.left.end(), x);
            std::fill(io.right.begin(), io.right.end(), x);
            module.controlBlockTick();
            module.renderReplacing(io.channels(), io.channels(), 0, 32);
        }
        return io.left.back();
    }
};

} // namespace

TEST_F(DrivenLowPassTest, ItIsMadeByIdentifierWithItsParametersAndDisplays)
{
    ZntKelFilter* module = makeFilter();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getPluginName(), "Driven Low Pass");
    EXPECT_EQ(module->getPluginInfo().category, "Filters\\LP");
    EXPECT_EQ(module->getPluginInfo().flags, 0x1eu);
    EXPECT_EQ(module->getNumParameters(), 8);
    const char* names[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Cutoff", "Rez", "Drive"};
    const float defaults[] = {1, 0, 0, 1, 0, 0.5f, 0.5f, 0};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(module->getParameterName(i), names[i]) << i;
        EXPECT_FLOAT_EQ(module->getParameterDefaultValue(i), defaults[i]) << i;
    }
    struct Case
    {
        int index;
        float value;
        const char* text;
        const char* why;
    };
    // Cutoff maps to note 12 + 127 × value, so 0.5 lands on 75.5. The frequency is interpolated
    // linearly between neighbouring notes: the middle of 622.25 and 659.26 Hz is 640.75 Hz. A
    // purely exponential law would give 640.49, which the 0.01 tolerance further down tells apart.
    const Case cases[] = {
        {ZntKelFilter::Cutoff, 0.5f, "641 Hz", "note 75.5, between the scale's notes 75 and 76"},
        {ZntKelFilter::Cutoff, 0.0f, "16 Hz", "note 12 with the default offset"},
        {ZntKelFilter::Rez, 0.25f, "25 %", "the plug-in's percent text"},
        {ZntKelFilter::Drive, 0.999f, "99 %", "truncated, not rounded"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(module->getParameterDisplay(c.index, c.value), c.text) << c.why;
    EXPECT_NEAR(module->cutoffToFrequency(0.5f), 640.75f, 0.01f);
    EXPECT_NEAR(module->toNormalizedValue(ZntKelFilter::Cutoff, module->cutoffToFrequency(0.3f)), 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(module->getParameterRange(ZntKelFilter::Cutoff).first, module->cutoffToFrequency(0.0f));
}

// The oversample setting is an exponent, not a count: 0, 1 and 2 select 1, 2 and 4 sub-steps.
// Together with the exact or polynomial cutoff law that makes six distinct voice classes, and a
// value outside this set makes none.
TEST_F(DrivenLowPassTest, TheSettingsPickOneOfSixVoiceClassesOrNone)
{
    struct Case
    {
        const char* settings;
        // Held by reference because std::type_info cannot be copied; typeid results live until the
        // program ends.
        const std::type_info& core;
        const char* why;
    };
    const Case cases[] = {
        {R"({"oversample": 0, "cutoffApproximation": true})", typeid(Z1Z324DB<float, 1, true>), "one step, polynomial"},
        {R"({"oversample": 0, "cutoffApproximation": false})", typeid(Z1Z324DB<float, 1, false>), "one step, exact"},
        {R"({"oversample": 1, "cutoffApproximation": true})", typeid(Z1Z324DB<float, 2, true>),
         "two steps, polynomial"},
        {R"({"oversample": 1, "cutoffApproximation": false})", typeid(Z1Z324DB<float, 2, false>), "two steps, exact"},
        {R"({"oversample": 2, "cutoffApproximation": true})", typeid(Z1Z324DB<float, 4, true>),
         "four steps, polynomial"},
        {R"({})", typeid(Z1Z324DB<float, 4, false>), "the defaults: four steps, exact"},
    };
    ZntKelFilter* module = makeFilter();
    // The cases share one module, so their order matters: the empty settings come after a case
    // with the approximation on, and must bring back the exact law instead of keeping the previous
    // choice.
    for (const auto& c : cases)
    {
        loadSettingsAndRebuild(*module, c.settings);
        Znt::ZntPlugin::Reader manager(module);
        ASSERT_TRUE(manager) << c.why;
        ASSERT_EQ(manager->getNumActiveVoices(), 1u) << c.why;
        Tamber::IVoice* voice = manager->getActiveVoice(0);
        // At most one of the casts below succeeds, since the voice has a single concrete class. If
        // none does, the pointer stays null and the assertion after them reports the case.
        const std::type_info* core = nullptr;
        if (auto* v = dynamic_cast<ZntKelFilter::Voice<Z1Z324DB<float, 1, true>>*>(voice))
            core = &typeid(v->getCore());
        if (auto* v = dynamic_cast<ZntKelFilter::Voice<Z1Z324DB<float, 1, false>>*>(voice))
            core = &typeid(v->getCore());
        if (auto* v = dynamic_cast<ZntKelFilter::Voice<Z1Z324DB<float, 2, true>>*>(voice))
            core = &typeid(v->getCore());
        if (auto* v = dynamic_cast<ZntKelFilter::Voice<Z1Z324DB<float, 2, false>>*>(voice))
            core = &typeid(v->getCore());
        if (auto* v = dynamic_cast<ZntKelFilter::Voice<Z1Z324DB<float, 4, true>>*>(voice))
            core = &typeid(v->getCore());
        if (auto* v = dynamic_cast<ZntKelFilter::Voice<Z1Z324DB<float, 4, false>>*>(voice))
            core = &typeid(v->getCore());
        ASSERT_NE(core, nullptr) << c.why;
        EXPECT_EQ(*core, c.core) << c.why;
    }
    loadSettingsAndRebuild(*module, R"({"oversample": 5})");
    EXPECT_FALSE(Znt::ZntPlugin::Reader(module)) << "an unknown sub-step count builds no voices";
    // Without voices the render must leave the buffer as it was, so the module acts as a plain
    // pass-through and not as silence.
    KindTests::Stereo io(32, 0.25f);
    module->renderReplacing(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(io.left[5], 0.25f) << "and a module without voices leaves the signal alone";
}

// Here missing tuning keys mean untuned with offset 0, although a new module starts tuned with
// offset 12. The other keys take their ordinary defaults. A change to the defaults must not alter
// how such a state is read.
TEST_F(DrivenLowPassTest, SettingsWithoutTuningKeysReadAsTheOldUntunedCutoff)
{
    Settings settings;
    picojson::value none(picojson::object{});
    settings.setState(none);
    EXPECT_FALSE(settings.midiTuning);
    EXPECT_EQ(settings.cutoffOffset, 0.0f);
    EXPECT_EQ(settings.oversample, 2) << "the other keys keep their defaults";
    EXPECT_EQ(settings.cutoffSmoothingTimeMs, 50.0f);

    ZntKelFilter* module = makeFilter();
    const float tuned = module->cutoffToFrequency(0.5f);
    // The offset is given explicitly as 12 so that the factor is the only difference from the
    // tuned value: 640.75 Hz becomes about 1121 Hz with four sub-steps, and about 961 Hz with the
    // factor 1.5 that belongs to two.
    loadSettingsAndRebuild(*module, R"({"midiTuning": false, "cutoffOffset": 12, "oversample": 2})");
    EXPECT_FLOAT_EQ(module->cutoffToFrequency(0.5f), 1.75f * tuned) << "untuned four steps scale by 1.75";
    loadSettingsAndRebuild(*module, R"({"midiTuning": false, "cutoffOffset": 12, "oversample": 1})");
    EXPECT_FLOAT_EQ(module->cutoffToFrequency(0.5f), 1.5f * tuned);
}

TEST_F(DrivenLowPassTest, ACutoffGlideSettlesOnItsTargetInTheSmoothingTime)
{
    ZntKelFilter* module = makeFilter();
    auto* voice = voiceAs<Z1Z324DB<float, 4, false>>(*module);
    ASSERT_NE(voice, nullptr);
    module->setParameter(ZntKelFilter::Cutoff, 0.8f);
    module->controlBlockTick();
    // The smoother works on the cutoff as a fraction of the sample rate, so the frequency in Hz is
    // divided by 44100 before comparing.
    const float target = module->cutoffToFrequency(0.8f) / 44100.0f;
    EXPECT_FLOAT_EQ(voice->getCutoffSmoother().getTarget(), target);
    EXPECT_FALSE(voice->getCutoffSmoother().isSettled());
    int blocks = 0;
    // Silence is enough to move the glide, as it runs on rendered samples and not on signal. The
    // limit of 1000 blocks ends the loop if the smoother never settles.
    while (!voice->getCutoffSmoother().isSettled() && blocks < 1000)
    {
        renderConstant(*module, 0.0f, 1);
        ++blocks;
    }
    // Compared exactly: once settled, the smoother must sit on its target and not merely near it.
    // A block lasts 0.726 ms, so the timing check below accepts 67 to 69 blocks.
    EXPECT_EQ(voice->getCutoffSmoother().getCurrent(), target);
    // 0.2 % of the jump is left after ln(500) / 2π time constants of 50 ms: about 49.5 ms.
    EXPECT_NEAR(blocks * 32 / 44.1, 49.5, 1.0);

    ASSERT_TRUE(module->getSettings()->setState(std::string(R"({"cutoffSmoothingTimeMs": 0})")));
    // Writing the settings object does not reach voices that are already playing; the notice makes
    // them take it up at their next block. Nothing is rebuilt, which is why the voice pointer from
    // above is still used.
    module->notifyVoicesSettingsChanged();
    module->setParameter(ZntKelFilter::Cutoff, 0.2f);
    module->controlBlockTick();
    renderConstant(*module, 0.0f, 1);
    EXPECT_TRUE(voice->getCutoffSmoother().isSettled()) << "no smoothing time: reached in the next block";
}

TEST_F(DrivenLowPassTest, WithoutDriveOrResonanceSmallSignalsPassAsTheLoopGainSays)
{
    ZntKelFilter* module = makeFilter();
    for (float rez : {0.0f, 0.5f})
    {
        module->setParameter(ZntKelFilter::Rez, rez);
        module->setParameter(ZntKelFilter::Cutoff, 1.0f);
        // Resetting after the parameters are set keeps the first resonance's state out of the
        // second measurement.
        module->resetAllVoices();
        const float x = 1e-3f;
        const float y = renderConstant(*module, x, 200);
        // A small constant settles at (1 + 0.75k) xd / (1 + 2k), xd = x / (1 + |x|), k = 2.1 × Rez.
        const float k = 2.1f * rez;
        const float xd = x / (1.0f + x);
        // At Rez 0 the formula reduces to xd, just under 0.001. At Rez 0.5, k is 1.05, and the
        // output is 1.7875 / 3.1 ≈ 0.577 times xd, about 5.76e-4.
        EXPECT_NEAR(y, (1.0f + 0.75f * k) * xd / (1.0f + 2.0f * k), 1e-6f) << rez;
    }
}

TEST_F(DrivenLowPassTest, DryWetZeroPassesTheInputExactlyAndMonoCopiesTheLeftChannel)
{
    ZntKelFilter* module = makeFilter();
    module->setParameter(Znt::ZntEffect::DryWet, 0.0f);
    KindTests::Stereo io(32);
    for (int i = 0; i < 32; ++i)
    {
        io.left[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.2f * i);
        io.right[static_cast<std::size_t>(i)] = -0.7f;
    }
    const auto left = io.left, right = io.right;
    module->controlBlockTick();
    module->renderReplacing(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(io.left, left);
    EXPECT_EQ(io.right, right);

    module->setParameter(Znt::ZntEffect::DryWet, 1.0f);
    // The buffers are restored after this rebuild because the next render again works in place.
    // Equal channels alone would also hold for a bare copy of the left input, so the last check
    // asks that the left channel was really filtered.
    loadSettingsAndRebuild(*module, R"({"monoInput": true})");
    io.left = left;
    io.right = right;
    module->controlBlockTick();
    module->renderReplacing(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(io.left, io.right) << "the right input is ignored";
    EXPECT_NE(io.left, left);
}

TEST_F(DrivenLowPassTest, AnyInputStaysWithinOneAndMaxDriveZeroSilencesDrive)
{
    ZntKelFilter* module = makeFilter();
    module->setParameter(ZntKelFilter::Rez, 1.0f);
    module->setParameter(ZntKelFilter::Drive, 1.0f);
    KindTests::Stereo io(32);
    for (int b = 0; b < 50; ++b)
    {
        for (int i = 0; i < 32; ++i)
            io.left[static_cast<std::size_t>(i)] = io.right[static_cast<std::size_t>(i)] = (i % 2 ? 1e6f : -1e6f);
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
        for (float y : io.left)
            ASSERT_LE(std::fabs(y), 1.0f);
    }

    auto* voice = voiceAs<Z1Z324DB<float, 4, false>>(*module);
    ASSERT_NE(voice, nullptr);
    EXPECT_FLOAT_EQ(voice->getCore().getDriveGain(), 3.0f);
    // Drive itself stays at 1, so the gain falling from 3 to 1 comes from maxDrive alone.
    loadSettingsAndRebuild(*module, R"({"maxDrive": 0})");
    voice = voiceAs<Z1Z324DB<float, 4, false>>(*module);
    EXPECT_FLOAT_EQ(voice->getCore().getDriveGain(), 1.0f) << "Drive has no effect on the audio";
    EXPECT_EQ(module->getResponseChangeCount(), 3) << "the display still follows Drive (and Rez)";
}

TEST_F(DrivenLowPassTest, TheCoreClampsItsCutoffAndTheApproximationFollowsTheExactLaw)
{
    Z1Z324DB<float, 1, false> exact;
    exact.setCutoff(0.499f);
    const float top = exact.getStageCoefficient();
    exact.setCutoff(0.8f);
    EXPECT_EQ(exact.getStageCoefficient(), top) << "above 0.499 acts as 0.499";
    exact.setCutoff(-1.0f);
    EXPECT_EQ(exact.getStageCoefficient(), 0.0f);
    // Sweeps the valid range in steps of 0.01 and compares the polynomial with the exact law at
    // the same sub-step count, because the coefficient depends on that count as well.
    for (float f = 0.0f; f < 0.499f; f += 0.01f)
    {
        Z1Z324DB<float, 1, false> e1;
        Z1Z324DB<float, 1, true> a1;
        Z1Z324DB<float, 4, false> e4;
        Z1Z324DB<float, 4, true> a4;
        e1.setCutoff(f);
        a1.setCutoff(f);
        e4.setCutoff(f);
        a4.setCutoff(f);
        EXPECT_NEAR(a1.getStageCoefficient(), e1.getStageCoefficient(), 3e-3f) << f;
        EXPECT_NEAR(a4.getStageCoefficient(), e4.getStageCoefficient(), 3e-3f) << f;
    }
    Z1Z324DB<float, 2, false> stereo;
    stereo.setCutoff(0.1f);
    stereo.setResonance(0.3f);
    float l = 0, r = 0;
    stereo.processStereo(0.5f, -0.5f, l, r);
    const float before = r;
    for (int i = 0; i < 10; ++i)
        stereo.processMono(0.2f);
    // Zero input makes a nonzero right output possible only from stored state, so ten mono samples
    // in between must not have cleared it.
    stereo.processStereo(0.0f, 0.0f, l, r);
    EXPECT_NE(r, 0.0f) << "mono processing left the right channel's state alone";
    EXPECT_NE(before, 0.0f);
}

// Covers note handling, modulation and cutoff glides together. The count of 10 × 44100 / 32 is an
// integer division, giving 13781 blocks.
TEST_F(DrivenLowPassTest, TenSecondsOfNotesAutomationAndModulationAllocateNothing)
{
    ZntKelFilter* module = makeFilter(0);
    auto modulator = make<KindTests::ValueModulator>("Mod");
    modulator->addModulationLink(module, ZntKelFilter::Rez, 0);
    module->noteOn(0, 60, 100);
    module->noteOn(0, 64, 100);
    KindTests::Stereo io(32);
    // Created once the notes, the modulation link and the buffer exist, so what they allocate is
    // not counted.
    TestSupport::AllocationCounter counter;
    for (int b = 0; b < 10 * 44100 / 32; ++b)
    {
        if (b % 500 == 0)
        {
            module->noteOn(0, 48 + (b / 500) % 24, 90);
            // Releases the note started twelve steps earlier: step 12 starts 60 and releases 48,
            // which began at step 0. Before that, steps 0 and 4 release the opening notes 60 and
            // 64. A step is 500 blocks, about 0.36 s.
            module->noteOff(0, 48 + (b / 500 + 12) % 24, 0);
        }
        modulator->setParameter(7, 0.001f * static_cast<float>(b % 1000));
        // The modulator ticks before the filter does, so its new value is available when the
        // filter prepares the block.
        modulator->controlBlockTick();
        module->setParameter(ZntKelFilter::Cutoff, 0.3f + 0.0002f * static_cast<float>(b % 2000));
        for (int i = 0; i < 32; ++i)
            io.left[static_cast<std::size_t>(i)] = io.right[static_cast<std::size_t>(i)] =
                std::sin(0.01f * (b * 32 + i));
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
