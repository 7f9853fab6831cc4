/*
 * Exercises racks of modules: saving and restoring their state, cloning, replacing by name,
 * detaching, and rendering without allocation. Each test drives a rack through its calls, then
 * compares the walked identifiers, the state a probe module recorded, or the probe's running count
 * of destroyed instances. The racks share one instrument, whose registry ties a name to one
 * module, so a test empties one rack before another takes over the same names. Emptying means
 * setting an empty array as the state, because a rack that is merely destroyed leaves its modules
 * alive.
 */
#include "ModuleTestSupport.h"

#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"
#include "tests/support/AllocationCounter.h"

using namespace Znt;
using namespace ModuleTests;

namespace {

// Malformed text gives a non-fatal failure, so the calling test carries on with whatever the
// parser left in the value.
picojson::value parse(const std::string& text)
{
    picojson::value value;
    const std::string error = picojson::parse(value, text);
    EXPECT_TRUE(error.empty()) << error;
    return value;
}

// The identifiers come out in walk order, so comparing the result with a list checks position as
// well as membership.
std::vector<std::string> uidsOf(const Tamber::InternalPluginRack<ZntEffect>& rack)
{
    std::vector<std::string> uids;
    rack.forEach([&](ZntEffect* module) { uids.push_back(module->getUID()); });
    return uids;
}

// A rack of effects whose modules are destroyed with the fixture.
class RackTest : public ModuleFixture
{
protected:
    // The empty state destroys the modules while the rack still lists them; resetting the rack
    // first would leave them alive with nothing holding them. Both steps come before the base
    // teardown, so the instrument the modules were made for is still in place.
    void TearDown() override
    {
        picojson::value none{picojson::array{}};
        rack->setState(none);
        rack.reset();
        ModuleFixture::TearDown();
    }

    // The base set-up runs first, so the rack is built on the instrument as the base fixture has
    // prepared it.
    void SetUp() override
    {
        ModuleFixture::SetUp();
        rack = std::make_unique<ZntPluginRack<ZntEffect>>(instrument.get(), nullptr);
    }

    // The cast is unchecked, so the zero-based index must name a module made from "@TestProbe".
    // After a replacement by another type, as in the test that puts a gain at index 0, that index
    // may no longer be used here.
    ProbeModule* probeAt(std::size_t index)
    {
        Tamber::InternalPluginRack<ZntEffect>::Walk walk(*rack);
        return static_cast<ProbeModule*>(walk.at(index));
    }

    // Owns the rack but not the modules in it; see TearDown for the order this forces.
    std::unique_ptr<ZntPluginRack<ZntEffect>> rack;
};

} // namespace

TEST_F(RackTest, ANewRackWalksNothingAndSavesAnEmptyArray)
{
    int visited = 0;
    rack->forEach([&](ZntEffect*) { ++visited; });
    EXPECT_EQ(visited, 0);
    picojson::value state;
    rack->getState(state);
    EXPECT_EQ(state.serialize(), "[]");
    EXPECT_EQ(rack->getStateString(false), "[]");
}

// The refusal has to come before the old modules are cleared, otherwise "Kept" would be gone. The
// object form with a member "a" is refused here, although EffectsStack reads it.
TEST_F(RackTest, AStateThatIsNotAnArrayKeepsTheModules)
{
    ASSERT_NE(rack->addPlugin("@TestProbe", "Kept"), nullptr);
    picojson::value object = parse(R"({"a":[]})");
    picojson::value number = parse("3");
    EXPECT_FALSE(rack->setState(object));
    EXPECT_FALSE(rack->setState(number));
    EXPECT_EQ(uidsOf(*rack), std::vector<std::string>{"Kept"});
}

