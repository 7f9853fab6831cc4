/*
 * Checks that three things agree: the identifiers the module families list, the rows of the module
 * table, and the creators the plugin factory holds. The fixture registers the families before each
 * test, so a test body starts with the creators attached. Most checks walk the whole table and ask
 * the factory about each row, and makeModule goes one step further by building a module through
 * the factory of the row's kind. Failures carry the identifier, since one test covers many rows.
 */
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

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace Znt;

namespace {

// A module of the row's identifier from its kind's factory, outside any instrument.
ZntPlugin* makeModule(const ModuleTableRow& row)
{
    // The identifier alone does not choose the factory: each kind has its own, so an identifier
    // registered under another kind is not found through this row.
    const std::string& id = row.info.id;
    switch (row.kind)
    {
    case ModuleKind::Oscillator:
        return Tamber::GlobalPluginFactory<ZntOsc>::getInstance()->createPlugin(id, nullptr, "M");
    case ModuleKind::Effect:
        return Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(id, nullptr, "M");
    case ModuleKind::Modulator:
        return Tamber::GlobalPluginFactory<ZntModulator>::getInstance()->createPlugin(id, nullptr, "M");
    case ModuleKind::Utility:
        return Tamber::GlobalPluginFactory<ZntUtility>::getInstance()->createPlugin(id, nullptr, "M");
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

// Counts each identifier, so one listed twice gives 2 and fails by name. Only the presence of a
// row is looked up here; whether the creator sits in the right kind shows in the next test.
TEST_F(ModuleFamiliesTest, EveryListedIdentifierHasARowOfItsKindAndIsListedOnce)
{
    std::map<std::string, int> listed;
    for (const std::string& id : listedModuleIds())
        ++listed[id];
    for (const auto& [id, times] : listed)
    {
        EXPECT_EQ(times, 1) << id << " is listed by more than one line of the families";
        EXPECT_NE(findModuleRow(id), nullptr) << id << " is listed but has no row in the module table";
    }
    EXPECT_GE(listed.size(), 16u)
        << "the chain, the bus, the two Butterworth filters, the six engine effects and the bridged effects";
}

TEST_F(ModuleFamiliesTest, ARowMakesModulesExactlyWhenSomeFamilyListsIt)
{
    // The set folds duplicates, so count() is 0 or 1 and compares directly with hasCreator.
    const std::vector<std::string> ids = listedModuleIds();
    const std::set<std::string> listed(ids.begin(), ids.end());
    const PluginFactory& factory = *PluginFactory::getInstance();
    for (const ModuleTableRow& row : moduleTable())
    {
        // A listed row without a creator: its member went to a row of another kind.
        EXPECT_EQ(factory.hasCreator(row), listed.count(row.info.id) == 1) << row.info.id;
        if (listed.count(row.info.id) == 0)
        {
            EXPECT_EQ(makeModule(row), nullptr) << row.info.id << " is listed by no family but makes a module";
        }
    }
}

TEST_F(ModuleFamiliesTest, EveryBuiltModuleAnswersItsOwnRowsDescriptor)
{
    for (const ModuleTableRow& row : moduleTable())
    {
        if (!PluginFactory::getInstance()->hasCreator(row))
            continue;
        SCOPED_TRACE(row.info.id);
        // The caller owns the module and ends it with destroy(). ASSERT_NE leaves the test on
        // null, before anything is dereferenced.
        ZntPlugin* module = makeModule(row);
        ASSERT_NE(module, nullptr) << "the creator sits in the row's kind";
        // Compares addresses, not contents: a copied descriptor with equal fields would fail.
        EXPECT_EQ(&module->getPluginInfo(), &row.info) << "a module shares the table's descriptor";
        EXPECT_EQ(module->getPath(), row.info.id);
        module->destroy();
    }
}

TEST_F(ModuleFamiliesTest, RegisteringTheFamiliesAgainChangesNothing)
{
    // SetUp has registered once already, so the call below is the second registration on the same
    // factory.
    const std::vector<std::string> ids = listedModuleIds();
    const std::set<std::string> listed(ids.begin(), ids.end());
    registerModuleFamilies(*PluginFactory::getInstance());
    for (const ModuleTableRow& row : moduleTable())
        EXPECT_EQ(PluginFactory::getInstance()->hasCreator(row), listed.count(row.info.id) == 1) << row.info.id;
}
