#include "ModuleTestSupport.h"

#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/registry/ModuleTable.h"
#include "engine/modules/utility/ZntUtility.h"

#include <map>
#include <set>
#include <stdexcept>

using namespace Znt;
using namespace ModuleTests;

namespace {

struct ExpectedRow
{
    ModuleKind kind;
    std::string id;
    std::string name;
    std::string category;
    std::uint32_t flags;
    float cpuCost;
    std::int64_t version = 0;
};

constexpr auto Osc = ModuleKind::Oscillator;
constexpr auto Fx = ModuleKind::Effect;
constexpr auto Mod = ModuleKind::Modulator;
constexpr auto Util = ModuleKind::Utility;
constexpr auto Midi = ModuleKind::MidiPlayer;

// The identifier table as presets and saved states know it, in registration order.
std::vector<ExpectedRow> expectedTable()
{
    std::vector<ExpectedRow> rows{
        {Osc, "@Sampler", "Sampler", "", 0x80a, 0.2f},
        {Osc, "@WTOSC", "Wavetable Osc", "", 0xa, 0.35f},
        {Osc, "@Vireo", "Vireo Osc", "", 0xa, 0.35f},
        {Osc, "@BrevoOsc", "Brevo Osc", "", 0xa, 0.25f},
        {Fx, "@BusSend", "Bus Send", "Routing", 0x3a, 0.1f},
        {Fx, "@Gain", "Gain", "Utility", 0x3e, 0.1f},
        {Fx, "@GranularShifter", "GranularShifter", "Utility", 0x3e, 0.1f},
        {Fx, "@Mono", "Mono", "Utility", 0x3e, 0.1f},
        {Fx, "@VLDRV", "Vellum Drive", "Distortion", 0x3e, 0.2f},
        {Fx, "@Limiter", "Limiter", "Dynamics", 0x3e, 0.1f},
        {Fx, "@NLLimiter", "Non-Linear Limiter", "Dynamics", 0x3e, 0.1f},
        {Fx, "@VLLMT", "Vellum Limiter", "Dynamics", 0x3e, 0.2f},
        {Fx, "@Pan", "Pan", "Utility", 0x3e, 0.1f},
        {Fx, "@RotarySpeaker", "RotarySpeaker", "Effects", 0x1e, 0.1f},
        {Fx, "@Delay", "Stereo Delay", "Effects", 0x111e, 0.1f, 258},
        {Fx, "@Granulator", "Granulator", "Effects", 0x111e, 1.0f},
        {Fx, "@Waveguide", "Waveguide", "Effects", 0x1e, 0.1f},
        {Fx, "@SVF", "2-pole SVF multi", "Filters\\Multi", 0x1e, 0.1f},
        {Fx, "@SVF2", "4-pole SVF multi", "Filters\\Multi", 0x1e, 0.1f},
        {Fx, "@SH101F", "SH101 Filter", "Filters\\LP", 0x1e, 0.25f},
        {Fx, "@VLMFVA1", "Vellum VA1 Filter", "Filters\\Multi", 0x1e, 0.1f},
        {Fx, "@VLMFSVF", "Vellum SVF Filter", "Filters\\Multi", 0x1e, 0.25f},
        {Fx, "@VLMFKorg35", "Vellum Korg35 Filter", "Filters\\Multi", 0x1e, 0.25f},
        {Fx, "@VLMFTarrow", "Vellum Tarrow Filter", "Filters\\Multi", 0x1e, 0.25f},
        {Fx, "@VLMFDiode", "Vellum Diode Filter", "Filters\\Multi", 0x1e, 0.25f},
        {Fx, "@TRF0", "Butter -12dB", "Filters\\Multi", 0x1e, 0.1f},
        {Fx, "@TRF", "Butter -24dB", "Filters\\Multi", 0x1e, 0.2f},
        {Fx, "@KELF", "Driven Low Pass", "Filters\\LP", 0x1e, 0.1f},
        {Fx, "@OTAF", "Vododar Filter", "Filters\\Multi", 0x1e, 0.25f},
        {Fx, "@RCSMPL", "RC multi (fast)", "Filters\\Multi", 0x1e, 0.1f},
        {Fx, "@2PLP", "2-Poles LP", "Filters\\LP", 0x1e, 0.1f},
        {Fx, "@2ZHP", "2-Zeroes HP", "Filters\\HP", 0x1e, 0.1f},
        {Fx, "@XPANDF", "XPander Filter", "Filters\\Multi", 0x1e, 0.1f},
        {Fx, "@Formant", "Formant filter", "Filters\\Others", 0x1e, 0.25f},
        {Fx, "@ParallelChain", "FX Group", "Routing", 0x45e, 0.1f},
        {Fx, "@FxBus", "FX Bus", "Routing", 0xd4, 0.1f},
        {Fx, "@Crossover2", "Crossover (2 bands)", "Routing", 0x5e, 0.1f},
        {Fx, "@Crossover", "Crossover (3 bands)", "Routing", 0x5e, 0.1f},
        {Fx, "@Crossover4", "Crossover (4 bands)", "Routing", 0x5e, 0.1f},
        {Fx, "@MSPR", "Mid-Side Processor", "Routing", 0x5e, 0.1f},
        {Fx, "@Compressor", "Compressor", "Dynamics", 0x1e, 0.1f},
        {Fx, "@SidechainCompressor", "Sidechain Compressor", "Dynamics", 0x16, 0.1f},
        {Fx, "@SidechainGain", "Sidechain Gain", "Dynamics", 0x16, 0.1f},
        {Fx, "@OVERB", "Matrix Reverb", "Reverb", 0x1016, 0.1f},
        {Fx, "@NMDVB", "NomadReverb", "Reverb", 0x1036, 0.5f},
        {Fx, "@FXVU", "Vu-Meter", "Utility", 0x236, 0.1f},
        {Fx, "@ENVFL", "Envelope Follower", "Analysis", 0x236, 0.1f},
        {Fx, "@RMSEST", "RMS Estimation", "Analysis", 0x236, 0.1f},
        {Fx, "@ZCEXT", "Zero Crossing Extractor", "Analysis", 0x236, 0.1f},
        {Fx, "@XTRHPS", "Pitch Detection", "Analysis", 0x236, 0.1f},
        {Fx, "@SampleAndHoldFX", "Sample And Hold", "Effects", 0x7e, 0.1f},
        {Fx, "@Slowdown", "Slowdown", "Effects", 0x3e, 0.1f},
        {Fx, "@WaveFolder", "Wave Folder", "Distortion", 0x3e, 0.1f},
        {Fx, "@DriveShaper", "Drive Shaper", "Distortion", 0x3e, 0.1f},
    };

    const char* bridged[] = {
        "AmpSimulator",      "AnimatedReverb",     "AutoTune",        "Chorus",
        "Compressor",        "DattorroReverb",     "DattorroReverbSimplified",
        "Decimator",         "DeEsser",            "Delay",           "DiffuserDelay",
        "DiffusorDelayMKII", "DigitalDistortion",  "DimensionChorus", "DiodeClip",
        "Distortion",        "DJDelay",            "DoubleVibrato",   "Dyn3Compressor",
        "DynamicDelay",      "EconomyReverb",      "Enhancer",        "Ensemble",
        "Expander",          "FilterTapDelay",     "FinalDelay",      "Flanger",
        "FrequencyShifter",  "FuzzWah",            "Gate",            "GrainCloud",
        "GraphicEQ",         "HalfSpeed",          "HarmonicEQ",      "JunoChorus",
        "KillEQ",            "Maximizer",          "ModReverb",       "MultiChorus",
        "MultiTapDelay",     "NoiseGate",          "NonLinearReverb", "ParametricEQ",
        "Phaser",            "PitchShift",         "PitchShifter",    "ProfiledDistortion",
        "ProfiledEQ",        "Pumper",             "RotarySpeaker",   "SafetyLimiter",
        "Spectral",          "SpringReverb",       "StereoPanTrim",   "StereoReverb",
        "StereoReverbSimplified", "StereoWidth",   "Stutter",         "TalkBox",
        "TapeDelay",         "ThreeBandEQ",        "TimbraMKII",      "Transient",
        "TubeDrive",         "ValveDelay",         "VintageChorus",   "VintageFilter",
        "VintageFlanger",    "VintagePhaser",      "VintageTremolo",  "Vinyl",
        "VinylNoise",        "VocalDoubler",       "VocalHarmonizer", "Vocoder",
        "VolumeMods",        "Zest"};
    std::vector<std::string> bridgedIds;
    for (const char* name : bridged)
        bridgedIds.push_back(std::string("@Q7") + name);
    const std::map<std::string, std::string> renamed{{"AnimatedReverb", "Animated Reverb"},
                                                     {"DattorroReverb", "Dattoro Reverb"},
                                                     {"DattorroReverbSimplified", "Dattoro Reverb (no octaves)"},
                                                     {"DiffuserDelay", "DiffusorDelay"}};
    std::vector<std::string> bridgedNames;
    for (const char* name : bridged)
        bridgedNames.push_back(renamed.count(name) != 0 ? renamed.at(name) : std::string(name));
    for (std::size_t i = 0; i < bridgedIds.size(); ++i)
    {
        const std::string& id = bridgedIds[i];
        const bool wantsIdle = id == "@Q7AnimatedReverb" || id == "@Q7TimbraMKII" || id == "@Q7PitchShifter";
        rows.push_back({Fx, id, bridgedNames[i], "Q7", wantsIdle ? 0x1816u : 0x1016u, 0.1f});
    }

    const std::vector<ExpectedRow> rest{
        {Mod, "lLFX", "LFO (extended)", "LFOs", 0x5e, 0.1f},
        {Mod, "RosslerLfo", "Rossler LFO", "LFOs", 0x1e, 0.1f},
        {Mod, "LorenzLfo", "Lorenz LFO", "LFOs", 0x1e, 0.1f},
        {Mod, "@ADSRxt", "Envelope (extended)", "Envelopes", 0x5e, 0.1f},
        {Mod, "nPAft", "Poly Pressure", "MIDI", 0x4a, 0.1f},
        {Mod, "lInterp", "Interpolator", "Math", 0x1e, 0.1f},
        {Mod, "lFreeDrawStepper", "Freedraw", "LFOs", 0x1e, 0.1f, 1},
        {Mod, "lMAC", "Macro", "Utility", 0x1e, 0.1f},
        {Mod, "lSNAP", "Snapshots", "Utility", 0x16, 0.1f},
        {Util, "lppres", "Panel Preset", "Utility", 0x16, 0.1f},
        {Util, "@ModMatrixSlot", "Mod Matrix Slot", "Utility", 0x16, 0.1f},
        {Mod, "@SMO", "Smoother", "Utility", 0x1e, 0.1f},
        {Mod, "nVSelector", "Output Selector", "Routing", 0x1e, 0.1f},
        {Mod, "nValueMapper", "Value Mapper", "Routing", 0x1e, 0.1f},
        {Mod, "nVPulse", "Value Pulse", "Math", 0x1e, 0.1f},
        {Mod, "nDifferentiator", "Differentiator", "Math", 0x1e, 0.1f},
        {Mod, "nMultiplier", "Multiplier", "Math", 0x1e, 0.1f},
        {Mod, "bClk", "Clock", "MIDI", 0x16, 0.1f},
        {Mod, "nAdder", "Adder", "Math", 0x1e, 0.1f},
        {Midi, "@MidiLayerGroupFilter", "Group Filtering", "Filtering", 0x12, 0.1f},
        {Midi, "@MidiStringArticulation", "String Articulation", "Filtering", 0x16, 0.1f},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

template <class B>
const typename Tamber::Factory<B>::Entry* entryOf(const std::string& id)
{
    return Tamber::GlobalFactory<B>::getInstance()->find(id);
}

const ZntPluginInfo* registeredInfo(ModuleKind kind, const std::string& id)
{
    switch (kind)
    {
        case ModuleKind::Oscillator: return entryOf<ZntOsc>(id) ? entryOf<ZntOsc>(id)->info : nullptr;
        case ModuleKind::Effect: return entryOf<ZntEffect>(id) ? entryOf<ZntEffect>(id)->info : nullptr;
        case ModuleKind::Modulator: return entryOf<ZntModulator>(id) ? entryOf<ZntModulator>(id)->info : nullptr;
        case ModuleKind::Utility: return entryOf<ZntUtility>(id) ? entryOf<ZntUtility>(id)->info : nullptr;
        case ModuleKind::MidiPlayer: return entryOf<ZntMidiPlayer>(id) ? entryOf<ZntMidiPlayer>(id)->info : nullptr;
    }
    return nullptr;
}

// A registry of the product's modules only (no test kit).
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tamber::IExecutionner::executeAll(nullptr);
        PluginFactory::getInstance();
    }
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }
};

} // namespace