TEST_F(RackTest, ASavedRackRestoresItsModulesInOrderAndDestroysTheOldOnes)
{
    ASSERT_NE(rack->addPlugin("@TestProbe", "First"), nullptr);
    ASSERT_NE(rack->addPlugin("@TestProbe", "Second"), nullptr);
    // Set on the second module alone, so a restore that drops parameters or gives them to the
    // wrong module shows up. 0.75 has an exact binary form, which lets the later check compare
    // floats for equality.
    probeAt(1)->setParameter(3, 0.75f);
    picojson::value saved;
    rack->getState(saved);
    ASSERT_EQ(saved.get<picojson::array>().size(), 2u);

    ZntPluginRack<ZntEffect> other(instrument.get(), nullptr);
    // The names must be free again for the restored modules to take them.
    const int destroyedBefore = ProbeModule::destroyedCount;
    picojson::value none{picojson::array{}};
    rack->setState(none);
    EXPECT_EQ(ProbeModule::destroyedCount, destroyedBefore + 2);

    ASSERT_TRUE(other.setState(saved));
    EXPECT_EQ(uidsOf(other), (std::vector<std::string>{"First", "Second"}));
    // No start call is made on the second rack, so setState itself must have started the restored
    // modules.
    other.forEach([](ZntEffect* module) { EXPECT_TRUE(module->isStarted()); });
    {
        // The inner block ends the walk before the rack is emptied below.
        Tamber::InternalPluginRack<ZntEffect>::Walk walk(other);
        EXPECT_EQ(walk.at(1)->getParameter(3), 0.75f);
    }
    picojson::value cleared{picojson::array{}};
    other.setState(cleared);
}

// numClones counts the extra copies, not the total: 2 on "LFO[1]" gives three modules, and 1 on
// "Env" gives two. A trailing index is counted up, while a bare name continues at [2]. Copies
// stand directly behind their source, which puts "Env" at index 3.
TEST_F(RackTest, NumClonesMakesNamedAndIndexedCopies)
{
    picojson::value state = parse(R"([{"path":"@TestProbe","uid":"LFO[1]","instanceName":"LFO[1]","numClones":2},
                                      {"path":"@TestProbe","uid":"Env","numClones":1}])");
    ASSERT_TRUE(rack->setState(state));
    EXPECT_EQ(uidsOf(*rack), (std::vector<std::string>{"LFO[1]", "LFO[2]", "LFO[3]", "Env", "Env[2]"}));

    // Indexes 1 and 2 are the two LFO copies. cloneIndex_ matches the rack position here because
    // the source sits at index 0. The name is one ahead of it: index 1 is "LFO[2]".
    for (std::size_t i : {1u, 2u})
    {
        const picojson::object& received = probeAt(i)->lastState.get<picojson::object>();
        EXPECT_EQ(received.at("cloneIndex_").get<std::int64_t>(), static_cast<std::int64_t>(i));
        EXPECT_EQ(received.at("clonedFrom_").get<std::string>(), "LFO[1]");
        // The input has no such member, so it was added while the copy was being made.
        EXPECT_TRUE(received.at("editorCollapsed").get<bool>());
        EXPECT_EQ(received.at("instanceName").get<std::string>(), "LFO[" + std::to_string(i + 1) + "]");
    }
    // The source gets its state without the clone members; index 4 is "Env[2]", the copy of the
    // second element.
    EXPECT_EQ(probeAt(0)->lastState.get<picojson::object>().count("cloneIndex_"), 0u);
    EXPECT_EQ(probeAt(4)->lastState.get<picojson::object>().at("clonedFrom_").get<std::string>(), "Env");
}

// The limit applies to the copies and the source comes on top, hence 1 + maxClones. A negative
// count makes no copies. The second state also replaces the full rack, which leaves a single
// module.
TEST_F(RackTest, NumClonesIsCapped)
{
    picojson::value huge = parse(R"([{"path":"@TestProbe","uid":"Many","numClones":100000000}])");
    ASSERT_TRUE(rack->setState(huge));
    EXPECT_EQ(rack->size(), 1u + Tamber::InternalPluginRack<ZntEffect>::maxClones);

    picojson::value negative = parse(R"([{"path":"@TestProbe","uid":"One","numClones":-4}])");
    ASSERT_TRUE(rack->setState(negative));
    EXPECT_EQ(uidsOf(*rack), std::vector<std::string>{"One"});
}

