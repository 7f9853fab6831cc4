#pragma once

// The conformance suite of engine modules: what every module of every kind must
// do, whatever its sound. A module family joins with one test file that includes
// this header once, defines registerModulesUnderTest (its family's registration)
// and instantiates the suite over the classes of its family's list:
//
//     void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory) { registerFilterCreators(factory); }
//     using FilterModules = ModulesOf<FilterFamily>::Types;
//     INSTANTIATE_TYPED_TEST_SUITE_P(FilterConformance, ModuleConformance, FilterModules);
//
// A new module joins by its line in its family's list. The type is the module class
// only (a bridged effect is one instance of the bridge template), so that any module
// made by identifier can join.

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/ModuleConformanceKit.h"
#include "engine/modules/testing/TestModules.h"
#include "engine/modules/utility/ZntUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <type_traits>

namespace Znt::Testing {

/** The classes of a family's list (a std::tuple of Member), as the suite's type list. */
template <class Family>
struct ModulesOf;

template <class... Members>
struct ModulesOf<std::tuple<Members...>>
{
    using Types = ::testing::Types<typename Members::Module...>;
};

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
 * The parameters module class T shows with an empty text on purpose (a selector
 * with nothing to select shows nothing): none, unless T's family specialises this
 * before it instantiates the suite.
 */
template <class T>
struct ParametersShownEmpty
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

/**
 * Gives a module of container class T, made for a check, child modules that keep state
 * (the test echo in each of its chains), so that the check hears whether what reaches the
 * container reaches its children too. None, unless T's family specialises this before it
 * instantiates the suite.
 */
template <class T>
struct ChildrenForChecks
{
    static constexpr void (*add)(ZntPlugin& module) = nullptr;
};

/**
 * The identifier of module class T: what a module of T made outside any rack
 * answers, unless T's family specialises this to name it from its own list without
 * making one (the bridge, whose classes are instances of one template that a probe
 * would instantiate whole in the test, once per class).
 */
template <class T>
struct ModuleIdentifier
{
    static std::string of(TestInstrument& instrument)
    {
        Owned<T> probe(new T(&instrument, "Identity"));
        return probe->getPluginInfo().id;
    }
};

/** The kind of module class T, from its kind base. */
template <class T>
struct ModuleKindOf
{
    static constexpr ModuleKind kind = std::is_base_of_v<ZntEffect, T>      ? ModuleKind::Effect
                                       : std::is_base_of_v<ZntOsc, T>       ? ModuleKind::Oscillator
                                       : std::is_base_of_v<ZntModulator, T> ? ModuleKind::Modulator
                                       : std::is_base_of_v<ZntUtility, T>   ? ModuleKind::Utility
                                                                            : ModuleKind::MidiPlayer;
};

/** The facts of module class T that the conformance checks take, from T and its family's traits. */
template <class T>
ModuleClassFacts moduleClassFactsOf()
{
    ModuleClassFacts facts;
    facts.kind = ModuleKindOf<T>::kind;
    facts.identifierOf = &ModuleIdentifier<T>::of;
    facts.isOfClass = [](ZntPlugin& module) { return dynamic_cast<T*>(&module) != nullptr; };
    facts.leavesUnnamed = &UnnamedParameters<T>::contains;
    facts.showsEmpty = &ParametersShownEmpty<T>::contains;
    facts.stateCarriesChildUids = StateCarriesChildUids<T>::value;
    facts.addChildren = ChildrenForChecks<T>::add;
    return facts;
}

// Every module of T's kind in the rack of that kind, in a stand-in instrument
// whose processing rate a test can change, as the VST face changes it. The checks
// live in the kit, compiled once; a case of T only gathers T's facts and calls one.
template <class T>
class ModuleConformance : public ::testing::Test
{
protected:
    void SetUp() override { kit.setUp(moduleClassFactsOf<T>(), &registerModulesUnderTest); }
    void TearDown() override { kit.tearDown(); }

    ModuleConformanceKit kit;
};

TYPED_TEST_SUITE_P(ModuleConformance);

TYPED_TEST_P(ModuleConformance, IsMadeByItsIdentifierInItsKindsRack)
{
    this->kit.checkIsMadeByItsIdentifierInItsKindsRack();
}

TYPED_TEST_P(ModuleConformance, ParametersHaveNamesDisplaysAndDefaultsInRange)
{
    this->kit.checkParametersHaveNamesDisplaysAndDefaultsInRange();
}

TYPED_TEST_P(ModuleConformance, RenderingAllocatesNothingAtEverySupportedLevel)
{
    this->kit.checkRenderingAllocatesNothingAtEverySupportedLevel();
}

TYPED_TEST_P(ModuleConformance, SilenceStaysFiniteAndNaNInputIsForgottenOnReset)
{
    this->kit.checkSilenceStaysFiniteAndNaNInputIsForgottenOnReset();
}

TYPED_TEST_P(ModuleConformance, AfterABadSampleAResetPlaysAsAFreshModule)
{
    this->kit.checkAfterABadSampleAResetPlaysAsAFreshModule();
}

TYPED_TEST_P(ModuleConformance, ANewProcessingRateKeepsItRenderingWithoutAllocating)
{
    this->kit.checkANewProcessingRateKeepsItRenderingWithoutAllocating();
}

TYPED_TEST_P(ModuleConformance, ItsStateAndSettingsSurviveAJsonRoundTrip)
{
    this->kit.checkItsStateAndSettingsSurviveAJsonRoundTrip();
}

TYPED_TEST_P(ModuleConformance, ItsFootprintCoversWhatItsVoicesTake)
{
    this->kit.checkItsFootprintCoversWhatItsVoicesTake();
}

TYPED_TEST_P(ModuleConformance, NoNumericSettingTakesItsOutputPastFiniteOrSane)
{
    this->kit.checkNoNumericSettingTakesItsOutputPastFiniteOrSane();
}

REGISTER_TYPED_TEST_SUITE_P(ModuleConformance, IsMadeByItsIdentifierInItsKindsRack,
                            ParametersHaveNamesDisplaysAndDefaultsInRange,
                            RenderingAllocatesNothingAtEverySupportedLevel,
                            SilenceStaysFiniteAndNaNInputIsForgottenOnReset, AfterABadSampleAResetPlaysAsAFreshModule,
                            ANewProcessingRateKeepsItRenderingWithoutAllocating,
                            ItsStateAndSettingsSurviveAJsonRoundTrip, ItsFootprintCoversWhatItsVoicesTake,
                            NoNumericSettingTakesItsOutputPastFiniteOrSane);

} // namespace Znt::Testing
