/*
 * Pins down the table of built-in modules and the factories filled from it, one factory for each
 * module kind. Table rows are compared with the factory entries, with a hand-written sample and
 * with fixed totals; further tests cover creating modules, attaching creators, version checks and
 * teardown. The factories and the registry are global singletons, so what one test attaches would
 * reach the next. The fixture therefore tears them down around each test and lets PluginFactory
 * fill them again.
 */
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

constexpr auto Osc = ModuleKind::Oscillator;
constexpr auto Fx = ModuleKind::Effect;
constexpr auto Mod = ModuleKind::Modulator;
constexpr auto Util = ModuleKind::Utility;
constexpr auto Midi = ModuleKind::MidiPlayer;

// A row as presets, saved states and the product's data know it.
struct KnownRow
{
    ModuleKind kind;
    const char* id;
    const char* name;
    const char* category;
    // Compared as a whole, so a single changed bit fails the row.
    std::uint32_t flags;
    float cpuCost;
    // Zero keeps a module out of the short list that getModuleVersions(false) returns.
    std::int64_t version;
    // Printed when a check on the row fails, to tell the reader what the row stands for.
    const char* why;
};

// A sample of rows with something worth guarding, not the whole table. The flags can be read
// against each other: plain bridged effects have 0x1016 and the pitch shifter 0x1816, so they
// differ in 0x800, which "@Sampler" with 0x80a carries too. That is the bit the reasons describe
// as idle calls.
const KnownRow knownRows[] = {
    {Osc, "@Sampler", "Sampler", "", 0x80a, 0.2f, 0, "the only oscillator with idle calls"},
    {Fx, "@Delay", "Stereo Delay", "Effects", 0x111e, 0.1f, 258, "saved as panelVersion 258; takes a feedback effect"},
    {Fx, "@Granulator", "Granulator", "Effects", 0x111e, 1.0f, 0, "the other feedback host, the heaviest weight"},
    {Fx, "@TRF0", "Butter -12dB", "Filters\\Multi", 0x1e, 0.1f, 0, "built: the 12 dB Butterworth filter"},
    {Fx, "@TRF", "Butter -24dB", "Filters\\Multi", 0x1e, 0.2f, 0, "built: the 24 dB Butterworth filter"},
    {Fx, "@ParallelChain", "FX Group", "Routing", 0x45e, 0.1f, 0, "built: the only module rendered while bypassed"},
    {Fx, "@FxBus", "FX Bus", "Routing", 0xd4, 0.1f, 0, "built: the only bus, global only"},
    {Fx, "@BusSend", "Bus Send", "Routing", 0x3a, 0.1f, 0, "no 0x4 bit, unlike the other effects"},
    {Fx, "@FXVU", "Vu-Meter", "Utility", 0x236, 0.1f, 0, "an analysis effect whose output a chain ignores"},
    {Fx, "@NMDVB", "NomadReverb", "Reverb", 0x1036, 0.5f, 0, "a reverb that follows the transport"},
    {Fx, "@Q7DattorroReverb", "Dattoro Reverb", "Q7", 0x1016, 0.1f, 0, "its display name keeps its spelling"},
    {Fx, "@Q7DattorroReverbSimplified", "Dattoro Reverb (no octaves)", "Q7", 0x1016, 0.1f, 0,
     "so does the plate without octaves"},
    {Fx, "@Q7DiffuserDelay", "DiffusorDelay", "Q7", 0x1016, 0.1f, 0, "id and display name differ in spelling"},
    {Fx, "@Q7PitchShifter", "PitchShifter", "Q7", 0x1816, 0.1f, 0, "a bridged effect with idle calls"},
    {Mod, "lLFX", "LFO (extended)", "LFOs", 0x5e, 0.1f, 0, "an identifier without '@'"},
    {Mod, "lFreeDrawStepper", "Freedraw", "LFOs", 0x1e, 0.1f, 1, "saved as panelVersion 1"},
    {Mod, "nPAft", "Poly Pressure", "MIDI", 0x4a, 0.1f, 0, "per voice, takes MIDI"},
    {Util, "lppres", "Panel Preset", "Utility", 0x16, 0.1f, 0, "a utility between the two modulator groups"},
    {Midi, "@MidiLayerGroupFilter", "Group Filtering", "Filtering", 0x12, 0.1f, 0, "a MIDI player without 0x4"},
};

