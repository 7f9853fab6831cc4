#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "framework/singletons/Executionner.h"
#include "engine/modules/utility/ZntUtility.h"
#include "modules/all/ModuleFamilies.h"

#include <gtest/gtest.h>

using namespace Znt;

namespace {

// A module of the row's identifier from its kind's factory, outside any instrument.
ZntPlugin* makeModule(const ModuleTableRow& row)
{
    const std::string& id = row.info.id;
    switch (row.kind)
    {
        case ModuleKind::Oscillator: return Tamber::GlobalPluginFactory<ZntOsc>::getInstance()->createPlugin(id, nullptr, "M");
        case ModuleKind::Effect: return Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(id, nullptr, "M");
        case ModuleKind::Modulator:
            return Tamber::GlobalPluginFactory<ZntModulator>::getInstance()->createPlugin(id, nullptr, "M");
        case ModuleKind::Utility: return Tamber::GlobalPluginFactory<ZntUtility>::getInstance()->createPlugin(id, nullptr, "M");
        case ModuleKind::MidiPlayer:
            return Tamber::GlobalPluginFactory<ZntMidiPlayer>::getInstance()->createPlugin(id, nullptr, "M");
    }
    return nullptr;
}

class ModuleFamiliesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tamber::IExecutionner::executeAll(nullptr);
        // What the engine does once it made the registry: every family attaches its creators.
        registerModuleFamilies(*PluginFactory::getInstance());
    }
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }
};

} // namespace

TEST_F(ModuleFamiliesTest, EveryBuiltRowHasACreatorAndNoPendingRowHasOne)
{
    const PluginFactory& factory = *PluginFactory::getInstance();
    int built = 0;
    for (const ModuleTableRow& row : moduleTable())
    {
        // A built row without a creator: its family forgot to attach it. A pending row
        // with one: the row was not marked as built when its module arrived.
        EXPECT_EQ(factory.hasCreator(row), !row.pending) << row.info.id;
        built += row.pending ? 0 : 1;
    }
    EXPECT_GE(built, 16) << "the chain, the bus, the two Butterworth filters, the six engine effects and the bridged effects";
}

TEST_F(ModuleFamiliesTest, EveryBuiltModuleAnswersItsOwnRowsDescriptor)
{
    for (const ModuleTableRow& row : moduleTable())
    {
        if (row.pending)
            continue;
        SCOPED_TRACE(row.info.id);
        ZntPlugin* module = makeModule(row);
        ASSERT_NE(module, nullptr) << "the creator sits in the row's kind";
        EXPECT_EQ(&module->getPluginInfo(), &row.info) << "a module shares the table's descriptor";
        EXPECT_EQ(module->getPath(), row.info.id);
        module->destroy();
    }
}

TEST_F(ModuleFamiliesTest, RegisteringTheFamiliesAgainChangesNothing)
{
    registerModuleFamilies(*PluginFactory::getInstance());
    for (const ModuleTableRow& row : moduleTable())
        EXPECT_EQ(PluginFactory::getInstance()->hasCreator(row), !row.pending) << row.info.id;
}