// Of the five elements, three name no module that can be made: no path, an empty path and an
// unknown identifier. The last one is built and then refuses its numeric uid, so it alone raises
// the destroyed count. The rack started empty, so no old module adds to that count, and setState
// still reports success.
TEST_F(RackTest, ElementsThatCannotBeMadeAreDroppedOneByOne)
{
    picojson::value state = parse(R"([{"uid":"NoPath"},
                                      {"path":"","uid":""},
                                      {"path":"@NotAModule","uid":"Unknown"},
                                      {"path":"@TestProbe","uid":"Good"},
                                      {"path":"@TestProbe","uid":7}])");
    const int destroyedBefore = ProbeModule::destroyedCount;
    ASSERT_TRUE(rack->setState(state));
    EXPECT_EQ(uidsOf(*rack), std::vector<std::string>{"Good"});
    EXPECT_EQ(ProbeModule::destroyedCount, destroyedBefore + 1) << "a module that refuses its state is destroyed";
}

TEST_F(RackTest, AddingUnderATakenNameReplacesThatModuleInPlace)
{
    ZntEffect* first = rack->addPlugin("@TestProbe", "Fx");
    ASSERT_NE(rack->addPlugin("@TestProbe", "Other"), nullptr);
    ASSERT_NE(first, nullptr);
    // Without an instance name in a state, the module shows its type's display name rather than
    // the uid "Fx".
    EXPECT_EQ(first->getInstanceName(), "Test Probe");

    const int destroyedBefore = ProbeModule::destroyedCount;
    ZntEffect* replacement = rack->addPlugin(Testing::gainId, "Fx");
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(uidsOf(*rack), (std::vector<std::string>{"Fx", "Other"}));
    // Index 1 still holds a probe, so the helper's cast is valid; index 0 is now a gain.
    EXPECT_EQ(probeAt(1)->getUID(), "Other");
    EXPECT_EQ(ProbeModule::destroyedCount, destroyedBefore + 1);
    EXPECT_EQ(instrument->getRegistry()->get("Fx"), replacement);
    EXPECT_EQ(replacement->getInstanceName(), "Test Gain");
    EXPECT_TRUE(replacement->isStarted());
}

// The list, the name and the registry entry must be untouched by the failed call, and the old
// pointer must stay valid because it is read again afterwards.
TEST_F(RackTest, AFailedReplacementLeavesTheNamedModuleAlone)
{
    ZntEffect* kept = rack->addPlugin("@TestProbe", "Fx");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(rack->addPlugin("@NotAModule", "Fx"), nullptr);
    EXPECT_EQ(kept->getUID(), "Fx") << "the name is given up only once the new module exists";
    EXPECT_EQ(instrument->getRegistry()->get("Fx"), kept);
    EXPECT_EQ(uidsOf(*rack), std::vector<std::string>{"Fx"});
}

TEST_F(RackTest, DetachingHandsTheModuleBackUndestroyed)
{
    ZntEffect* only = rack->addPlugin("@TestProbe", "Only");
    EXPECT_EQ(rack->detachPlugin("Missing"), nullptr);
    const int destroyedBefore = ProbeModule::destroyedCount;
    // Detaching passes the duty to destroy the module to the caller, so it goes straight into an
    // owner. The count is compared while that owner is still in scope.
    Owned<ZntEffect> detached(rack->detachPlugin("Only"));
    EXPECT_EQ(detached.get(), only);
    EXPECT_EQ(rack->size(), 0u);
    EXPECT_EQ(ProbeModule::destroyedCount, destroyedBefore);
}

