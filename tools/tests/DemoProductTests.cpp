// The demo product in data/demo, checked against the engine's own tables before the
// engine loads it: every file is what the engine reads it as, every module a preset
// names exists, and every module the engine builds is heard in some preset.
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/project/parameters/ParametersReader.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "framework/singletons/Executionner.h"
#include "modules/all/ModuleFamilies.h"
#include "tools/pack/PanelVersions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace Znt;

namespace {

// The macro comes from outside this source, so the folder is fixed when the tests are built. The
// JSON files read below are all found by joining names to this path.
const std::filesystem::path product = VANTOR_DEMO_DATA;

// Both checks are non-fatal, so a bad file is reported by its path and the caller still gets a
// value, which may then be null or incomplete. The text is read through the stream's buffer, so
// the state checked afterwards tells whether the file opened: a failed open leaves the stream
// neither good nor at its end.
picojson::value readJson(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    picojson::value value;
    const std::string error = Tamber::parseJson(value, text.str());
    EXPECT_TRUE(in.good() || in.eof()) << file;
    EXPECT_EQ(error, "") << file;
    return value;
}

// Returns a reference into the object, so the object must outlive the use of the array. A missing
// member, or one of another type, reads as an empty array: callers can loop over optional lists
// without a check of their own.
const picojson::array& arrayOf(const picojson::value& object, const char* key)
{
    // Static, because the fallback is returned by reference and must outlive the call.
    static const picojson::array none;
    const picojson::value* member = Tamber::Json::member(object, key);
    return member != nullptr && member->is<picojson::array>() ? member->get<picojson::array>() : none;
}

std::string stringOf(const picojson::value& object, const char* key)
{
    return Tamber::Json::stringOr(object, key, "");
}

// One module of a preset, where it was found.
struct PresetModule
{
    std::string preset;
    // Not owned: it points into the parsed preset, which must stay alive and unchanged while this
    // entry is used.
    const picojson::value* state;
};

// Declared ahead because the two collectors call each other: a rack holds modules, and a module
// may hold racks.
void collectModules(const std::string& preset, const picojson::value& rack, std::vector<PresetModule>& modules);

// A module state and the modules it holds: FX-group children, and the chains of the
// crossovers' bands and of the mid-side processor's parts, with their children.
void collectModule(const std::string& preset, const picojson::value& state, std::vector<PresetModule>& modules)
{
    // The parent is added before what it holds, so the list runs from the outside in.
    modules.push_back({preset, &state});
    if (const picojson::value* children = Tamber::Json::member(state, "fxs"))
        collectModules(preset, *children, modules);
    if (const picojson::value* children = Tamber::Json::member(state, "mods"))
        collectModules(preset, *children, modules);
    // These members hold one module state each rather than a rack, so they go straight back into
    // this function. A member of the same name that is not an object is passed over.
    for (const char* key : {"low", "mid", "hi", "Mid1", "Mid2", "side"})
        if (const picojson::value* chain = Tamber::Json::member(state, key);
            chain != nullptr && chain->is<picojson::object>())
            collectModule(preset, *chain, modules);
}

// Every module state of a preset: racks, the modules they hold and the effect buses.
void collectModules(const std::string& preset, const picojson::value& rack, std::vector<PresetModule>& modules)
{
    // A rack comes in two shapes: a plain array of states, or an object with the array under "a".
    // Both [x, y] and {"a": [x, y]} add x and y; an object without "a", or a null, adds nothing.
    const picojson::value* list = &rack;
    if (rack.is<picojson::object>() && Tamber::Json::member(rack, "a") != nullptr)
        list = Tamber::Json::member(rack, "a");
    if (!list->is<picojson::array>())
        return;
    for (const picojson::value& state : list->get<picojson::array>())
        collectModule(preset, state, modules);
}

// Before each test the fixture registers the module families, parses the presets and flattens them
// into one list of module states. The tests then compare that list with the module table, with
// modules made by the factories, and with the product's other JSON files. A fresh fixture is built
// for each test, so no test sees what another did to these lists.
class DemoProductTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tamber::IExecutionner::executeAll(nullptr);
        PluginFactory& factory = *PluginFactory::getInstance();
        // The creators must be registered before a test body runs: makeModule and the coverage
        // test ask the factory which rows have one.
        registerModuleFamilies(factory);

