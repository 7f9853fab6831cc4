#pragma once

// The conformance suite of engine modules: what every module of every kind must
// do, whatever its sound. A module family joins with one test file that includes
// this header once, defines registerModulesUnderTest (its family's registration)
// and instantiates the suite over its module classes:
//
//     void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory) { registerFilterCreators(factory); }
//     using FilterModules = ::testing::Types<ZntButterFilter::ButterFilter12, ZntButterFilter::ButterFilter24>;
//     INSTANTIATE_TYPED_TEST_SUITE_P(Filters, ModuleConformance, FilterModules);
//
// A new module joins by adding its class to its family's list. The type is the
// module class only (a bridged effect is one instance of the bridge template), so
// that any module made by identifier can join.

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"
#include "framework/json/JsonValueSerializer.h"
#include "framework/json/Serializable.h"
#include "framework/plugin/VstHostTime.h"
#include "framework/plugin/VstPluginTiming.h"
#include "framework/singletons/Executionner.h"
#include "platform/UiThread.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Znt::Testing {

/** Attaches the creators of the modules a conformance test binary checks; the binary defines it once. */
void registerModulesUnderTest(PluginFactory& factory);

/**
 * The parameters module class T leaves unnamed on purpose (a few modules show a
 * selector or an amount without a name, and states and scripts know them by
 * index): none, unless T's family specialises this before it instantiates the suite.
 */
template <class T>
struct UnnamedParameters
{
    static bool contains(int index) { return index < 0; }
};

/**
 * Whether the state of module class T holds modules of its own (the band chains of a
 * crossover) whose uids a program state read by another module renames on purpose,
 * so that the copy's children never take the uids of the original's: the state then
 * reads back as written up to those uids. No, unless T's family specialises this
 * before it instantiates the suite.
 */
template <class T>
struct StateCarriesChildUids
{
    static constexpr bool value = false;
};

/** The kind base of module class T, and the rack of that kind. */
template <class T>
struct ModuleKindOf
{
    using Base = std::conditional_t<
        std::is_base_of_v<ZntEffect, T>, ZntEffect,
        std::conditional_t<std::is_base_of_v<ZntOsc, T>, ZntOsc,
                           std::conditional_t<std::is_base_of_v<ZntModulator, T>, ZntModulator,
                                              std::conditional_t<std::is_base_of_v<ZntUtility, T>, ZntUtility, ZntMidiPlayer>>>>;
    using Rack = std::conditional_t<
        std::is_same_v<Base, ZntEffect>, EffectsStack,
        std::conditional_t<std::is_same_v<Base, ZntOsc>, OscsStack,
                           std::conditional_t<std::is_same_v<Base, ZntModulator>, ModulatorsStack,
                                              std::conditional_t<std::is_same_v<Base, ZntUtility>, ZntUtilitiesStack,
                                                                 ZntMidiPlayersStack>>>>;
    static constexpr ModuleKind kind = std::is_same_v<Base, ZntEffect>      ? ModuleKind::Effect
                                       : std::is_same_v<Base, ZntOsc>       ? ModuleKind::Oscillator
                                       : std::is_same_v<Base, ZntModulator> ? ModuleKind::Modulator
                                       : std::is_same_v<Base, ZntUtility>   ? ModuleKind::Utility
                                                                            : ModuleKind::MidiPlayer;
};

// Every module of T's kind in the rack of that kind, in a stand-in instrument
// whose processing rate a test can change, as the VST face changes it.
template <class T>
class ModuleConformance : public ::testing::Test
{
protected:
    using Kind = ModuleKindOf<T>;
    using Base = typename Kind::Base;

    static constexpr int blockSize = 32;

    void SetUp() override
    {
        Platform::UiThread::setCurrent();
        Tamber::IExecutionner::executeAll(nullptr);
        registerModulesUnderTest(*PluginFactory::getInstance());
        // The hub names a VST face that only the timing reader below looks at.
        hub.vstPlugin = reinterpret_cast<Tamber::VstPlugin*>(&timing);
        Tamber::setVstPluginTimingReader(&readTiming);
        // The stand-in face has no host: no module may read host time through it.
        Tamber::setVstHostTimeReader(nullptr);
        instrument = std::make_unique<TestInstrument>(&hub, &project);
        instrument->start();
        rack = std::make_unique<typename Kind::Rack>(instrument.get(), nullptr);
        id = identifier();
    }

    void TearDown() override
    {
        if (rack != nullptr)
            rack->forEach([](Base* module) { module->destroy(); });
        rack.reset();
        instrument.reset();
        Tamber::setVstPluginTimingReader(nullptr);
        timing = {};
        Tamber::IExecutionner::executeAll(nullptr);
    }