TEST_F(RegistryTest, EveryIdentifierIsRegisteredWithItsDescriptorInItsKind)
{
    const std::vector<ExpectedRow> expected = expectedTable();
    const std::vector<ModuleTableRow>& table = moduleTable();
    ASSERT_EQ(expected.size(), 152u);
    ASSERT_EQ(table.size(), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        const ModuleTableRow& row = table[i];
        EXPECT_EQ(row.kind(), expected[i].kind);
        EXPECT_EQ(row.info.id, expected[i].id);
        EXPECT_EQ(row.info.name, expected[i].name);
        EXPECT_EQ(row.info.category, expected[i].category);
        EXPECT_EQ(row.info.flags, expected[i].flags);
        EXPECT_FLOAT_EQ(row.info.cpuCost, expected[i].cpuCost);
        EXPECT_EQ(row.info.version, expected[i].version);
        // The registry hands out the table's own descriptor, which modules answer too.
        EXPECT_EQ(registeredInfo(expected[i].kind, expected[i].id), &row.info);
        EXPECT_EQ(findModuleInfo(expected[i].id), &row.info);
    }
}

TEST_F(RegistryTest, EachKindHoldsExactlyItsModules)
{
    EXPECT_EQ(Tamber::GlobalFactory<ZntOsc>::getInstance()->entries().size(), 4u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntEffect>::getInstance()->entries().size(), 127u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntModulator>::getInstance()->entries().size(), 17u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntUtility>::getInstance()->entries().size(), 2u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntMidiPlayer>::getInstance()->entries().size(), 2u);

    std::set<std::string> ids;
    for (const ModuleTableRow& row : moduleTable())
        ids.insert(row.info.id);
    EXPECT_EQ(ids.size(), 152u) << "identifiers are unique across all kinds";
}