        // Each preset is known by its file name without extension, which is the name shown in
        // failure messages.
        for (const auto& entry : std::filesystem::directory_iterator(product / "presets"))
            presets[entry.path().stem().string()] = readJson(entry.path());
        // Walks the stored presets, not temporary copies, because the collected entries keep
        // pointers to the states inside them.
        for (const auto& [name, preset] : presets)
        {
            collectModules(name, *Tamber::Json::member(preset, "fxs"), modules);
            collectModules(name, *Tamber::Json::member(preset, "mods"), modules);
            // Unlike the two racks above, these may be absent from a preset.
            for (const char* rack : {"midiPlayers", "utilities"})
                if (const picojson::value* list = Tamber::Json::member(preset, rack))
                    collectModules(name, *list, modules);
            // A bus is read as a rack: the effects it holds are collected, but the bus itself gets
            // no entry. The coverage test makes up for that by adding "@FxBus" itself.
            for (const picojson::value& bus : arrayOf(preset, "fxBuses"))
                collectModules(name, bus, modules);
            // A layer is the instrument's own part, not a module: only what it holds counts.
            for (const picojson::value& layer : arrayOf(preset, "layers"))
                for (const char* rack : {"oscs", "fxs", "mods", "midiPlayers"})
                    if (const picojson::value* list = Tamber::Json::member(layer, rack))
                        collectModules(name, *list, modules);
        }
    }

    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }

    /** A module of the identifier from its kind's factory, outside any instrument; null for an unknown one. */
    static ZntPlugin* makeModule(const std::string& id)
    {
        // The table row settles both questions: whether the identifier can be built at all, and
        // which factory makes it. A row without a creator is passed over, so its identifier ends
        // at the null below like an unknown one. The caller must end a module it gets with
        // destroy().
        for (const ModuleTableRow& row : moduleTable())
            if (row.info.id == id && PluginFactory::getInstance()->hasCreator(row))
                switch (row.kind)
                {
                case ModuleKind::Modulator:
                    return Tamber::GlobalPluginFactory<ZntModulator>::getInstance()->createPlugin(id, nullptr, "M");
                case ModuleKind::Oscillator:
                    return Tamber::GlobalPluginFactory<ZntOsc>::getInstance()->createPlugin(id, nullptr, "M");
                case ModuleKind::MidiPlayer:
                    return Tamber::GlobalPluginFactory<ZntMidiPlayer>::getInstance()->createPlugin(id, nullptr, "M");
                case ModuleKind::Utility:
                    return Tamber::GlobalPluginFactory<ZntUtility>::getInstance()->createPlugin(id, nullptr, "M");
                // Any kind not named above is asked of the effect factory, so a new kind with its
                // own factory needs a case here.
                default: return Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin(id, nullptr, "M");
                }
        return nullptr;
    }

    /** The parameter count of a module of the identifier; 0 when none can be made. */
    static int parameterCount(const std::string& id)
    {
        // A real module is made just to be asked for its count, then destroyed. The 0 for an
        // unknown identifier makes an upper bound check against it fail for any index that is not
        // negative.
        ZntPlugin* module = makeModule(id);
        if (module == nullptr)
            return 0;
        const int count = module->getNumParameters();
        module->destroy();
        return count;
    }

    std::map<std::string, picojson::value> presets;
    // Points into the presets above. Adding a preset to the map leaves these pointers valid, but
    // replacing or erasing one breaks its entries.
    std::vector<PresetModule> modules;
};

} // namespace