    /** T's identifier, as a module made outside any rack answers it. */
    std::string identifier()
    {
        Owned<T> probe(new T(instrument.get(), "Identity"));
        return probe->getPluginInfo().id;
    }

    /** A module of T made by identifier in the kind's rack (started, at its default level); null when none. */
    T* add(const std::string& name)
    {
        Base* module = rack->addPlugin(id, name);
        return dynamic_cast<T*>(module);
    }

    /** The processing levels the module supports (0: per voice, 1: global). */
    static std::vector<std::uint8_t> levels(T& module)
    {
        std::vector<std::uint8_t> supported;
        for (std::uint8_t level : {std::uint8_t{0}, std::uint8_t{1}})
            if (module.isProcessingLevelSupported(level))
                supported.push_back(level);
        return supported;
    }

    /** Builds the voices at a level; per voice, a note plays. */
    static void play(T& module, std::uint8_t level)
    {
        module.setProcessingLevel(level);
        module.rebuildVoices(false, true);
        if (level == 0)
            module.noteOn(0, 60, 100);
    }

    /** Runs check (module) on a new module playing at each level it supports. */
    template <class Check>
    void atEverySupportedLevel(Check&& check)
    {
        T* module = add("M1");
        ASSERT_NE(module, nullptr);
        for (std::uint8_t level : levels(*module))
        {
            SCOPED_TRACE(static_cast<int>(level));
            play(*module, level);
            check(*module);
        }
    }

    /** Renders blocks of a stereo signal (fill gives sample i of each block) in place; answers the allocations. */
    template <class Fill>
    std::size_t render(T& module, int blocks, Fill&& fill)
    {
        TestSupport::AllocationCounter counter;
        for (int block = 0; block < blocks; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
                left[i] = right[i] = fill(block * blockSize + i);
            module.controlBlockTick();
            module.renderReplacing(channels, channels, 0, blockSize);
        }
        return counter.allocations();
    }