// Each module base class has its own factory, so an identifier registered under another kind is
// not found here and the result is null.
template <class B>
const typename Tamber::Factory<B>::Entry* entryOf(const std::string& id)
{
    return Tamber::GlobalFactory<B>::getInstance()->find(id);
}

// Turns a kind known at run time into the base class that selects the factory. An identifier
// missing from that factory gives null, which callers see as a failed comparison instead of a
// crash. The final return covers a value outside the listed kinds.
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
    // The order matters: singletons left by earlier tests are dropped first, then the first
    // request for the registry fills the factories. The other way round would throw the fresh
    // registry away.
    void SetUp() override
    {
        Tamber::IExecutionner::executeAll(nullptr);
        PluginFactory::getInstance();
    }
    // Also removes creators and entries a test has added, such as the probe attached to
    // "@Compressor".
    void TearDown() override { Tamber::IExecutionner::executeAll(nullptr); }
};

} // namespace

TEST_F(RegistryTest, TheTableListsTheKindsInRegistrationOrder)
{
    // Runs of one kind: oscillators, effects (own, then bridged), nine modulators,
    // the utilities, eight modulators, the MIDI players.
    const std::vector<std::pair<ModuleKind, std::size_t>> expected{{Osc, 4},  {Fx, 127}, {Mod, 9},
                                                                   {Util, 2}, {Mod, 8},  {Midi, 2}};
    // Adjacent rows of one kind are folded into a pair of kind and count. A new pair opens when
    // the kind changes, so the modulators appear twice, as 9 and 8, instead of being summed to 17.
    std::vector<std::pair<ModuleKind, std::size_t>> runs;
    for (const ModuleTableRow& row : moduleTable())
    {
        if (runs.empty() || runs.back().first != row.kind)
            runs.emplace_back(row.kind, 0);
        ++runs.back().second;
    }
    EXPECT_EQ(runs, expected);
    // 4 + 127 + 9 + 2 + 8 + 2 = 152.
    EXPECT_EQ(moduleTable().size(), 152u);
}

TEST_F(RegistryTest, EveryRowIsRegisteredWithItsOwnDescriptorInItsKind)
{
    for (const ModuleTableRow& row : moduleTable())
    {
        SCOPED_TRACE(row.info.id);
        // The registry hands out the table's own descriptor, which modules answer too.
        EXPECT_EQ(registeredInfo(row.kind, row.info.id), &row.info);
        // These lookups take no kind, so they depend on identifiers being unique in the whole
        // table: two rows sharing one could not both get their own address back.
        EXPECT_EQ(findModuleInfo(row.info.id), &row.info);
        EXPECT_EQ(findModuleRow(row.info.id), &row);
    }
}

TEST_F(RegistryTest, TheRowsThatSavedStatesRelyOnKeepTheirValues)
{
    for (const KnownRow& known : knownRows)
    {
        SCOPED_TRACE(known.id);
        const ModuleTableRow* row = findModuleRow(known.id);
        // Fatal, because the lines below read through the pointer; a missing row therefore ends
        // the test before the remaining rows are checked.
        ASSERT_NE(row, nullptr) << known.why;
        EXPECT_EQ(row->kind, known.kind) << known.why;
        EXPECT_EQ(row->info.name, known.name) << known.why;
        EXPECT_EQ(row->info.category, known.category) << known.why;
        EXPECT_EQ(row->info.flags, known.flags) << known.why;
        EXPECT_FLOAT_EQ(row->info.cpuCost, known.cpuCost) << known.why;
        EXPECT_EQ(row->info.version, known.version) << known.why;
    }
}