TEST_F(DemoProductTest, TheDescriptionsAreWhatTheEngineReadsAndAgreeWithEachOther)
{
    const picojson::value description = readJson(product / "pluginDescription.json");
    EXPECT_EQ(stringOf(description, "name"), "Vantor FX");
    EXPECT_EQ(stringOf(description, "vstid"), "VNTQ");
    const picojson::value* synth = Tamber::Json::member(description, "isSynth");
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(synth, nullptr);
    EXPECT_FALSE(synth->get<bool>()) << "an effect: audio in, audio out";
    const std::string initial = stringOf(description, "initialPreset");
    // Asks for a regular file rather than mere existence: without a preset name the path would be
    // the presets folder itself, which exists but must fail.
    EXPECT_TRUE(std::filesystem::is_regular_file(product / "presets" / initial))
        << "the initial template exists: " << initial;

    const picojson::value content = readJson(product / "contentDescription.json");
    EXPECT_EQ(stringOf(content, "vstid"), stringOf(description, "vstid")) << "the main content belongs to the product";
    EXPECT_FALSE(stringOf(content, "expansionID").empty());

    const picojson::value divisions = readJson(product / "tempoDivisions.json");
    ASSERT_TRUE(divisions.is<picojson::array>());
    EXPECT_EQ(divisions.get<picojson::array>().size(), 96u);
    for (const picojson::value& row : divisions.get<picojson::array>())
    {
        // Fatal, so that the three cells can be indexed below; the first malformed row ends the
        // test.
        ASSERT_TRUE(row.is<picojson::array>() && row.get<picojson::array>().size() == 3);
        const picojson::array& cells = row.get<picojson::array>();
        // In picojson a whole number also counts as a double, so the first cell may be written 1
        // or 1.0.
        EXPECT_TRUE(cells[0].is<double>() && cells[1].is<bool>() && cells[2].is<std::string>()) << row.serialize();
    }
}

TEST_F(DemoProductTest, EveryPresetIsAnInstrumentStateOfModulesTheEngineBuilds)
{
    // Keeps an empty or nearly empty folder from passing, since the loops below check nothing when
    // there is nothing to visit.
    ASSERT_GE(presets.size(), 2u);
    for (const auto& [name, preset] : presets)
        EXPECT_EQ(stringOf(preset, "path"), "@ZntInstrument") << name;

    // Kept per preset, since a uid has to be unique only within its own: "A" may appear in two
    // presets, but twice in one makes insert() return false and fails.
    std::map<std::string, std::set<std::string>> uidsByPreset;
    for (const PresetModule& module : modules)
    {
        const std::string id = stringOf(*module.state, "path");
        const std::string uid = stringOf(*module.state, "uid");
        ZntPlugin* made = makeModule(id);
        EXPECT_NE(made, nullptr) << module.preset << ": " << id << " is no built module";
        if (made != nullptr)
            made->destroy();
        EXPECT_FALSE(uid.empty()) << module.preset << ": " << id;
        EXPECT_TRUE(uidsByPreset[module.preset].insert(uid).second) << module.preset << ": two modules named " << uid;
        // Integers in a parameter array are skipped by the engine: every value is a real or "-".
        for (const picojson::value& value : arrayOf(*module.state, "parameters"))
        {
            // The second test is needed because picojson also reports an integer as a double: 1.0
            // passes, while 1 is held as an integer and fails.
            const bool real = value.is<double>() && !value.is<std::int64_t>();
            const bool byDefault = value.is<std::string>() && value.get<std::string>() == "-";
            EXPECT_TRUE(real || byDefault) << module.preset << ": " << uid << ": " << value.serialize();
        }
    }
    // A second pass, because a link may name a module that comes later in the preset; the uid sets
    // must be complete first.
    for (const PresetModule& module : modules)
        for (const picojson::value& link : arrayOf(*module.state, "links"))
            EXPECT_EQ(uidsByPreset[module.preset].count(stringOf(link, "uid")), 1u)
                << module.preset << ": a link of " << stringOf(*module.state, "uid")
                << " names no module of the preset";
}