TEST_F(RegistryTest, FlagsCarryTheTableInvariants)
{
    int withBit20 = 0;
    for (const ModuleTableRow& row : moduleTable())
    {
        SCOPED_TRACE(row.info.id);
        const std::string& id = row.info.id;
        EXPECT_EQ(row.info.flags & 0x1u, 0u);
        EXPECT_EQ(row.info.flags & ~0x1fffu, 0u);
        EXPECT_EQ((row.info.flags & 0x2u) == 0, id == "@FxBus");
        const bool without4 = row.kind() == ModuleKind::Oscillator || id == "@BusSend" || id == "nPAft" ||
                              id == "@MidiLayerGroupFilter";
        EXPECT_EQ((row.info.flags & 0x4u) == 0, without4);
        EXPECT_EQ(row.info.hasFlag(ZntPluginInfo::RendersWhenBypassed), id == "@ParallelChain");
        EXPECT_EQ(row.info.hasFlag(ZntPluginInfo::IsEffectsBus), id == "@FxBus");
        EXPECT_EQ(row.info.hasFlag(ZntPluginInfo::AcceptsFeedbackPlugin), id == "@Delay" || id == "@Granulator");
        if ((row.info.flags & 0x20u) != 0)
        {
            EXPECT_EQ(row.kind(), ModuleKind::Effect);
            ++withBit20;
        }
    }
    EXPECT_EQ(withBit20, 19);
}

