#include "BridgeFixture.h"

#include "engine/modules/registry/ModuleTable.h"
#include "framework/json/Serializable.h"

#include <set>
#include <string>

using namespace BridgeTests;
using Znt::ModuleTableRow;
using Znt::ZntEffect;

namespace {

// Every bridged effect in the order its descriptor is registered: library class,
// display name and flags, and whether this build makes its module.
struct Bridged
{
    const char* className;
    const char* name;
    std::uint32_t flags;
    bool built;
};

constexpr std::uint32_t plain = 0x1016;  // global levels, transport, the two data bits
constexpr std::uint32_t idled = 0x1816;  // and idle calls

const Bridged bridgedEffects[] = {
    {"AmpSimulator", "AmpSimulator", plain, false},
    {"AnimatedReverb", "Animated Reverb", idled, false},
    {"AutoTune", "AutoTune", plain, false},
    {"Chorus", "Chorus", plain, true},
    {"Compressor", "Compressor", plain, true},
    {"DattorroReverb", "Dattoro Reverb", plain, false},
    {"DattorroReverbSimplified", "Dattoro Reverb (no octaves)", plain, false},
    {"Decimator", "Decimator", plain, false},
    {"DeEsser", "DeEsser", plain, false},
    {"Delay", "Delay", plain, true},
    {"DiffuserDelay", "DiffusorDelay", plain, false},
    {"DiffusorDelayMKII", "DiffusorDelayMKII", plain, false},
    {"DigitalDistortion", "DigitalDistortion", plain, false},
    {"DimensionChorus", "DimensionChorus", plain, false},
    {"DiodeClip", "DiodeClip", plain, false},
    {"Distortion", "Distortion", plain, false},
    {"DJDelay", "DJDelay", plain, false},
    {"DoubleVibrato", "DoubleVibrato", plain, false},
    {"Dyn3Compressor", "Dyn3Compressor", plain, false},
    {"DynamicDelay", "DynamicDelay", plain, false},
    {"EconomyReverb", "EconomyReverb", plain, false},
    {"Enhancer", "Enhancer", plain, false},
    {"Ensemble", "Ensemble", plain, false},
    {"Expander", "Expander", plain, false},
    {"FilterTapDelay", "FilterTapDelay", plain, false},
    {"FinalDelay", "FinalDelay", plain, false},
    {"Flanger", "Flanger", plain, false},
    {"TimbraMKII", "TimbraMKII", idled, false},
    {"FrequencyShifter", "FrequencyShifter", plain, false},
    {"FuzzWah", "FuzzWah", plain, false},
    {"Gate", "Gate", plain, false},
    {"GrainCloud", "GrainCloud", plain, false},
    {"GraphicEQ", "GraphicEQ", plain, false},
    {"HalfSpeed", "HalfSpeed", plain, false},
    {"HarmonicEQ", "HarmonicEQ", plain, false},
    {"Zest", "Zest", plain, false},
    {"JunoChorus", "JunoChorus", plain, false},
    {"KillEQ", "KillEQ", plain, false},
    {"Maximizer", "Maximizer", plain, false},
    {"ModReverb", "ModReverb", plain, false},
    {"MultiChorus", "MultiChorus", plain, false},
    {"MultiTapDelay", "MultiTapDelay", plain, false},
    {"NoiseGate", "NoiseGate", plain, false},
    {"NonLinearReverb", "NonLinearReverb", plain, false},
    {"ParametricEQ", "ParametricEQ", plain, true},
    {"Phaser", "Phaser", plain, false},
    {"PitchShift", "PitchShift", plain, false},
    {"PitchShifter", "PitchShifter", idled, false},
    {"ProfiledDistortion", "ProfiledDistortion", plain, false},
    {"ProfiledEQ", "ProfiledEQ", plain, false},
    {"Pumper", "Pumper", plain, false},
    {"RotarySpeaker", "RotarySpeaker", plain, false},
    {"SafetyLimiter", "SafetyLimiter", plain, false},
    {"Spectral", "Spectral", plain, false},
    {"SpringReverb", "SpringReverb", plain, false},
    {"StereoPanTrim", "StereoPanTrim", plain, false},
    {"StereoReverb", "StereoReverb", plain, false},
    {"StereoReverbSimplified", "StereoReverbSimplified", plain, false},
    {"StereoWidth", "StereoWidth", plain, false},
    {"Stutter", "Stutter", plain, false},
    {"TalkBox", "TalkBox", plain, false},
    {"TapeDelay", "TapeDelay", plain, false},
    {"ThreeBandEQ", "ThreeBandEQ", plain, false},
    {"Transient", "Transient", plain, false},
    {"TubeDrive", "TubeDrive", plain, false},
    {"ValveDelay", "ValveDelay", plain, false},
    {"VintageChorus", "VintageChorus", plain, false},
    {"VintageFilter", "VintageFilter", plain, false},
    {"VintageFlanger", "VintageFlanger", plain, false},
    {"VintagePhaser", "VintagePhaser", plain, false},
    {"VintageTremolo", "VintageTremolo", plain, false},
    {"Vinyl", "Vinyl", plain, false},
    {"VinylNoise", "VinylNoise", plain, false},
    {"VocalDoubler", "VocalDoubler", plain, false},
    {"VocalHarmonizer", "VocalHarmonizer", plain, false},
    {"Vocoder", "Vocoder", plain, false},
    {"VolumeMods", "VolumeMods", plain, false},
};

// The reverbs no text gives a library class: their rows stay, making nothing.
const char* const unspecifiedReverbs[] = {"@Q7EconomyReverb", "@Q7ModReverb",    "@Q7NonLinearReverb",
                                          "@Q7SpringReverb",  "@Q7StereoReverb", "@Q7StereoReverbSimplified"};

picojson::value json(const std::string& text)
{
    picojson::value value;
    EXPECT_TRUE(Tamber::parseJson(value, text).empty()) << text;
    return value;
}

} // namespace