TEST_F(DemoProductTest, EveryModuleTheEngineBuildsIsHeardInSomePreset)
{
    std::set<std::string> used;
    for (const PresetModule& module : modules)
        used.insert(stringOf(*module.state, "path"));
    // Buses are not in the collected list, so one preset with a bus is enough to count that module
    // as used.
    for (const auto& [name, preset] : presets)
    {
        if (!arrayOf(preset, "fxBuses").empty())
            used.insert("@FxBus");
    }
    for (const ModuleTableRow& row : moduleTable())
    {
        // A row with no creator in this build cannot be played, so no preset is asked to use it.
        if (!PluginFactory::getInstance()->hasCreator(row))
            continue;
        EXPECT_EQ(used.count(row.info.id), 1u) << row.info.id << " is built but in no demo preset: add it to one";
    }
}

TEST_F(DemoProductTest, ThePanelVersionsNameEveryModuleUsedAtAVersionTheEngineHas)
{
    // The member lies inside a temporary that ends with this statement, so it is copied out rather
    // than kept by pointer.
    const picojson::value panelVersions =
        *Tamber::Json::member(readJson(product / "panelVersions.json"), "panelVersions");
    ASSERT_TRUE(panelVersions.is<picojson::object>());
    EXPECT_TRUE(PluginFactory::getInstance()->checkModuleVersions(panelVersions))
        << "the content would not be playable";
    for (const PresetModule& module : modules)
        EXPECT_NE(Tamber::Json::member(panelVersions, stringOf(*module.state, "path")), nullptr)
            << stringOf(*module.state, "path") << " is used but not required";
}