// A bridged effect's identifier is "@Q7" plus its class name, and that class name is also its
// display name unless the map lists another. Apart from the idle bit, the other values are the
// same for the whole group, so a new bridged row must fit this pattern or be added to one of the
// two sets.
TEST_F(RegistryTest, BridgedEffectsFollowTheirNamingRule)
{
    const std::map<std::string, std::string> renamed{{"AnimatedReverb", "Animated Reverb"},
                                                     {"DattorroReverb", "Dattoro Reverb"},
                                                     {"DattorroReverbSimplified", "Dattoro Reverb (no octaves)"},
                                                     {"DiffuserDelay", "DiffusorDelay"}};
    const std::set<std::string> withIdle{"AnimatedReverb", "PitchShifter", "TimbraMKII"};
    int bridged = 0;
    for (const ModuleTableRow& row : moduleTable())
    {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (row.info.id.rfind("@Q7", 0) != 0)
            continue;
        SCOPED_TRACE(row.info.id);
        ++bridged;
        // Drops the three characters of the prefix: "@Q7DiffuserDelay" becomes "DiffuserDelay",
        // which the map turns into the display name "DiffusorDelay".
        const std::string className = row.info.id.substr(3);
        EXPECT_EQ(row.kind, Fx);
        EXPECT_EQ(row.info.name, renamed.count(className) != 0 ? renamed.at(className) : className);
        EXPECT_EQ(row.info.category, "Q7");
        EXPECT_EQ(row.info.flags, withIdle.count(className) != 0 ? 0x1816u : 0x1016u);
        EXPECT_FLOAT_EQ(row.info.cpuCost, 0.1f);
        EXPECT_EQ(row.info.version, 0);
    }
    // Without this total the loop would also pass if no row matched the prefix.
    EXPECT_EQ(bridged, 77);
}

TEST_F(RegistryTest, EachKindHoldsExactlyItsModules)
{
    EXPECT_EQ(Tamber::GlobalFactory<ZntOsc>::getInstance()->entries().size(), 4u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntEffect>::getInstance()->entries().size(), 127u);
    // Both runs of modulators in the table, 9 and 8, end up in the same factory.
    EXPECT_EQ(Tamber::GlobalFactory<ZntModulator>::getInstance()->entries().size(), 17u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntUtility>::getInstance()->entries().size(), 2u);
    EXPECT_EQ(Tamber::GlobalFactory<ZntMidiPlayer>::getInstance()->entries().size(), 2u);

    // A set drops repeats, so its size equals the number of rows only if no identifier occurs
    // twice, even under different kinds.
    std::set<std::string> ids;
    for (const ModuleTableRow& row : moduleTable())
        ids.insert(row.info.id);
    EXPECT_EQ(ids.size(), 152u) << "identifiers are unique across all kinds";
}

// Most checks compare a bit with a condition for equality, so they work both ways: the named
// modules must differ and no other row may. A new module that shares one of these traits needs its
// condition extended here.
TEST_F(RegistryTest, FlagsCarryTheTableInvariants)
{
    int withBit20 = 0;
    for (const ModuleTableRow& row : moduleTable())
    {
        SCOPED_TRACE(row.info.id);
        const std::string& id = row.info.id;
        EXPECT_EQ(row.info.flags & 0x1u, 0u);
        // The mask covers the 13 lowest bits, so a flag of 0x2000 or above fails.
        EXPECT_EQ(row.info.flags & ~0x1fffu, 0u);
        // "@FxBus" has 0xd4, where 0x2 is clear; "@Delay" with 0x111e has it set.
        EXPECT_EQ((row.info.flags & 0x2u) == 0, id == "@FxBus");
        // For example, 0x3a of "@BusSend" and 0x4a of "nPAft" both have 0x4 clear, while no
        // oscillator carries it at all.
        const bool without4 =
            row.kind == ModuleKind::Oscillator || id == "@BusSend" || id == "nPAft" || id == "@MidiLayerGroupFilter";
        EXPECT_EQ((row.info.flags & 0x4u) == 0, without4);
        EXPECT_EQ(row.info.hasFlag(ZntPluginInfo::RendersWhenBypassed), id == "@ParallelChain");
        EXPECT_EQ(row.info.hasFlag(ZntPluginInfo::IsEffectsBus), id == "@FxBus");
        EXPECT_EQ(row.info.hasFlag(ZntPluginInfo::AcceptsFeedbackPlugin), id == "@Delay" || id == "@Granulator");
        if ((row.info.flags & 0x20u) != 0)
        {
            EXPECT_EQ(row.kind, ModuleKind::Effect);
            ++withBit20;
        }
    }
    // The loop shows that the bit occurs on effects alone; the total also catches an effect that
    // gains or loses it.
    EXPECT_EQ(withBit20, 19);
}