// Unlike addPlugin, createPlugin leaves the rack's list alone: the result is already started, but
// the caller has to own it or hand it to a rack.
TEST_F(RackTest, ACreatedModuleIsStartedAtItsDefaultLevelAndNotListed)
{
    EXPECT_EQ(rack->createPlugin("@NotAModule", "X"), nullptr);
    Owned<ZntEffect> created(rack->createPlugin("@TestProbe", "Made"));
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isStarted());
    EXPECT_EQ(created->getProcessingLevel(), 1);
    EXPECT_EQ(rack->size(), 0u);
}

TEST_F(RackTest, ModulesGoToTheFrontOrTheBack)
{
    rack->addPlugin("@TestProbe", "Middle");
    ZntEffect* front = rack->addPluginToFront("@TestProbe", "Front");
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->getInstanceName(), "Test Probe");
    Owned<ZntEffect> back(rack->createPlugin("@TestProbe", "Back"));
    // The owner must let go when the rack takes the module, or the module would be destroyed at
    // the end of the test while still listed.
    rack->addPlugin(back.release(), true);
    EXPECT_EQ(uidsOf(*rack), (std::vector<std::string>{"Front", "Middle", "Back"}));
    EXPECT_EQ(rack->addPluginToFront("@NotAModule", "Nothing"), nullptr);
}

// Added modules are already started, so they are stopped first; otherwise the check after
// startPlugins would prove nothing.
TEST_F(RackTest, BroadcastsReachEveryModule)
{
    rack->addPlugin("@TestProbe", "A");
    rack->addPlugin("@TestProbe", "B");
    rack->stopPlugins();
    rack->forEach([](ZntEffect* module) { EXPECT_FALSE(module->isStarted()); });
    rack->startPlugins();
    rack->forEach([](ZntEffect* module) { EXPECT_TRUE(module->isStarted()); });
}

TEST_F(RackTest, DestroyingARackLeavesItsModulesAlive)
{
    auto temporary = std::make_unique<ZntPluginRack<ZntEffect>>(instrument.get(), nullptr);
    ZntEffect* survivor = temporary->addPlugin("@TestProbe", "Survivor");
    temporary.reset();
    EXPECT_EQ(instrument->getRegistry()->get("Survivor"), survivor);
    // No rack lists the module any more, so the test has to destroy it by hand.
    survivor->destroy();
}

// The saved form is an object with the modules under "a", yet a bare array of modules is read as
// well. All stacks here use the names "Fx1" and "Fx2" on one instrument, so each is emptied before
// the next is filled.
TEST_F(RackTest, AnEffectsStackSavesAnObjectAndReadsBothForms)
{
    EffectsStack stack(instrument.get(), nullptr);
    stack.addPlugin("@TestProbe", "Fx1");
    stack.addPlugin(Testing::gainId, "Fx2");
    picojson::value saved;
    stack.getState(saved);
    ASSERT_TRUE(saved.is<picojson::object>());
    // A copy, so the bare list used further down does not depend on what happens to the saved
    // value in between.
    const picojson::array modules = saved.get<picojson::object>().at("a").get<picojson::array>();
    ASSERT_EQ(modules.size(), 2u);
    picojson::value cleared{picojson::array{}};
    stack.setState(cleared);

    EffectsStack fromObject(instrument.get(), nullptr);
    ASSERT_TRUE(fromObject.setState(saved));
    std::vector<std::string> objectUids;
    fromObject.forEach([&](ZntEffect* module) { objectUids.push_back(module->getUID()); });
    fromObject.setState(cleared);

    EffectsStack fromArray(instrument.get(), nullptr);
    picojson::value bare{modules};
    ASSERT_TRUE(fromArray.setState(bare));
    std::vector<std::string> arrayUids;
    fromArray.forEach([&](ZntEffect* module) { arrayUids.push_back(module->getUID()); });
    fromArray.setState(cleared);

    EXPECT_EQ(objectUids, (std::vector<std::string>{"Fx1", "Fx2"}));
    EXPECT_EQ(arrayUids, objectUids);

    // An object without the member "a" is refused, unlike an empty array, which clears the stack.
    EffectsStack withoutMember(instrument.get(), nullptr);
    picojson::value empty = parse("{}");
    EXPECT_FALSE(withoutMember.setState(empty));
    EXPECT_EQ(withoutMember.size(), 0u);
    EXPECT_EQ(withoutMember.createPlugin("@NotAModule", "X"), nullptr);
}