    /** True when the last block rendered holds finite samples only. */
    bool outputIsFinite() const
    {
        for (int i = 0; i < blockSize; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }

    /** Makes the instance process at rate, as the VST face does when the host changes it. */
    void setProcessingRate(float rate)
    {
        timing.sampleRate = rate;
        timing.inverseSampleRate = 1.0f / rate;
    }

    static float sine(int i) { return 0.5f * std::sin(0.0627f * static_cast<float>(i)); }

    ModuleEvents hub;
    TestProject project;
    std::unique_ptr<TestInstrument> instrument;
    std::unique_ptr<typename Kind::Rack> rack;
    std::string id;
    float left[blockSize] = {};
    float right[blockSize] = {};
    float* channels[2] = {left, right};

private:
    static Tamber::VstPluginTiming readTiming(const Tamber::VstPlugin& face)
    {
        return *reinterpret_cast<const Tamber::VstPluginTiming*>(&face);
    }

    Tamber::VstPluginTiming timing;
};

TYPED_TEST_SUITE_P(ModuleConformance);

TYPED_TEST_P(ModuleConformance, IsMadeByItsIdentifierInItsKindsRack)
{
    const ModuleTableRow* row = findModuleRow(this->id);
    ASSERT_NE(row, nullptr) << this->id << " has no row in the module table";
    EXPECT_FALSE(row->pending) << "a built module's row is not pending";
    EXPECT_EQ(row->kind, TestFixture::Kind::kind);
    TypeParam* module = this->add("M1");
    ASSERT_NE(module, nullptr) << "its family attaches a creator that makes this class";
    EXPECT_EQ(&module->getPluginInfo(), &row->info) << "it answers the table's own descriptor";
    EXPECT_EQ(module->getPath(), this->id);
    EXPECT_EQ(module->getInstanceName(), row->info.name);
    EXPECT_TRUE(module->isStarted());
    EXPECT_TRUE(module->isProcessingLevelSupported(module->getProcessingLevel()));
}

TYPED_TEST_P(ModuleConformance, ParametersHaveNamesDisplaysAndDefaultsInRange)
{
    TypeParam* module = this->add("M1");
    ASSERT_NE(module, nullptr);
    const int count = module->getNumParameters();
    EXPECT_GE(count, static_cast<int>(ZntPlugin::NumCommonParameters));
    if constexpr (std::is_base_of_v<ZntEffect, TypeParam>)
    {
        EXPECT_GE(count, static_cast<int>(ZntEffect::NumEffectParameters));
    }
    for (int i = 0; i < count; ++i)
    {
        SCOPED_TRACE(i);
        const float fallback = module->getParameterDefaultValue(i);
        EXPECT_EQ(module->getParameterName(i).empty(), UnnamedParameters<TypeParam>::contains(i))
            << "every parameter is named, except those its family lists as unnamed";
        EXPECT_TRUE(fallback >= 0.0f && fallback <= 1.0f) << fallback;
        EXPECT_EQ(module->getParameter(i), fallback) << "a new module holds its defaults";
        EXPECT_FALSE(module->getParameterDisplay(i, fallback).empty());
    }
}

TYPED_TEST_P(ModuleConformance, RenderingAllocatesNothingAtEverySupportedLevel)
{
    this->atEverySupportedLevel([this](TypeParam& module) {
        EXPECT_EQ(this->render(module, 64, &TestFixture::sine), 0u);
        EXPECT_TRUE(this->outputIsFinite());
        // Every parameter moving while it renders, as automation and modulation move them.
        const auto moving = [&module](int i) {
            const int block = i / TestFixture::blockSize;
            if (i % TestFixture::blockSize == 0 && block % 2 == 0 && block / 2 != ZntPlugin::Bypass)
                module.setParameter(block / 2, 0.25f * static_cast<float>(block % 5));
            return TestFixture::sine(i);
        };
        EXPECT_EQ(this->render(module, 2 * module.getNumParameters(), moving), 0u);
        EXPECT_TRUE(this->outputIsFinite());
    });
}

TYPED_TEST_P(ModuleConformance, SilenceStaysFiniteAndNaNInputIsForgottenOnReset)
{
    this->atEverySupportedLevel([this](TypeParam& module) {
        this->render(module, 16, [](int) { return 0.0f; });
        EXPECT_TRUE(this->outputIsFinite()) << "silence in";
        this->render(module, 4, [](int) { return std::numeric_limits<float>::quiet_NaN(); });
        module.resetAllVoices();
        this->render(module, 16, [](int) { return 0.0f; });
        EXPECT_TRUE(this->outputIsFinite()) << "a reset clears what NaN input left in the voices";
    });
}

TYPED_TEST_P(ModuleConformance, ANewProcessingRateKeepsItRenderingWithoutAllocating)
{
    TypeParam* module = this->add("M1");
    ASSERT_NE(module, nullptr);
    this->play(*module, module->getProcessingLevel());
    for (float rate : {96000.0f, 22050.0f, 192000.0f, 44100.0f})
    {
        SCOPED_TRACE(rate);
        this->setProcessingRate(rate);
        module->setSampleRate(rate);  // UI thread, the audio thread held off
        EXPECT_EQ(module->getSampleRate(), rate);
        EXPECT_EQ(this->render(*module, 32, &TestFixture::sine), 0u);
        EXPECT_TRUE(this->outputIsFinite());
    }
}

TYPED_TEST_P(ModuleConformance, ItsStateAndSettingsSurviveAJsonRoundTrip)
{
    TypeParam* first = this->add("First");
    TypeParam* second = this->add("Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int i = ZntPlugin::NumCommonParameters; i < first->getNumParameters(); ++i)
        first->setParameter(i, 0.2f + 0.15f * static_cast<float>(i % 5));

    picojson::value state{picojson::object{}};
    first->writeState(state, true);
    const std::string text = Tamber::JsonValueSerializer::toString(state);
    ASSERT_TRUE(second->setStateFromString(text)) << text;
    for (int i = 0; i < first->getNumParameters(); ++i)
        EXPECT_EQ(second->getParameter(i), first->getParameter(i)) << i;

    picojson::value again{picojson::object{}};
    second->writeState(again, true);
    if constexpr (StateCarriesChildUids<TypeParam>::value)
    {
        const auto withoutUids = [](picojson::value value) {
            Tamber::Serializable::updateValueForKeys(value, {"uid"}, [](std::string& uid) { uid.clear(); });
            return Tamber::JsonValueSerializer::toString(value);
        };
        EXPECT_NE(Tamber::JsonValueSerializer::toString(again), text) << "the copy's children have uids of their own";
        EXPECT_EQ(withoutUids(again), withoutUids(state)) << "the state reads back as written, up to the children's uids";
    }
    else
    {
        EXPECT_EQ(Tamber::JsonValueSerializer::toString(again), text) << "the state reads back as it was written";
    }
    if (first->getSettings() != nullptr)
    {
        EXPECT_EQ(second->getSettings()->getStateString(false), first->getSettings()->getStateString(false));
    }
}

REGISTER_TYPED_TEST_SUITE_P(ModuleConformance, IsMadeByItsIdentifierInItsKindsRack,
                            ParametersHaveNamesDisplaysAndDefaultsInRange, RenderingAllocatesNothingAtEverySupportedLevel,
                            SilenceStaysFiniteAndNaNInputIsForgottenOnReset,
                            ANewProcessingRateKeepsItRenderingWithoutAllocating,
                            ItsStateAndSettingsSurviveAJsonRoundTrip);

} // namespace Znt::Testing
