/*
 * Checks what a started instrument and the effects attached to it see of each other: buses,
 * registry, shared services and change events. SetUp builds a new instrument for each test on the
 * fixture's own hub and project. The tests own the effects that makeEffect hands them, so
 * resetting one shows what the instrument and project drop with it. No audio is rendered; the
 * processing gate is entered and left by hand.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/registry/ModuleFactories.h"
#include "framework/singletons/Executionner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace InstrumentTests;
using Znt::Testing::Owned;

namespace {

// The instrument as the modules see it, with the test kit's modules.
class InstrumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Znt::Testing::startWithFreshRegistry();
        instrument = std::make_unique<BareInstrument>(&hub, &project);
        instrument->start();
    }

    void TearDown() override
    {
        // The instrument goes while its hub and project still exist. Running the queue afterwards
        // also covers anything its destruction put there, so nothing waits for the next test.
        instrument.reset();
        Tamber::IExecutionner::executeAll(nullptr);
    }

    Owned<Znt::ZntEffect> makeEffect(const char* id, const std::string& name)
    {
        Owned<Znt::ZntEffect> module(
            Tamber::GlobalPluginFactory<Znt::ZntEffect>::getInstance()->createPlugin(id, instrument.get(), name));
        // This call, not the creation, lists a bus: one makeEffect gives a count of 1, and a
        // second setInstrument raises it to 2.
        module->setInstrument(instrument.get());
        return module;
    }

    Znt::PluginEvents hub;
    Znt::Testing::TestProject project;
    std::unique_ptr<BareInstrument> instrument;
};

} // namespace

TEST_F(InstrumentTest, EffectsBusesJoinTheInstrumentsBusList)
{
    auto bus = makeEffect(Znt::Testing::busId, "Bus1");
    auto gain = makeEffect(Znt::Testing::gainId, "Gain1");
    EXPECT_EQ(instrument->getNumBuses(), 1u);
    bus->setInstrument(instrument.get());
    EXPECT_EQ(instrument->getNumBuses(), 2u) << "registering a bus twice lists it twice";
    bus.reset();
    EXPECT_EQ(instrument->getNumBuses(), 0u) << "unregistering removes every occurrence";
}

TEST_F(InstrumentTest, AModuleThatGoesIsForgottenByTheProject)
{
    auto gain = makeEffect(Znt::Testing::gainId, "Gain1");
    // Kept only as an address to look up; the module is gone after the reset, so it must not be
    // dereferenced.
    Znt::ZntPlugin* raw = gain.get();
    gain.reset();
    const auto& forgotten = project.forgotten;
    EXPECT_NE(std::find(forgotten.begin(), forgotten.end(), raw), forgotten.end());
    EXPECT_FALSE(instrument->getRegistry()->contains("Gain1"));
}

TEST_F(InstrumentTest, SuspendingProcessingNests)
{
    // Two suspensions need two resumes before entering succeeds again. A refused entry is still
    // paired with a leave.
    instrument->suspendProcessing();
    instrument->suspendProcessing();
    EXPECT_FALSE(instrument->enterProcessingBlock());
    instrument->leaveProcessingBlock();
    instrument->resumeProcessing();
    EXPECT_TRUE(instrument->isProcessingSuspended());
    instrument->resumeProcessing();
    EXPECT_TRUE(instrument->enterProcessingBlock());
    instrument->leaveProcessingBlock();
}

TEST_F(InstrumentTest, ModulesReachTheInstrumentsOwnServicesThroughTheirContext)
{
    auto gain = makeEffect(Znt::Testing::gainId, "Gain1");
    Znt::InstrumentContext* context = gain->getInstrument();
    EXPECT_EQ(context, static_cast<Znt::InstrumentContext*>(instrument.get()));
    EXPECT_EQ(gain->getModuleEvents(), static_cast<Znt::ModuleEvents*>(&hub));
    EXPECT_EQ(gain->getEvents(), static_cast<Tamber::LocalEvents*>(&hub)) << "one hub for the framework and the engine";
    EXPECT_EQ(gain->getRegistry(), instrument->getRegistry());
    EXPECT_EQ(gain->getProject(), &project);
    EXPECT_EQ(gain->getRenderBuffers(), &instrument->getRenderBuffers());
    EXPECT_EQ(instrument->getRenderBuffers().getBlockSize(), 32u) << "sized to the project's control block at start";
}

TEST_F(InstrumentTest, AModulesChangeOfLevelTellsTheInstrumentsListeners)
{
    auto gain = makeEffect(Znt::Testing::gainId, "Gain1");
    // Set before subscribing, so the count covers only the later change from 1 to 0.
    gain->setProcessingLevel(1);
    int updates = 0;
    auto subscription = hub.instrumentUpdated.subscribe([&](Znt::ZntInstrument* updated) {
        EXPECT_EQ(updated, instrument.get());
        ++updates;
    });
    // The qualified name runs ZntPlugin's own version, bypassing any override.
    gain->Znt::ZntPlugin::changeProcessingLevel(0);
    EXPECT_EQ(updates, 1) << "on the UI thread without queues the event fires at once";
}