TEST_F(BridgeTest, EveryBridgedEffectHasItsDescriptorAndOnlyBuiltOnesMakeModules)
{
    static_assert(std::size(bridgedEffects) == 77);
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    const Znt::PluginFactory& registry = *Znt::PluginFactory::getInstance();
    std::set<std::string> listed;
    for (const Bridged& b : bridgedEffects)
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
        EXPECT_EQ(row->pending, !b.built);
        EXPECT_EQ(registry.hasCreator(*row), b.built);

        Owned<ZntEffect> module(effects->createPlugin(id, instrument.get(), "Made"));
        EXPECT_EQ(module != nullptr, b.built);
        if (module != nullptr)
        {
            EXPECT_EQ(&module->getPluginInfo(), &row->info) << "the module answers its row's own descriptor";
            EXPECT_FALSE(module->isProcessingLevelSupported(0));
            EXPECT_TRUE(module->isProcessingLevelSupported(1));
            EXPECT_FALSE(module->acceptsCustomFeedbackPlugin(""));
            EXPECT_FALSE(module->rendersWhenBypassed());
        }
    }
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

TEST_F(BridgeTest, TheUnspecifiedReverbsKeepTheirRowsAndMakeNothing)
{
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    for (const char* id : unspecifiedReverbs)
    {
        SCOPED_TRACE(id);
        const ModuleTableRow* row = Znt::findModuleRow(id);
        ASSERT_NE(row, nullptr) << "presets naming it still find its descriptor";
        EXPECT_TRUE(row->pending);
        EXPECT_EQ(effects->createPlugin(id, instrument.get(), "Reverb"), nullptr);
    }
}

TEST_F(BridgeTest, ABridgedEffectPassesAModuleCheckOfVersionZeroOnly)
{
    const Znt::PluginFactory& registry = *Znt::PluginFactory::getInstance();
    EXPECT_TRUE(registry.checkModuleVersions(json(R"({"@Q7Chorus":0})")));
    EXPECT_FALSE(registry.checkModuleVersions(json(R"({"@Q7Chorus":1})")));
    EXPECT_TRUE(registry.checkModuleVersions(json(R"({"@Q7Phaser":0})"))) << "a row not built is registered all the same";
    const picojson::value versions = registry.getModuleVersions(true);
    ASSERT_TRUE(versions.contains("@Q7Delay"));
    EXPECT_EQ(versions.get("@Q7Delay").get<std::int64_t>(), 0);
    EXPECT_FALSE(registry.getModuleVersions(false).contains("@Q7Delay"));
}