// The two refused identifiers belong to effects; a rack looks only among modules of its own kind.
TEST_F(RackTest, AUtilityRackMakesOnlyUtilities)
{
    ZntUtilitiesStack utilities(instrument.get(), nullptr);
    EXPECT_EQ(utilities.createPlugin("@Gain", "G"), nullptr);
    EXPECT_EQ(utilities.createPlugin(Testing::gainId, "G"), nullptr);
    ZntUtility* utility = utilities.addPlugin(Testing::utilityId, "U");
    ASSERT_NE(utility, nullptr);
    EXPECT_EQ(utility->getNumInputs(), 0);
    EXPECT_EQ(utility->getNumOutputs(), 0);
    EXPECT_EQ(utility->getProcessingLevel(), 1);
    picojson::value cleared{picojson::array{}};
    utilities.setState(cleared);
}

// One block is rendered before the counter exists, so work done on first use is not counted. The
// two counted blocks then cover plain rendering as well as a new note and a parameter change.
TEST_F(RackTest, RenderingARackAllocatesNothing)
{
    OscsStack oscillators(instrument.get(), nullptr);
    EffectsStack effects(instrument.get(), nullptr);
    ModulatorsStack modulators(instrument.get(), nullptr);
    ZntOsc* sine = oscillators.addPlugin(Testing::sineId, "Sine");
    ZntEffect* gain = effects.addPlugin(Testing::gainId, "Gain");
    ZntModulator* constant = modulators.addPlugin(Testing::constantId, "Const");
    ASSERT_TRUE(sine && gain && constant);
    // Voices are built ahead of the counter, so whatever they allocate stays outside the measured
    // part.
    sine->rebuildVoices(false, true);
    gain->rebuildVoices(false, true);
    constant->rebuildVoices(false, true);

    // 3 * 32 = 96, which leaves a last piece of 4 frames and so covers a block that does not end
    // on a tick.
    constexpr int frames = 100; // three control ticks of 32 and a remainder
    std::vector<float> a(frames), b(frames), c(frames), d(frames);
    float* dry[] = {a.data(), b.data()};
    float* wet[] = {c.data(), d.data()};
    // The oscillator writes the dry buffers that the gain reads, so it must run before the
    // effects. The modulator is given no audio buffers at all.
    const auto renderBlock = [&] {
        oscillators.forEach([&](ZntOsc* module) { module->processReplacing(nullptr, nullptr, dry, frames); });
        modulators.forEach([&](ZntModulator* module) { module->processReplacing(nullptr, nullptr, nullptr, frames); });
        effects.forEach([&](ZntEffect* module) { module->processReplacing(nullptr, dry, wet, frames); });
    };

    sine->noteOn(0, 69, 100);
    gain->setParameter(3, 0.25f);
    renderBlock();
    TestSupport::AllocationCounter counter;
    renderBlock();
    sine->noteOn(0, 72, 100);
    gain->setParameter(3, 0.5f);
    renderBlock();
    EXPECT_EQ(counter.allocations(), 0u);

    // Guards against a hollow pass: a chain that rendered nothing would allocate nothing too. The
    // buffer holds the last block, rendered after the second note and the change to 0.5.
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i)
        peak = std::max(peak, std::abs(c[static_cast<std::size_t>(i)]));
    EXPECT_GT(peak, 0.1f) << "the sine reached the gain's output";

    // The local stacks would leave their modules alive when they go out of scope, so they are
    // emptied here.
    picojson::value cleared{picojson::array{}};
    oscillators.setState(cleared);
    effects.setState(cleared);
    modulators.setState(cleared);
}
