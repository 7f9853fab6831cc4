#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/context/ModuleEvents.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/testing/TestModules.h"
#include "framework/plugin/VstPluginTiming.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Znt::Testing {

/**
 * What the conformance checks must know of one module class, as values: the checks
 * are compiled once for every class, and only these facts are made per class
 * (ModuleConformance.h gathers them from the class and its family's traits).
 */
struct ModuleClassFacts
{
    ModuleKind kind = ModuleKind::Effect;
    /** The class's identifier, as a module of it made outside any rack answers it. */
    std::string (*identifierOf)(TestInstrument& instrument) = nullptr;
    /** Whether a module made by identifier is of the class. */
    bool (*isOfClass)(ZntPlugin& module) = nullptr;
    /** The parameters the class leaves unnamed on purpose. */
    bool (*leavesUnnamed)(int index) = nullptr;
    /** The parameters the class shows with an empty text on purpose. */
    bool (*showsEmpty)(int index) = nullptr;
    /** Whether a state read by another module gives its child modules new uids. */
    bool stateCarriesChildUids = false;
    /** Gives a container made for a check children that keep state; null for a class that holds none. */
    void (*addChildren)(ZntPlugin& module) = nullptr;
};

// The stage and the checks of the module conformance suite: every module of one
// class in the rack of its kind, in a stand-in instrument whose processing rate a
// check can change, as the VST face changes it. One check per case of the suite;
// each reports through GoogleTest into the running test.
//
// Threads: the test's, which becomes the UI thread.
class ModuleConformanceKit
{
public:
    static constexpr int blockSize = 32;

    ModuleConformanceKit();
    ~ModuleConformanceKit();

    ModuleConformanceKit(const ModuleConformanceKit&) = delete;
    ModuleConformanceKit& operator=(const ModuleConformanceKit&) = delete;

    /** Attaches the family's creators (registerModules) and builds the stage for the class. */
    void setUp(const ModuleClassFacts& facts, void (*registerModules)(PluginFactory& factory));
    /** Destroys the modules made and the stage, and restores the process-wide readers. */
    void tearDown();

    void checkIsMadeByItsIdentifierInItsKindsRack();
    void checkParametersHaveNamesDisplaysAndDefaultsInRange();
    void checkRenderingAllocatesNothingAtEverySupportedLevel();
    void checkSilenceStaysFiniteAndNaNInputIsForgottenOnReset();
    void checkAfterABadSampleAResetPlaysAsAFreshModule();
    void checkANewProcessingRateKeepsItRenderingWithoutAllocating();
    void checkItsStateAndSettingsSurviveAJsonRoundTrip();
    void checkItsFootprintCoversWhatItsVoicesTake();
    void checkNoNumericSettingTakesItsOutputPastFiniteOrSane();

private:
    class Rack;
    template <class Stack>
    class RackOf;

    /** The rack of the kind, on the instrument. */
    static std::unique_ptr<Rack> makeRack(ModuleKind kind, TestInstrument* instrument);

    /** A module of the class made by identifier in the kind's rack (started, at its default level); null when none. */
    ZntPlugin* add(const std::string& name);

    /** Runs check(module) on a new module playing at each level it supports. */
    template <class Check>
    void atEverySupportedLevel(Check&& check);

    /** Renders blocks of a stereo signal (fill gives sample i of each block) in place; answers the allocations. */
    template <class Fill>
    std::size_t render(ZntPlugin& module, int blocks, Fill&& fill);

    /**
     * A module of the class made by identifier for the reset check: its children when the class
     * holds some, the test echo as its feedback effect when asked, playing at level.
     */
    ZntPlugin* addPlaying(const std::string& name, std::uint8_t level, bool withFeedbackEcho);

    /**
     * Renders one block of noise from frame first (the left channel's frame badFrame, when
     * inside, replaced by bad) and answers what the module played: both channels, then a
     * modulator's outputs.
     */
    std::vector<float> playNoiseBlock(ZntPlugin& module, int first, int badFrame = -1, float bad = 0.0f);

    /** True when the last block rendered holds finite samples only. */
    bool outputIsFinite() const;

    /** The largest magnitude of the last block rendered and of a modulator's outputs; infinite for a NaN. */
    float loudestOutput(ZntPlugin& module) const;

    /** Makes the instance process at rate, as the VST face does when the host changes it. */
    void setProcessingRate(float rate);

    ModuleClassFacts facts;
    ModuleEvents hub;
    TestProject project;
    std::unique_ptr<TestInstrument> instrument;
    std::unique_ptr<Rack> rack;
    std::string id;
    float left[blockSize] = {};
    float right[blockSize] = {};
    float* channels[2] = {left, right};
    Tamber::VstPluginTiming timing;
};

} // namespace Znt::Testing
