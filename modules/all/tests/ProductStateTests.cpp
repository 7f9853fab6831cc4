#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/registry/StateFootprint.h"
#include "engine/modules/testing/TestModules.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "framework/singletons/Executionner.h"
#include "modules/all/ModuleFamilies.h"
#include "platform/UiThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Znt::Testing::TestInstrument;

// The product's module families and the demo product's presets: what the presets
// build, measured as the instrument measures a state, and what their modules take.
class ProductStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Znt::Testing::startWithFreshRegistry();
        Znt::registerModuleFamilies(*Znt::PluginFactory::getInstance());
        instrument.start();
    }

    void TearDown() override
    {
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    /** The demo product's presets, by file name. */
    static std::vector<std::filesystem::path> demoPresets()
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
            if (entry.path().extension() == ".zntp")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    static picojson::value read(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        picojson::value state;
        std::string error;
        EXPECT_TRUE(Tamber::Serializable::parseStateText(text, state, error)) << file << ": " << error;
        return state;
    }

    /** A rack of the kind applies a module list of the state, as the instrument's racks do, its modules destroyed
     * after. */
    template <class Rack>
    void applyList(const picojson::value* list)
    {
        if (list == nullptr)
            return;
        Rack rack(&instrument, nullptr);
        rack.setStateFromCopy(*list);
        rack.forEach([](auto* module) { module->destroy(); });
    }

    Znt::ModuleEvents hub;
    Znt::Testing::TestProject project;
    TestInstrument instrument{&hub, &project};
};

} // namespace

TEST_F(ProductStateTest, EveryDemoPresetTakesFarLessThanTheMemoryAStateMay)
{
    const std::vector<std::filesystem::path> presets = demoPresets();
    ASSERT_EQ(presets.size(), 31u);
    for (const std::filesystem::path& file : presets)
    {
        // As the instrument measures it: at 192 kHz, 16 notes of 4 voices for a module playing per voice.
        Znt::StateFootprint footprint(192000.0, 16 * 4, &project);
        footprint.addInstrumentState(read(file));
        EXPECT_GT(footprint.getModules(), 0.0) << file;
        EXPECT_LE(footprint.getBytes(), 64.0 * 1024.0 * 1024.0) << file << ": a quarter of the 256 MiB at most";
    }
}

TEST_F(ProductStateTest, EveryModuleOfTheDemoPresetsTakesItsStateWhole)
{
    instrument.setSettingState(true);
    for (const std::filesystem::path& file : demoPresets())
    {
        const picojson::value state = read(file);
        const picojson::value* effects = Tamber::Json::member(state, "fxs");
        applyList<Znt::EffectsStack>(
            effects != nullptr && effects->is<picojson::object>() ? Tamber::Json::member(*effects, "a") : effects);
        applyList<Znt::ModulatorsStack>(Tamber::Json::member(state, "mods"));
        applyList<Znt::ZntMidiPlayersStack>(Tamber::Json::member(state, "midiPlayers"));
        applyList<Znt::ZntUtilitiesStack>(Tamber::Json::member(state, "utilities"));
        if (const picojson::value* layers = Tamber::Json::member(state, "layers"); layers != nullptr)
            for (const picojson::value& layer : layers->get<picojson::array>())
            {
                applyList<Znt::OscsStack>(Tamber::Json::member(layer, "oscs"));
                applyList<Znt::EffectsStack>(Tamber::Json::member(layer, "fxs"));
                applyList<Znt::ModulatorsStack>(Tamber::Json::member(layer, "mods"));
            }
        EXPECT_EQ(instrument.unknownModules, std::vector<std::string>{}) << file;
        EXPECT_EQ(instrument.unusableMembers, std::vector<std::string>{}) << file;
        instrument.unknownModules.clear();
        instrument.unusableMembers.clear();
    }
}

TEST_F(ProductStateTest, DemoChainWithItsReverbListedAHundredTimesMeasuresFarOverTheBound)
{
    // A few hundred bytes of zlib that took about a gigabyte once built.
    picojson::value state = read(std::string(VANTOR_DEMO_DATA) + "/presets/Demo Chain.zntp");
    picojson::array& effects = state.get<picojson::object>()["fxs"].get<picojson::object>()["a"].get<picojson::array>();
    const auto reverb = std::find_if(effects.begin(), effects.end(), [](const picojson::value& entry) {
        return Tamber::Json::stringOr(entry, "path") == "@OVERB";
    });
    ASSERT_NE(reverb, effects.end());
    const picojson::value one = *reverb;
    effects.clear();
    for (int i = 0; i < 100; ++i)
    {
        picojson::value copy = one;
        copy.get<picojson::object>()["uid"] = picojson::value("Reverb" + std::to_string(i));
        effects.push_back(copy);
    }
    Znt::StateFootprint footprint(192000.0, 16 * 4, &project);
    footprint.addInstrumentState(state);
    EXPECT_EQ(footprint.getModules(), 102.0) << "the reverbs, the LFO and the macro";
    EXPECT_GT(footprint.getBytes(), 900.0 * 1024.0 * 1024.0);
}
