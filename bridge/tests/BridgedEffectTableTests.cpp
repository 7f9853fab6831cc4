#include "BridgeFixture.h"

#include "bridge/BridgedEffects.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/registry/PluginFactory.h"
#include "framework/json/Serializable.h"

#include <set>
#include <string>
#include <tuple>

using namespace BridgeTests;
using Znt::ModuleTableRow;
using Znt::ZntEffect;

namespace {

// Every bridged effect in the order its descriptor is registered: library class,
// display name and flags.
struct BridgedRow
{
    const char* className;
    const char* name;
    std::uint32_t flags;
};

constexpr std::uint32_t plain = 0x1016; // global levels, transport, the two data bits
constexpr std::uint32_t idled = 0x1816; // and idle calls

const BridgedRow bridgedEffects[] = {
    {"AmpSimulator", "AmpSimulator", plain},
    {"AnimatedReverb", "Animated Reverb", idled},
    {"AutoTune", "AutoTune", plain},
    {"Chorus", "Chorus", plain},
    {"Compressor", "Compressor", plain},
    {"DattorroReverb", "Dattoro Reverb", plain},
    {"DattorroReverbSimplified", "Dattoro Reverb (no octaves)", plain},
    {"Decimator", "Decimator", plain},
    {"DeEsser", "DeEsser", plain},
    {"Delay", "Delay", plain},
    {"DiffuserDelay", "DiffusorDelay", plain},
    {"DiffusorDelayMKII", "DiffusorDelayMKII", plain},
    {"DigitalDistortion", "DigitalDistortion", plain},
    {"DimensionChorus", "DimensionChorus", plain},
    {"DiodeClip", "DiodeClip", plain},
    {"Distortion", "Distortion", plain},
    {"DJDelay", "DJDelay", plain},
    {"DoubleVibrato", "DoubleVibrato", plain},
    {"Dyn3Compressor", "Dyn3Compressor", plain},
    {"DynamicDelay", "DynamicDelay", plain},
    {"EconomyReverb", "EconomyReverb", plain},
    {"Enhancer", "Enhancer", plain},
    {"Ensemble", "Ensemble", plain},
    {"Expander", "Expander", plain},
    {"FilterTapDelay", "FilterTapDelay", plain},
    {"FinalDelay", "FinalDelay", plain},
    {"Flanger", "Flanger", plain},
    {"TimbraMKII", "TimbraMKII", idled},
    {"FrequencyShifter", "FrequencyShifter", plain},
    {"FuzzWah", "FuzzWah", plain},
    {"Gate", "Gate", plain},
    {"GrainCloud", "GrainCloud", plain},
    {"GraphicEQ", "GraphicEQ", plain},
    {"HalfSpeed", "HalfSpeed", plain},
    {"HarmonicEQ", "HarmonicEQ", plain},
    {"Zest", "Zest", plain},
    {"JunoChorus", "JunoChorus", plain},
    {"KillEQ", "KillEQ", plain},
    {"Maximizer", "Maximizer", plain},
    {"ModReverb", "ModReverb", plain},
    {"MultiChorus", "MultiChorus", plain},
    {"MultiTapDelay", "MultiTapDelay", plain},
    {"NoiseGate", "NoiseGate", plain},
    {"NonLinearReverb", "NonLinearReverb", plain},
    {"ParametricEQ", "ParametricEQ", plain},
    {"Phaser", "Phaser", plain},
    {"PitchShift", "PitchShift", plain},
    {"PitchShifter", "PitchShifter", idled},
    {"ProfiledDistortion", "ProfiledDistortion", plain},
    {"ProfiledEQ", "ProfiledEQ", plain},
    {"Pumper", "Pumper", plain},
    {"RotarySpeaker", "RotarySpeaker", plain},
    {"SafetyLimiter", "SafetyLimiter", plain},
    {"Spectral", "Spectral", plain},
    {"SpringReverb", "SpringReverb", plain},
    {"StereoPanTrim", "StereoPanTrim", plain},
    {"StereoReverb", "StereoReverb", plain},
    {"StereoReverbSimplified", "StereoReverbSimplified", plain},
    {"StereoWidth", "StereoWidth", plain},
    {"Stutter", "Stutter", plain},
    {"TalkBox", "TalkBox", plain},
    {"TapeDelay", "TapeDelay", plain},
    {"ThreeBandEQ", "ThreeBandEQ", plain},
    {"Transient", "Transient", plain},
    {"TubeDrive", "TubeDrive", plain},
    {"ValveDelay", "ValveDelay", plain},
    {"VintageChorus", "VintageChorus", plain},
    {"VintageFilter", "VintageFilter", plain},
    {"VintageFlanger", "VintageFlanger", plain},
    {"VintagePhaser", "VintagePhaser", plain},
    {"VintageTremolo", "VintageTremolo", plain},
    {"Vinyl", "Vinyl", plain},
    {"VinylNoise", "VinylNoise", plain},
    {"VocalDoubler", "VocalDoubler", plain},
    {"VocalHarmonizer", "VocalHarmonizer", plain},
    {"Vocoder", "Vocoder", plain},
    {"VolumeMods", "VolumeMods", plain},
};

// The reverbs whose library classes are not written: their rows stay, making nothing.
const char* const reverbsWithoutClass[] = {"@Q7AnimatedReverb"};

picojson::value tableJson(const std::string& text)
{
    picojson::value value;
    EXPECT_TRUE(Tamber::parseJson(value, text).empty()) << text;
    return value;
}

} // namespace