TEST_F(RegistryTest, AnIdentifierWhoseModuleIsNotBuiltYetMakesNothing)
{
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    auto* modulators = Tamber::GlobalPluginFactory<ZntModulator>::getInstance();
    // Shows that the entry exists, so the null from the effects factory comes from the missing
    // creator and not from an unknown identifier. The modulators factory has no such entry in the
    // first place.
    EXPECT_NE(effects->getFactory()->find("@Compressor"), nullptr);
    EXPECT_EQ(effects->createPlugin("@Compressor", nullptr, "C1"), nullptr);
    EXPECT_EQ(modulators->createPlugin("@Compressor", nullptr, "C1"), nullptr);
}

TEST_F(RegistryTest, TheRegistryAloneMakesNoModuleUntilAFamilyAttachesItsCreator)
{
    PluginFactory& registry = *PluginFactory::getInstance();
    // Holds because the fixture rebuilds the registry for each test, which drops creators attached
    // by earlier ones.
    for (const ModuleTableRow& row : moduleTable())
        EXPECT_FALSE(registry.hasCreator(row)) << row.info.id;
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    EXPECT_EQ(effects->createPlugin("@ParallelChain", nullptr, "Group"), nullptr) << "its family is not linked in";
}

TEST_F(RegistryTest, ACreatorIsAttachedOnlyToAnExistingRowOfItsKind)
{
    PluginFactory& registry = *PluginFactory::getInstance();
    // The three lambdas capture nothing, so the unary plus below can turn each into a plain
    // function pointer. Its return type carries the module kind that is checked against the row.
    const auto probe = [](InstrumentContext* owner, const std::string& name) -> ZntEffect* {
        return new ProbeModule(owner, name);
    };
    const auto other = [](InstrumentContext*, const std::string&) -> ZntEffect* { return nullptr; };
    const auto modulator = [](InstrumentContext*, const std::string&) -> ZntModulator* { return nullptr; };

    EXPECT_FALSE(registry.attachCreator("@NotAModule", +probe)) << "no row";
    EXPECT_FALSE(registry.attachCreator("@compressor", +probe)) << "identifiers compare exactly";
    EXPECT_FALSE(registry.attachCreator("@Compressor", +modulator)) << "the row is an effect";
    EXPECT_FALSE(registry.attachCreator("lLFX", +probe)) << "the row is a modulator";
    // The refused attempt on the modulator row must not have left a creator behind.
    EXPECT_EQ(Tamber::GlobalFactory<ZntModulator>::getInstance()->find("lLFX")->creator, nullptr);

    // Attaching is repeatable for the same function but never replaces: the first call sets the
    // creator, the second finds it already there, and a different function is turned away.
    ASSERT_TRUE(registry.attachCreator("@Compressor", +probe));
    EXPECT_TRUE(registry.attachCreator("@Compressor", +probe)) << "the same creator again changes nothing";
    EXPECT_FALSE(registry.attachCreator("@Compressor", +other)) << "the first creator stays";
    EXPECT_TRUE(registry.hasCreator(*findModuleRow("@Compressor")));

    Owned<ZntEffect> made(
        Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->createPlugin("@Compressor", nullptr, "C"));
    // Tells the two effect creators apart: had the second one replaced the first, the result would
    // be null and so would the cast.
    EXPECT_NE(dynamic_cast<ProbeModule*>(made.get()), nullptr);
}

TEST_F(RegistryTest, IdentifiersAreComparedExactly)
{
    // The fixture fills the factories with the product's modules alone, so the test modules are
    // added after its set-up.
    Testing::registerTestModules();
    ModuleEvents hub;
    Testing::TestProject project;
    // Declared after the hub and the project it points to, so it is destroyed before them; the
    // gain made below goes first of all.
    Testing::TestInstrument instrument(&hub, &project);
    auto* effects = Tamber::GlobalPluginFactory<ZntEffect>::getInstance();

    Owned<ZntEffect> gain(effects->createPlugin(Testing::gainId, &instrument, "G1"));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->getPath(), Testing::gainId);
    EXPECT_FALSE(gain->isStarted()) << "a made module is neither placed nor started";

    // Neither letter case nor a trailing space is forgiven, and an exact identifier still fails in
    // the factory of another kind.
    EXPECT_EQ(effects->createPlugin("@testgain", &instrument, "G2"), nullptr);
    EXPECT_EQ(effects->createPlugin("@TestGain ", &instrument, "G3"), nullptr);
    EXPECT_EQ(
        Tamber::GlobalPluginFactory<ZntModulator>::getInstance()->createPlugin(Testing::gainId, &instrument, "G4"),
        nullptr);
    EXPECT_NE(findModuleInfo("lLFX"), nullptr) << "identifiers without '@' are looked up alike";
    EXPECT_EQ(findModuleInfo("llfx"), nullptr);
}

