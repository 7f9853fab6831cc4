/*
 * Checks the two Butterworth filter modules, "@TRF0" (12 dB) and "@TRF" (24 dB), through their
 * common Engine type. A test makes a module by identifier, sets parameters or loads settings as
 * JSON, calls controlBlockTick so that the new values are taken up, and renders in place in
 * blocks; it then compares samples, display texts or the voice's filter state. Parameters are
 * often addressed by raw index: 3 is Dry/Wet, 5 Cutoff, 6 Rez and 7 HP. Tests that need a played
 * voice add the module at level 0 and send noteOn themselves; the others keep the default level 1.
 */
#include "modules/filters/tests/FilterTestRack.h"

#include "modules/filters/ZntButterFilter.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using namespace KindTests;
using Znt::ZntButterFilter::ButterFilter12;
using Znt::ZntButterFilter::ButterFilter24;
using Znt::ZntButterFilter::Engine;

namespace {

// Narrows the fixture's generic helpers for this pair of modules. Both helpers hide the base
// versions of the same name, so a test gets an Engine back without naming the type, and gain is
// measured at the fixed amplitude 0.25, which keeps readings comparable where the soft clip makes
// gain depend on level.
class ButterworthModuleTest : public FilterTests::FilterRackFixture
{
protected:
    // A filter made by identifier in an effects stack, with its voices built.
    Engine* add(const std::string& id, int level = 1) { return FilterRackFixture::add<Engine>(id, level); }

    // Steady-state gain in dB for a sine of amplitude 0.25.
    static double gainDb(Engine& module, double hz) { return FilterRackFixture::gainDb(module, hz, 0.25); }
};

} // namespace

TEST_F(ButterworthModuleTest, BothFiltersAreMadeByIdentifierWithEightParameters)
{
    // Pairs the identifier used to make the module with the name it must report; the other
    // expectations are common to both filters.
    struct Case
    {
        const char* id;
        const char* name;
    };
    for (const Case c : {Case{"@TRF0", "Butter -12dB"}, Case{"@TRF", "Butter -24dB"}})
    {
        Engine* module = add(c.id);
        ASSERT_NE(module, nullptr) << c.id;
        EXPECT_EQ(module->getPath(), c.id);
        EXPECT_EQ(module->getPluginName(), c.name);
        EXPECT_EQ(module->getNumParameters(), 8);
        EXPECT_EQ(module->getParameterDisplay(3, module->getParameter(3)), "100 %");
        // The position in these arrays is the parameter index that hosts and saved states use, so
        // reordering parameters breaks this test even if names and defaults stay the same. Index 4
        // keeps its place although it is named "unused".
        const char* names[] = {"Bypass", "Tempo sync", "Contextual", "Dry/Wet", "unused", "Cutoff", "Rez", "HP"};
        const float defaults[] = {1, 0, 0, 1, 0, 0.5f, 0.5f, 0};
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(module->getParameterName(i), names[i]) << c.id << " " << i;
            EXPECT_FLOAT_EQ(module->getParameterDefaultValue(i), defaults[i]) << c.id << " " << i;
            EXPECT_FALSE(module->isParameterBipolar(i));
        }
        // HP is a switch on a continuous value: exactly 0.5 still reads OFF, and the switch needs
        // a value above it.
        EXPECT_EQ(module->getParameterDisplay(7, 0.5f), "OFF");
        EXPECT_EQ(module->getParameterDisplay(7, 0.51f), "ON");
        // With the default offset of 12 the cutoff maps to note 12 + 127 × value. The value 0.5
        // gives note 75.5, about 641 Hz, and 1.0 gives note 139, about 25.09 kHz.
        EXPECT_EQ(module->getParameterDisplay(5, 0.5f), "641 Hz");
        EXPECT_EQ(module->getParameterDisplay(5, 1.0f), "25.09 kHz");
        EXPECT_FALSE(module->usesBypassRamp());
    }
}