TEST_F(BridgeTest, EveryBridgedEffectHasItsDescriptorAndOnlyBuiltOnesMakeModules)
{
    static_assert(std::size(bridgedEffects) == 77);
    int built = 0;
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    const Znt::PluginFactory& registry = *Znt::PluginFactory::getInstance();
    std::set<std::string> listed;
    for (const BridgedRow& b : bridgedEffects)
    {
        const std::string id = std::string("@Q7") + b.className;
        SCOPED_TRACE(id);
        listed.insert(id);
        const ModuleTableRow* row = Znt::findModuleRow(id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->kind, Znt::ModuleKind::Effect);
        EXPECT_EQ(row->info.id, id) << "the identifier follows the class name, whatever the display name";
        EXPECT_EQ(row->info.name, b.name);
        EXPECT_EQ(row->info.category, "Q7");
        EXPECT_EQ(row->info.flags, b.flags);
        EXPECT_EQ(row->info.version, 0);
        EXPECT_EQ(row->info.cpuCost, 0.1f);
        Owned<ZntEffect> module(effects->createPlugin(id, instrument.get(), "Made"));
        EXPECT_EQ(module != nullptr, registry.hasCreator(*row)) << "made exactly when the bridge attached its creator";
        if (module != nullptr)
        {
            ++built;
            EXPECT_EQ(&module->getPluginInfo(), &row->info) << "the module answers its row's own descriptor";
            EXPECT_FALSE(module->isProcessingLevelSupported(0));
            EXPECT_TRUE(module->isProcessingLevelSupported(1));
            EXPECT_FALSE(module->acceptsCustomFeedbackPlugin(""));
            EXPECT_FALSE(module->rendersWhenBypassed());
        }
    }
    EXPECT_EQ(built, static_cast<int>(std::tuple_size_v<Znt::BuiltBridgedEffects>));
    for (const ModuleTableRow& row : Znt::moduleTable())
    {
        if (row.info.id.rfind("@Q7", 0) == 0)
        {
            EXPECT_EQ(listed.count(row.info.id), 1u) << row.info.id << " is bridged but not listed";
        }
    }
}

TEST_F(BridgeTest, IdentifiersAreComparedExactly)
{
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    EXPECT_NE(Znt::findModuleRow("@Q7DJDelay"), nullptr);
    EXPECT_EQ(Znt::findModuleRow("@Q7DjDelay"), nullptr);
    EXPECT_EQ(effects->createPlugin("@Q7DjDelay", instrument.get(), "DJ"), nullptr);
    EXPECT_EQ(effects->createPlugin("@q7chorus", instrument.get(), "Chorus"), nullptr);
    Owned<ZntEffect> chorus(effects->createPlugin("@Q7Chorus", instrument.get(), "Chorus"));
    EXPECT_NE(chorus, nullptr);
}

TEST_F(BridgeTest, TheReverbsWithoutALibraryClassKeepTheirRowsAndMakeNothing)
{
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    for (const char* id : reverbsWithoutClass)
    {
        SCOPED_TRACE(id);
        const ModuleTableRow* row = Znt::findModuleRow(id);
        ASSERT_NE(row, nullptr) << "presets naming it still find its descriptor";
        EXPECT_FALSE(Znt::PluginFactory::getInstance()->hasCreator(*row));
        EXPECT_EQ(effects->createPlugin(id, instrument.get(), "Reverb"), nullptr);
    }
}

TEST_F(BridgeTest, ABridgedEffectPassesAModuleCheckOfVersionZeroOnly)
{
    const Znt::PluginFactory& registry = *Znt::PluginFactory::getInstance();
    EXPECT_TRUE(registry.checkModuleVersions(tableJson(R"({"@Q7Chorus":0})")));
    EXPECT_FALSE(registry.checkModuleVersions(tableJson(R"({"@Q7Chorus":1})")));
    EXPECT_TRUE(registry.checkModuleVersions(tableJson(R"({"@Q7Phaser":0})")))
        << "a row not built is registered all the same";
    const picojson::value versions = registry.getModuleVersions(true);
    ASSERT_TRUE(versions.contains("@Q7Delay"));
    EXPECT_EQ(versions.get("@Q7Delay").get<std::int64_t>(), 0);
    EXPECT_FALSE(registry.getModuleVersions(false).contains("@Q7Delay"));
}