TEST_F(RegistryTest, TheFirstRegistrationOfAnIdentifierStays)
{
    auto* factory = Tamber::GlobalFactory<ZntEffect>::getInstance();
    const ZntPluginInfo* original = factory->find("@Gain")->info;
    // Static, so the descriptor outlives the test body: the factory works with pointers to
    // descriptors, and its teardown runs after the body has returned.
    static const ZntPluginInfo impostor{"@Gain", "Impostor", "", 0, 99, 1.0f};
    factory->registerCreator("@Gain", nullptr, &impostor);
    EXPECT_EQ(factory->find("@Gain")->info, original);
}

// An unknown identifier or a missing creator yields null, but an exception from a creator is
// neither swallowed nor turned into null, so callers have to expect both outcomes.
TEST_F(RegistryTest, AThrowingConstructorPassesItsExceptionToTheCaller)
{
    Tamber::GlobalFactory<ZntEffect>::getInstance()->registerCreator(
        "@Throwing", [](InstrumentContext*, const std::string&) -> ZntEffect* { throw std::runtime_error("no"); },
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
    // The versions are stored as integers, not as floating-point numbers, which the 64-bit reads
    // below depend on.
    ASSERT_TRUE(members.at("@Delay").is<std::int64_t>());
    EXPECT_EQ(members.at("@Delay").get<std::int64_t>(), 258);
    EXPECT_EQ(members.at("lFreeDrawStepper").get<std::int64_t>(), 1);
    // picojson keeps object members sorted by key, and '@' sorts before 'l', so the text is
    // stable.
    EXPECT_EQ(versioned.serialize(), R"({"@Delay":258,"lFreeDrawStepper":1})");

    const picojson::value all = PluginFactory::getInstance()->getModuleVersions(true);
    ASSERT_EQ(all.get<picojson::object>().size(), 152u);
    for (const auto& [id, version] : all.get<picojson::object>())
        EXPECT_TRUE(version.is<std::int64_t>()) << id;
    EXPECT_EQ(all.get<picojson::object>().at("@Compressor").get<std::int64_t>(), 0);
}

// Each member is an identifier with the lowest version accepted, and one unmet member fails the
// whole check. With "@Delay" installed at 258, minimums of 258 and 257.5 pass and 259 does not. A
// minimum of 0 still requires the identifier to be registered, which separates "@Compressor" from
// "@NotAModule".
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
        // Makes sure the text itself parses, so an expected false comes from the version check and
        // not from a typing error in the table.
        ASSERT_TRUE(picojson::parse(required, c.required).empty()) << c.required;
        EXPECT_EQ(PluginFactory::getInstance()->checkModuleVersions(required), c.expected) << c.why;
    }
}

TEST_F(RegistryTest, TeardownEmptiesTheFactoriesAndTheNextRegistryFillsThemAgain)
{
    // The plain call creates the factory if needed, while the call with true reports an existing
    // one or null. Seeing it present first gives the null after teardown its meaning.
    Tamber::GlobalPluginFactory<ZntEffect>::getInstance();
    ASSERT_NE(Tamber::GlobalPluginFactory<ZntEffect>::getInstance(true), nullptr);

    // Pointers to factories or the registry fetched before this call must not be used after it,
    // which is why each line below asks again.
    Tamber::IExecutionner::executeAll(nullptr);
    EXPECT_EQ(Tamber::GlobalPluginFactory<ZntEffect>::getInstance(true), nullptr);
    EXPECT_EQ(Tamber::Singleton<PluginFactory>::getInstanceIfExists(), nullptr);

    // Asking for the registry is enough to fill the factories again; the last check looks in the
    // effects factory itself, not just in the version list.
    const picojson::value all = PluginFactory::getInstance()->getModuleVersions(true);
    EXPECT_EQ(all.get<picojson::object>().size(), 152u);
    EXPECT_NE(Tamber::GlobalPluginFactory<ZntEffect>::getInstance()->getFactory()->find("@Delay"), nullptr);
}