TEST_F(RegistryTest, AnIdentifierWhoseModuleIsNotBuiltYetMakesNothing)
{
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    auto* modulators = Tamber::GlobalPluginFactory<ZntModulator>::getInstance();
    EXPECT_NE(effects->getFactory()->find("@Compressor"), nullptr);
    EXPECT_EQ(effects->createPlugin("@Compressor", nullptr, "C1"), nullptr);
    EXPECT_EQ(modulators->createPlugin("@Compressor", nullptr, "C1"), nullptr);
}

TEST_F(RegistryTest, IdentifiersAreComparedExactly)
{
    Testing::registerTestModules();
    PluginEvents hub;
    Testing::TestProject project;
    Testing::TestInstrument instrument(&hub, &project);
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();

    Owned<ZntEffect> gain(effects->createPlugin(Testing::gainId, &instrument, "G1"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getPath(), Testing::gainId);
    EXPECT_FALSE(gain->isStarted()) << "a made module is neither placed nor started";

    EXPECT_EQ(effects->createPlugin("@testgain", &instrument, "G2"), nullptr);
    EXPECT_EQ(effects->createPlugin("@TestGain ", &instrument, "G3"), nullptr);
    EXPECT_EQ(Tamber::GlobalPluginFactory<ZntModulator>::getInstance()->createPlugin(Testing::gainId, &instrument, "G4"),
              nullptr);
    EXPECT_NE(findModuleInfo("lLFX"), nullptr) << "identifiers without '@' are looked up alike";
    EXPECT_EQ(findModuleInfo("llfx"), nullptr);
}

TEST_F(RegistryTest, TheFirstRegistrationOfAnIdentifierStays)
{
    auto* factory = Tamber::GlobalFactory<ZntEffect>::getInstance();
    const ZntPluginInfo* original = factory->find("@Gain")->info;
    static const ZntPluginInfo impostor{"@Gain", "Impostor", "", 0, 99, 1.0f};
    factory->registerCreator("@Gain", &moduleNotBuiltYet<ZntEffect>, &impostor);
    EXPECT_EQ(factory->find("@Gain")->info, original);
}

TEST_F(RegistryTest, AThrowingConstructorPassesItsExceptionToTheCaller)
{
    Tamber::GlobalFactory<ZntEffect>::getInstance()->registerCreator(
        "@Throwing", [](ZntInstrument*, const std::string&) -> ZntEffect* { throw std::runtime_error("no"); },
        nullptr);
    EXPECT_THROW(Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin("@Throwing", nullptr, "T"),
                 std::runtime_error);
}

TEST_F(RegistryTest, ModuleVersionsListTheVersionedModulesOrAll)
{
    const picojson::value versioned = PluginFactory::getInstance()->getModuleVersions(false);
    ASSERT_TRUE(versioned.is<picojson::object>());
    const auto& members = versioned.get<picojson::object>();
    ASSERT_EQ(members.size(), 2u);
    ASSERT_TRUE(members.at("@Delay").is<std::int64_t>());
    EXPECT_EQ(members.at("@Delay").get<std::int64_t>(), 258);
    EXPECT_EQ(members.at("lFreeDrawStepper").get<std::int64_t>(), 1);
    EXPECT_EQ(versioned.serialize(), R"({"@Delay":258,"lFreeDrawStepper":1})");

    const picojson::value all = PluginFactory::getInstance()->getModuleVersions(true);
    ASSERT_EQ(all.get<picojson::object>().size(), 152u);
    for (const auto& [id, version] : all.get<picojson::object>())
        EXPECT_TRUE(version.is<std::int64_t>()) << id;
    EXPECT_EQ(all.get<picojson::object>().at("@Compressor").get<std::int64_t>(), 0);
}

TEST_F(RegistryTest, VersionCheckNeedsEveryModuleAtItsMinimum)
{
    struct Case
    {
        const char* required;
        bool expected;
        const char* why;
    };
    const Case cases[] = {
        {R"({"@Delay":258})", true, "installed version equals the minimum"},
        {R"({"@Delay":259})", false, "installed version is older"},
        {R"({"@Delay":1,"lFreeDrawStepper":1})", true, "every member satisfied"},
        {R"({"@Compressor":0})", true, "a version-0 module is installed too"},
        {R"({"@NotAModule":0})", false, "an identifier that is not registered"},
        {R"({"@delay":1})", false, "identifiers compare exactly"},
        {R"({})", true, "nothing required"},
        {R"({"@Delay":"258"})", false, "a minimum that is not a number"},
        {R"({"@Delay":257.5})", true, "a fractional minimum compares as a number"},
        {R"([])", false, "not an object"},
    };
    for (const Case& c : cases)
    {
        picojson::value required;
        ASSERT_TRUE(picojson::parse(required, c.required).empty()) << c.required;
        EXPECT_EQ(PluginFactory::getInstance()->checkModuleVersions(required), c.expected) << c.why;
    }
}

TEST_F(RegistryTest, TeardownEmptiesTheFactoriesAndTheNextRegistryFillsThemAgain)
{
    Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    ASSERT_NE(Tamber::GlobalPluginFactory<ZntEffect>::getInstance(true), nullptr);

    Tamber::IExecutionner::executeAll(nullptr);
    EXPECT_EQ(Tamber::GlobalPluginFactory<ZntEffect>::getInstance(true), nullptr);
    EXPECT_EQ(Tamber::Singleton<PluginFactory>::getInstanceIfExists(), nullptr);

    const picojson::value all = PluginFactory::getInstance()->getModuleVersions(true);
    EXPECT_EQ(all.get<picojson::object>().size(), 152u);
    EXPECT_NE(Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->getFactory()->find("@Delay"), nullptr);
}