// Looks at a pool voice before any note or tick has configured it. The coefficients are those of a
// second-order Butterworth low pass at 0.12 × 44100 = 5292 Hz: with K = tan(0.12π) ≈ 0.3959, b0 =
// K² / (1 + √2·K + K²) ≈ 0.0913. They also give unity gain at DC, since 4·b0 and 1 + a1 + a2 both
// come to 0.36526.
TEST_F(ButterworthModuleTest, ANewVoiceHoldsTheLowPassAtCutoff012)
{
    auto* module = static_cast<ButterFilter12*>(add("@TRF0", 0));
    Znt::ZntPlugin::Reader manager(module);
    ASSERT_EQ(manager->getPool().getCapacity(), static_cast<std::size_t>(module->getVoicePoolSize()));
    auto* voice = static_cast<ButterFilter12::FilterVoice*>(manager->getPoolVoice(0));
    const auto& section = voice->getFilter().getSection(0);
    EXPECT_NEAR(section.getB0(), 0.091314897f, 1e-7f);
    EXPECT_NEAR(section.getB1(), 0.18262979f, 1e-7f);
    EXPECT_NEAR(section.getA1(), -0.98240584f, 1e-7f);
    EXPECT_NEAR(section.getA2(), 0.34766543f, 1e-7f);
    EXPECT_EQ(section.getSampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(voice->getFilter().getNormalisedCutoff(), 0.12f);
    EXPECT_FALSE(voice->getFilter().isHighpass());
}

// Compares with EXPECT_EQ on whole channels, so a mix that merely comes close to the input fails.
// Rez is at its maximum to make a leak of the wet signal audible, and the right channel is about
// 3000 times quieter than the left so that small additive errors show there.
TEST_F(ButterworthModuleTest, DryWet0ReturnsTheInputExactly)
{
    for (const char* id : {"@TRF0", "@TRF"})
    {
        Engine* module = add(id);
        module->setParameter(3, 0.0f);
        module->setParameter(6, 1.0f);
        Stereo io(32), original(32);
        for (int i = 0; i < 32; ++i)
        {
            io.left[static_cast<std::size_t>(i)] = std::sin(0.3f * i) * 3.0f;
            io.right[static_cast<std::size_t>(i)] = std::cos(0.7f * i) * 1e-3f;
        }
        // The copy has to be taken before rendering, because input and output are the same
        // buffers.
        original = io;
        module->controlBlockTick();
        module->renderReplacing(io.channels(), io.channels(), 0, 32);
        EXPECT_EQ(io.left, original.left) << id;
        EXPECT_EQ(io.right, original.right) << id;
    }
}

TEST_F(ButterworthModuleTest, The24DBFilterAtTheDefaultCutoffPasses100HzAndStops10KHz)
{
    Engine* module = add("@TRF");
    module->setParameter(6, 0.0f); // no resonance: a flat pass band
    // The tolerance of 0.1 dB holds only with Rez at 0. At 640.5 Hz the expected value is twice
    // the 3.01 dB of a single section, hence -6.02; at 10 kHz, nearly four octaves above the
    // cutoff, -45 dB is a loose bound for a 24 dB slope.
    EXPECT_NEAR(gainDb(*module, 100.0), 0.0, 0.1);
    EXPECT_LT(gainDb(*module, 10000.0), -45.0);
    EXPECT_NEAR(gainDb(*module, 640.5), -6.02, 0.1) << "two sections, each 3 dB down at the cutoff";
}

// Separates a voice's own modulated value from the module's value. Modulating HP to 0.8 marks the
// filter for an update, yet that update takes the type from the module, where HP is still 0, so
// the voice stays a low pass. The type changes once the module's own parameter is 1 and a tick has
// passed.
TEST_F(ButterworthModuleTest, TheFilterTypeFollowsTheModuleNotAModulatedVoice)
{
    Engine* module = add("@TRF0", 0);
    module->noteOn(0, 60, 100);
    Znt::ZntPlugin::Reader manager(module);
    auto* voice = static_cast<ButterFilter12::FilterVoice*>(manager->getActiveVoice(0));
    ASSERT_NE(voice, nullptr);
    Stereo io(32);
    voice->setModulation(7, 0.8f);
    EXPECT_TRUE(voice->getFilter().isUpdatePending());
    voice->render(io.channels(), io.channels(), 0, 32);
    EXPECT_FALSE(voice->getFilter().isHighpass());

    module->setParameter(7, 1.0f);
    module->controlBlockTick();
    voice->render(io.channels(), io.channels(), 0, 32);
    EXPECT_TRUE(voice->getFilter().isHighpass());
}

// Turning midiTuning off keeps the offset of 12, so the mapping differs by the factor alone: 641
// Hz at 0.5 becomes about 1121 Hz, shown as 1.12 kHz. The inverse toNormalizedValue has to apply
// the same factor, otherwise 0.3 would not come back from its own frequency.
TEST_F(ButterworthModuleTest, WithoutMidiTuningEveryCutoffIs175TimesHigher)
{
    Engine* module = add("@TRF0");
    const float tuned = module->cutoffToFrequency(0.3f);
    picojson::value settings = picojson::value(picojson::object{{"midiTuning", picojson::value(false)}});
    module->getSettings()->setState(settings);
    EXPECT_FLOAT_EQ(module->cutoffToFrequency(0.3f), tuned * 1.75f);
    EXPECT_NEAR(module->toNormalizedValue(5, tuned * 1.75f), 0.3f, 1e-4f);
    EXPECT_EQ(module->getParameterDisplay(5, 0.5f), "1.12 kHz");
}

// Loads two states in a row into one module. The second names just monoInput, so the three values
// changed by the first must return to their defaults instead of lingering.
TEST_F(ButterworthModuleTest, SettingsReadRestoreEveryDefaultFirst)
{
    Engine* module = add("@TRF");
    picojson::value changed = picojson::value(picojson::object{{"midiTuning", picojson::value(false)},
                                                               {"cutoffOffset", picojson::value(std::int64_t{24})},
                                                               {"approximateCutoff", picojson::value(true)}});
    module->getSettings()->setState(changed);
    // This reference is read again after the second setState, so the test relies on the settings
    // object being updated in place and not replaced.
    const auto& settings = static_cast<const Engine::ButterFilterSettings&>(*module->getSettings());
    EXPECT_FALSE(settings.midiTuning);
    EXPECT_EQ(settings.cutoffOffset, 24.0f);
    EXPECT_TRUE(module->isApproximateCutoff());

    picojson::value onlyMono = picojson::value(picojson::object{{"monoInput", picojson::value(true)}});
    module->getSettings()->setState(onlyMono);
    EXPECT_TRUE(settings.midiTuning);
    EXPECT_EQ(settings.cutoffOffset, 12.0f);
    EXPECT_FALSE(settings.approximateCutoff);
    EXPECT_TRUE(module->isMonoInput());

    picojson::value saved;
    module->getSettings()->getState(saved);
    // The text is compared as a whole; the keys come out in alphabetical order because a picojson
    // object is a sorted map.
    EXPECT_EQ(saved.serialize(), R"({"approximateCutoff":false,"cutoffOffset":12,"midiTuning":true,"monoInput":true})");
}

// A JSON number is a double, and 1e308 lies far beyond the largest float, about 3.4e38. Such a
// value must not be converted: the setting falls back to its default of 12, for either sign.
TEST_F(ButterworthModuleTest, ASettingBeyondAFloatReadsItsDefault)
{
    Engine* module = add("@TRF");
    const auto& settings = static_cast<const Engine::ButterFilterSettings&>(*module->getSettings());
    for (const double offset : {1e308, -1e308})
    {
        picojson::value state = picojson::value(picojson::object{{"cutoffOffset", picojson::value(offset)}});
        module->getSettings()->setState(state);
        EXPECT_EQ(settings.cutoffOffset, 12.0f) << offset;
    }
}

TEST_F(ButterworthModuleTest, WithMonoInputTheRightInputIsIgnored)
{
    Engine* module = add("@TRF0");
    picojson::value mono = picojson::value(picojson::object{{"monoInput", picojson::value(true)}});
    module->getSettings()->setState(mono);
    Stereo io(32);
    for (int i = 0; i < 32; ++i)
    {
        io.left[static_cast<std::size_t>(i)] = std::sin(0.2f * i);
        // A constant 5 is far outside the left signal's range of ±1, so any trace of it in the
        // output would push the last sample past the bound checked below.
        io.right[static_cast<std::size_t>(i)] = 5.0f;
    }
    module->controlBlockTick();
    module->renderReplacing(io.channels(), io.channels(), 0, 32);
    EXPECT_EQ(io.left, io.right);
    EXPECT_LT(std::fabs(io.right[31]), 1.0f);
}

TEST_F(ButterworthModuleTest, TheResponseFollowsTheModuleValuesAndCountsItsChanges)
{
    Engine* module = add("@TRF");
    EXPECT_EQ(module->getResponseChangeCount(), 1);
    module->setParameter(5, 0.4f);
    module->setParameter(6, 0.7f);
    module->setParameter(7, 0.0f);
    module->setParameter(3, 0.5f);
    // The count starts at 1 and rises by one for Cutoff, Rez and HP, giving 4. HP is set to 0,
    // which is already its default, and is still counted.
    EXPECT_EQ(module->getResponseChangeCount(), 4) << "Cutoff, Rez and HP shape the response; Dry/Wet does not";

    std::vector<float> response(256);
    module->computeImpulseResponse(response);
    using Filter = Tamber::Dsp::ButterFilter<float, float, 2>;
    const auto c = Filter::computeCoefficients(module->cutoffToFrequency(0.4f) / 44100.0f, 0.7f, false, false);
    // The input gain of Rez 0.7, times the small-signal slope of the voices' soft clip.
    const float g = (1.0f - 0.2f * std::pow(0.7f, 4.0f)) * (1.0f + 0.5f * 0.7f);
    // The first output sample of an impulse meets empty filter states, so a section contributes
    // just its b0, and two sections in series give b0². The gain g is (1 - 0.2 × 0.2401) × 1.35 ≈
    // 1.285. The one-sample request below must give the same value, so the first sample may not
    // depend on the length asked for.
    EXPECT_FLOAT_EQ(response[0], g * c.b0 * c.b0);
    std::vector<float> single(1);
    module->computeImpulseResponse(single);
    EXPECT_FLOAT_EQ(single[0], response[0]);
    EXPECT_EQ(module->getNumResponses(), 1);
}

// A preset whose modules step nothing per host block renders the same at every block size:
// a Rez change glides the same however the host cuts its blocks, and ends on the new value.
TEST_F(ButterworthModuleTest, ARezGlideSoundsTheSameInBlocksOfAnySizeAndEndsOnTheNewRez)
{
    const int length = 4096;
    // Renders the signal through a newly made module, so a run inherits no filter or glide state
    // from the one before it. The Rez change from 0.5 to 0.95 is made before the first tick, which
    // puts the whole glide inside the rendered 4096 samples, about 93 ms.
    const auto render = [&](const char* id, int block, float& smoothed) {
        Engine* module = add(id);
        module->setParameter(Engine::Rez, 0.95f);
        Stereo io(length);
        for (int i = 0; i < length; ++i)
        {
            io.left[static_cast<std::size_t>(i)] = 0.7f * std::sin(0.05f * static_cast<float>(i));
            io.right[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.013f * static_cast<float>(i) + 1.0f);
        }
        for (int start = 0; start < length; start += block)
        {
            module->controlBlockTick();
            // The last block may be shorter: with blocks of 7 there are 585 full ones, and a
            // single sample remains.
            module->renderReplacing(io.channels(), io.channels(), start, std::min(block, length - start));
        }
        Znt::ZntPlugin::Reader manager(module);
        const auto* voice = manager->getActiveVoice(0);
        // A value no Rez can take, so the checks fail if the voice is neither of the two filter
        // types.
        smoothed = -1.0f;
        if (const auto* one = dynamic_cast<const ButterFilter12::FilterVoice*>(voice))
            smoothed = one->getFilter().getSmoothedResonance();
        else if (const auto* two = dynamic_cast<const ButterFilter24::FilterVoice*>(voice))
            smoothed = two->getFilter().getSmoothedResonance();
        return io;
    };
    for (const char* id : {"@TRF0", "@TRF"})
    {
        float smoothed = 0.0f;
        const Stereo reference = render(id, 512, smoothed);
        EXPECT_EQ(smoothed, 0.95f) << id << ": the glide ends on the new Rez";
        // Blocks of 1 cause 4096 ticks where the reference has 8, so a glide stepped per tick
        // instead of per sample would differ at once. Samples are compared exactly.
        for (const int block : {1, 7, 64})
        {
            SCOPED_TRACE(std::string(id) + ", blocks of " + std::to_string(block));
            const Stereo io = render(id, block, smoothed);
            EXPECT_EQ(smoothed, 0.95f) << "the glide ends on the new Rez";
            EXPECT_EQ(io.left, reference.left);
            EXPECT_EQ(io.right, reference.right);
        }
    }
}

TEST_F(ButterworthModuleTest, RenderingAllocatesNothing)
{
    Engine* one = add("@TRF0");
    Engine* two = add("@TRF", 0);
    two->noteOn(0, 64, 90);
    Stereo io(32, 0.1f);
    one->controlBlockTick();
    two->controlBlockTick();
    // The counter starts after the modules, the note, the buffer and a first tick, so setup
    // allocations are left out. Parameters change in every counted block, which brings coefficient
    // updates and Rez glides into the measurement.
    TestSupport::AllocationCounter counter;
    for (int block = 0; block < 20; ++block)
    {
        one->setParameter(5, 0.01f * block);
        two->setParameter(6, 0.05f * block);
        one->controlBlockTick();
        two->controlBlockTick();
        one->renderReplacing(io.channels(), io.channels(), 0, 32);
        two->renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}

// A state saved without settings predates them and tuned the cutoff 1.75 times from
// note 0; a state with settings but without a key takes that key's default.
TEST_F(ButterworthModuleTest, AStateWithoutSettingsResetsToTheOldMappingAndAMissingKeyToItsDefault)
{
    struct Case
    {
        const char* why;
        const char* state;
        bool midiTuning;
        float cutoffOffset;
        const char* lowest;
        const char* highest;
    };
    // The frequencies follow from note = offset + 127 × value. Reset values: note 0 is 8.18 Hz,
    // times 1.75 gives 14 Hz, and note 127 gives 12543.9 × 1.75 ≈ 21.95 kHz. Defaults: note 12 is
    // 16 Hz and note 139 is 25.09 kHz, with no factor.
    const Case cases[] = {
        {"no \"pluginSettings\": the reset values", R"({"parameters":[]})", false, 0.0f, "14 Hz", "21.95 kHz"},
        {"\"pluginSettings\" without \"midiTuning\": the defaults", R"({"pluginSettings":{"monoInput":true}})", true,
         12.0f, "16 Hz", "25.09 kHz"},
        {"empty \"pluginSettings\": the defaults", R"({"pluginSettings":{}})", true, 12.0f, "16 Hz", "25.09 kHz"},
    };
    for (const char* id : {"@TRF0", "@TRF"})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(id) + ": " + c.why);
            Engine* module = add(id);
            ASSERT_TRUE(module->setStateFromString(c.state));
            const auto& settings = static_cast<const Engine::ButterFilterSettings&>(*module->getSettings());
            EXPECT_EQ(settings.midiTuning, c.midiTuning);
            EXPECT_EQ(settings.cutoffOffset, c.cutoffOffset);
            EXPECT_FALSE(settings.approximateCutoff);
            EXPECT_EQ(module->getParameterDisplay(Engine::Cutoff, 0.0f), c.lowest);
            EXPECT_EQ(module->getParameterDisplay(Engine::Cutoff, 1.0f), c.highest);
            const auto range = module->getParameterRange(Engine::Cutoff);
            // Range, display and inverse have to follow the mapping that was loaded, so they are
            // checked against cutoffToFrequency and not against fixed numbers.
            EXPECT_FLOAT_EQ(range.first, module->cutoffToFrequency(0.0f));
            EXPECT_FLOAT_EQ(range.second, module->cutoffToFrequency(1.0f));
            EXPECT_NEAR(module->toNormalizedValue(Engine::Cutoff, module->cutoffToFrequency(0.37f)), 0.37f, 1e-4f);
        }
    }
    Engine* fresh = add("@TRF");
    const auto& settings = static_cast<const Engine::ButterFilterSettings&>(*fresh->getSettings());
    EXPECT_TRUE(settings.midiTuning) << "a new module starts from the defaults, not the reset values";
    EXPECT_EQ(settings.cutoffOffset, 12.0f);
    EXPECT_NEAR(fresh->getParameterRange(Engine::Cutoff).first, 16.35f, 0.01f);
    EXPECT_NEAR(fresh->getParameterRange(Engine::Cutoff).second, 25087.7f, 1.0f);
}