// The file is written by vantor-pack from the presets and the module table, never by hand:
// a module a new preset plays, or a row's new version, shows here until it is written again.
TEST_F(DemoProductTest, ThePanelVersionsAreWhatVantorPackWritesFromThePresetsAndTheTable)
{
    const PanelVersions written = PanelVersions::ofFolder(product);
    // Problems met while working out the versions fail the test one by one, so that the comparison
    // below is not read on its own.
    for (const std::string& problem : written.problems)
        ADD_FAILURE() << problem;
    EXPECT_FALSE(written.versions.empty()) << "the demo presets play modules";
    const picojson::value committed = *Tamber::Json::member(readJson(product / "panelVersions.json"), "panelVersions");
    ASSERT_TRUE(committed.is<picojson::object>());
    const char* const rewrite = "; write it with `vantor-pack panel-versions data/demo`";
    // The first loop finds modules that are missing or at another version; the loop after it finds
    // entries no preset needs. Both are needed, as neither sees the other's case.
    for (const auto& [id, version] : written.versions)
    {
        const picojson::value* required = Tamber::Json::member(committed, id);
        if (required == nullptr)
            ADD_FAILURE() << id << " is played by a demo preset but missing from panelVersions.json" << rewrite;
        else if (!required->is<std::int64_t>() || required->get<std::int64_t>() != version)
            ADD_FAILURE() << id << " is required at " << required->serialize() << ", its row's version is " << version
                          << rewrite;
    }
    for (const auto& [id, required] : committed.get<picojson::object>())
        if (written.versions.count(id) == 0)
            ADD_FAILURE() << id << " is required but no demo preset plays it" << rewrite;
    // Equal content is not enough: the text is compared byte for byte, and binary mode keeps line
    // endings from being converted before that.
    std::ifstream in(product / "panelVersions.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), written.text()) << "the file is laid out as vantor-pack writes it" << rewrite;
}

TEST_F(DemoProductTest, EveryHostParameterDrivesAParameterOfAModuleOfSomePreset)
{
    const picojson::value parameters = readJson(product / "parameters.json");
    ASSERT_TRUE(parameters.is<picojson::array>());
    std::map<std::string, std::string> idByUid;
    // One map for all presets, since a host parameter is not tied to one of them. If two presets
    // use the same uid for different modules, the later one by preset name is kept and sets the
    // parameter range checked below.
    for (const PresetModule& module : modules)
        idByUid[stringOf(*module.state, "uid")] = stringOf(*module.state, "path");
    std::set<std::string> ids;
    for (const picojson::value& parameter : parameters.get<picojson::array>())
    {
        const std::string id = stringOf(parameter, "id");
        EXPECT_TRUE(ids.insert(id).second) << "two parameters named " << id;
        EXPECT_FALSE(stringOf(parameter, "n").empty()) << id << " has no name for the host";
        const picojson::value* mapping = Tamber::Json::member(parameter, "m");
        ASSERT_NE(mapping, nullptr) << id;
        // A mapping may be a single target or an array of them; a single one is wrapped so that
        // one loop serves both.
        const picojson::array targets =
            mapping->is<picojson::array>() ? mapping->get<picojson::array>() : picojson::array{*mapping};
        for (const picojson::value& target : targets)
        {
            const std::string uid = stringOf(target, "t");
            // Fatal, because the lookup by uid below would otherwise add an empty identifier to
            // the map.
            ASSERT_EQ(idByUid.count(uid), 1u) << id << " drives " << uid << ", which no preset holds";
            // A target without an index reads as -1 and fails the lower bound.
            const std::int64_t index = Tamber::Json::integerOr(target, "p", -1);
            // Indices 0 to 2 are the common parameters, so a module with five parameters may be
            // driven at 3 or 4 only.
            EXPECT_GE(index, 3) << id << ": drives a parameter of the module, not its common ones";
            EXPECT_LT(index, parameterCount(idByUid[uid])) << id << " drives no parameter of " << uid;
        }
    }
}

TEST_F(DemoProductTest, EveryShippedHostParameterKeepsItsPlace)
{
    // Hosts key automation lanes and saved values by a parameter's index: a row that has
    // shipped keeps its index, id, name and automation for good, read as the engine reads
    // them. New rows come after these, and join this list once they ship.
    struct Shipped
    {
        const char* id;
        const char* name;
    };
    // The position in this list is the index under test: "CompRatio" must stay at 2. Two rows
    // swapped in the JSON file fail at both indices even though no row is lost.
    const Shipped shipped[] = {
        {"Mix", "Mix"},
        {"CompThreshold", "Comp Threshold"},
        {"CompRatio", "Comp Ratio"},
        {"EqLow", "EQ Low Gain"},
        {"EqHigh", "EQ High Gain"},
        {"DelayTime", "Delay Time"},
        {"DelayFeedback", "Delay Feedback"},
        {"LfoRate", "LFO Rate"},
        {"LfoDepth", "LFO Depth"},
        {"ReverbSize", "Reverb Size"},
        {"ReverbDecay", "Reverb Decay"},
        {"Cutoff", "Cutoff"},
        {"Resonance", "Resonance"},
        {"Output", "Output"},
    };
    const std::vector<ParametersReader::HostParameter> list =
        ParametersReader::hostView(readJson(product / "parameters.json"));
    // Fatal, so that indexing the list below stays in range. With 14 shipped rows, a list of 13
    // stops here, while a fifteenth row is accepted and not compared.
    ASSERT_GE(list.size(), std::size(shipped)) << "a shipped row was removed";
    for (std::size_t index = 0; index < std::size(shipped); ++index)
    {
        EXPECT_EQ(list[index].id, shipped[index].id) << "index " << index;
        EXPECT_EQ(list[index].name, shipped[index].name) << "index " << index;
        EXPECT_TRUE(list[index].automatable) << "index " << index;
    }
}
