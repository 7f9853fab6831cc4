/*
 * Makes the product's modules in racks around a test instrument and checks how they take a saved
 * state: in full when its values fit, with an exactly worded message when one does not. Many tests
 * hand a small state to leftOutOf or leftOutOfState, which make a module "X", load it, let it
 * report and destroy it, then compare the instrument's unusableMembers with the expected text.
 * Others apply module lists to a temporary rack, or measure a state with a StateFootprint. The
 * racks, the list of made modules and the instrument's message lists are shared by all steps of a
 * test, so modules and messages must be cleared away between cases.
 */
#include "engine/modules/base/StateMembers.h"
#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "engine/modules/racks/EffectsStack.h"
#include "engine/modules/racks/ModulatorsStack.h"
#include "engine/modules/racks/OscsStack.h"
#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/registry/StateFootprint.h"
#include "engine/modules/testing/TestModules.h"
#include "engine/modules/utility/ZntUtilitiesStack.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/JsonValueSerializer.h"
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
    // The families attach after the fresh start and before the instrument starts, so the product's
    // modules are registered by the time a test makes its first one.
    void SetUp() override
    {
        Znt::Testing::startWithFreshRegistry();
        Znt::registerModuleFamilies(*Znt::PluginFactory::getInstance());
        instrument.start();
    }

    void TearDown() override
    {
        // remove() erases from made, so the loop walks a copy; walking made itself would leave the
        // iterator invalid after the first module.
        const std::vector<Znt::ZntPlugin*> left = made;
        for (Znt::ZntPlugin* module : left)
            if (remove(module->getUID()))
                module->destroy();
        // Work still queued runs here, after the modules are destroyed but while the fixture's
        // racks and instrument exist, since members are destroyed only after TearDown. The UI
        // thread is reset last.
        Tamber::IExecutionner::executeAll(nullptr);
        Platform::UiThread::reset();
    }

    /** A module of the product for id under uid, in the rack of its kind, as a state's rack makes it. */
    Znt::ZntPlugin* make(const std::string& id, const std::string& uid)
    {
        const Znt::ModuleTableRow* row = Znt::findModuleRow(id);
        EXPECT_NE(row, nullptr) << id;
        Znt::ZntPlugin* module = nullptr;
        // EXPECT_NE does not stop the test, so an id without a row must not be dereferenced here:
        // it falls back to the effects rack, and the check on the result follows.
        switch (row != nullptr ? row->kind : Znt::ModuleKind::Effect)
        {
        case Znt::ModuleKind::Oscillator: module = oscillators.addPlugin(id, uid); break;
        case Znt::ModuleKind::Effect: module = effects.addPlugin(id, uid); break;
        case Znt::ModuleKind::Modulator: module = modulators.addPlugin(id, uid); break;
        case Znt::ModuleKind::Utility: module = utilities.addPlugin(id, uid); break;
        case Znt::ModuleKind::MidiPlayer: module = players.addPlugin(id, uid); break;
        }
        EXPECT_NE(module, nullptr) << id;
        // Null is kept out of made, which lets TearDown, remove and destroy use its entries
        // without a check.
        if (module != nullptr)
            made.push_back(module);
        return module;
    }

    /** Takes the module of uid out of its rack; false when no rack holds it. */
    bool remove(const std::string& uid)
    {
        // The racks are asked in turn, and once one gives up the module the later ones are left
        // alone. A uid that no rack holds leaves module null.
        Znt::ZntPlugin* module = oscillators.detachPlugin(uid);
        module = module != nullptr ? module : effects.detachPlugin(uid);
        module = module != nullptr ? module : modulators.detachPlugin(uid);
        module = module != nullptr ? module : utilities.detachPlugin(uid);
        module = module != nullptr ? module : players.detachPlugin(uid);
        // With a null module this erases nothing, because make() stores no null.
        made.erase(std::remove(made.begin(), made.end(), module), made.end());
        return module != nullptr;
    }

    /** Destroys the module of uid. */
    void destroy(const std::string& uid)
    {
        // The pointer is looked up before remove(), which reports just success and drops the
        // module from made. An unknown uid does nothing, so callers may call this even when making
        // the module failed.
        Znt::ZntPlugin* module = nullptr;
        for (Znt::ZntPlugin* candidate : made)
            if (candidate->getUID() == uid)
                module = candidate;
        if (module != nullptr && remove(uid))
            module->destroy();
    }

    /**
     * What a fresh module of id "X" did not take of a state of these members (besides its
     * path and uid), as a state's load tells it once every module is made; the module is
     * gone after.
     */
    std::vector<std::string> leftOutOfState(const std::string& id, const picojson::value& given)
    {
        // The module joins the fixture's racks, next to those a test made before, so its state can
        // name them by uid. "X" is also the name the expected messages spell out.
        Znt::ZntPlugin* module = make(id, "X");
        if (module == nullptr)
            return {"no module"};
        // Messages of an earlier case are dropped first, so the result holds what was said from
        // here on.
        instrument.unusableMembers.clear();
        instrument.setSettingState(true);
        // setState gets a copy because given is const; the report below then compares the module
        // with the state as it was handed in.
        picojson::value copy = given;
        EXPECT_TRUE(module->setState(copy)) << id;
        module->cachePresetParameters(0);
        module->cachePresetParameters(1);
        // The report comes after setState and both cachePresetParameters calls, and before the
        // setting-state flag is lowered, so the module is asked once its loading steps are done.
        module->reportWhatItCouldNotTake(given);
        instrument.setSettingState(false);
        destroy("X");
        return instrument.unusableMembers;
    }

    // Wraps members, the inside of a JSON object without its braces, into a whole state. For
    // "@BusSend" and "busNumber":1 the text is {"path":"@BusSend","uid":"X","busNumber":1}. Empty
    // members also drop the comma, which would otherwise stand before the closing brace and break
    // the JSON.
    std::vector<std::string> leftOutOf(const std::string& id, const std::string& members)
    {
        picojson::value given;
        std::string error;
        EXPECT_TRUE(Tamber::Serializable::parseStateText(
            R"({"path":")" + id + R"(","uid":"X")" + (members.empty() ? "" : ",") + members + "}", given, error))
            << members << ": " << error;
        return leftOutOfState(id, given);
    }

    /** What a module of id writes of itself, fresh, and the members it lists besides. */
    picojson::value writtenBy(const std::string& id, Znt::StateMembers& members)
    {
        // If the module cannot be made, the result is an empty object and members stays as given,
        // so a caller can still read the result as an object.
        Znt::ZntPlugin* module = make(id, "X");
        picojson::value written{picojson::object{}};
        if (module != nullptr)
        {
            module->getState(written);
            module->listStateMembers(members);
        }
        // Destroyed before returning, so that "X" is free again when leftOutOfState makes its own
        // module under that uid.
        destroy("X");
        return written;
    }

    /** The demo product's presets, by file name. */
    static std::vector<std::filesystem::path> demoPresets()
    {
        // Files with another extension are skipped. A directory iterator gives no particular
        // order, so the paths are sorted to make runs and their failures come in the same order
        // everywhere.
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTOR_DEMO_DATA) + "/presets"))
            if (entry.path().extension() == ".zntp")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    // Reads the file in binary mode so that its bytes reach the parser unchanged. A text that does
    // not parse fails the test, yet the function still returns, so the caller goes on with
    // whatever state holds.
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
        // A state may lack a list; the null pointer then means there is nothing to apply.
        if (list == nullptr)
            return;
        // Each call has a rack of its own, so its modules are in neither the fixture's racks nor
        // made. TearDown would not find them, which is why they are destroyed here.
        Rack rack(&instrument, nullptr);
        rack.setStateFromCopy(*list);
        rack.forEach([](auto* module) { module->destroy(); });
    }

    // Declaration order matters: the instrument takes the addresses of hub and project, and the
    // racks take the instrument's. Members are destroyed in reverse, so the racks go before the
    // instrument, and the instrument before what it points to.
    Znt::ModuleEvents hub;
    Znt::Testing::TestProject project;
    TestInstrument instrument{&hub, &project};
    Znt::OscsStack oscillators{&instrument, nullptr};
    Znt::EffectsStack effects{&instrument, nullptr};
    Znt::ModulatorsStack modulators{&instrument, nullptr};
    Znt::ZntUtilitiesStack utilities{&instrument, nullptr};
    Znt::ZntMidiPlayersStack players{&instrument, nullptr};
    // The modules make() returned that remove() has not taken out since, in the order they were
    // made. TearDown destroys what is left in it.
    std::vector<Znt::ZntPlugin*> made;
};

// A value of a listed member's kind that every module takes: a choice's last index, the
// empty text (a uid naming no module), the empty list and object, a switch off, zero.
picojson::value valueFor(const Znt::StateMembers::Member& member)
{
    // Index members are decided before the kinds, since a plain number such as zero would not try
    // the end of their range. A choice from 0 to 2 gives 2.
    if (member.namesIndex && member.parameterOf.empty())
        return picojson::value(member.highest);
    // The valid range of a parameter index depends on another module, so the member's own value
    // for "none" is used, or 0 when it has no such value.
    if (member.namesIndex)
        return picojson::value(member.none.value_or(0));
    // kinds is a set of bits, and the first match in this order decides: a member that takes both
    // text and numbers gets the empty text. What matches none of the tests gets an empty object.
    if ((member.kinds & Znt::TextKind) != 0)
        return picojson::value(std::string());
    if ((member.kinds & Znt::NumberKind) != 0)
        return picojson::value(std::int64_t{0});
    if ((member.kinds & Znt::SwitchKind) != 0)
        return picojson::value(false);
    if ((member.kinds & Znt::ListKind) != 0)
        return picojson::value(picojson::array{});
    return picojson::value(picojson::object{});
}

// Where a message says a member stands.
std::string placeOf(const Znt::StateMembers::Member& member)
{
    // This wording is compared character by character with the module's message. A top-level
    // busNumber gives "busNumber" of the module "X"; a member within another object gives "grid"
    // in the settings of the module "X".
    return "\"" + member.key + "\"" + (member.within.empty() ? " of" : " in the settings of") + " the module \"X\"";
}

} // namespace

TEST_F(ProductStateTest, EveryDemoPresetTakesFarLessThanTheMemoryAStateMay)
{
    const std::vector<std::filesystem::path> presets = demoPresets();
    // The exact count stops the test when the folder is empty or incomplete; otherwise a loop over
    // no files would pass. It has to change along with the number of presets.
    ASSERT_EQ(presets.size(), 31u);
    for (const std::filesystem::path& file : presets)
    {
        // As the instrument measures it: at 192 kHz, 16 notes of 4 voices for a module playing per voice.
        Znt::StateFootprint footprint(192000.0, 16 * 4, &project);
        // The footprint is new for each file, so presets do not add up. More than zero modules
        // shows that the state was really counted, without which the upper bound would prove
        // nothing.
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
        // "fxs" comes in two shapes: an object with the list under "a", or the list itself. If it
        // is missing, the null pointer goes through and applyList skips it. The local name hides
        // the fixture's effects rack.
        applyList<Znt::EffectsStack>(
            effects != nullptr && effects->is<picojson::object>() ? Tamber::Json::member(*effects, "a") : effects);
        applyList<Znt::ModulatorsStack>(Tamber::Json::member(state, "mods"));
        applyList<Znt::ZntMidiPlayersStack>(Tamber::Json::member(state, "midiPlayers"));
        applyList<Znt::ZntUtilitiesStack>(Tamber::Json::member(state, "utilities"));
        // Each layer carries lists of its own, applied one after another to separate racks just
        // like the instrument's lists above.
        if (const picojson::value* layers = Tamber::Json::member(state, "layers"); layers != nullptr)
            for (const picojson::value& layer : layers->get<picojson::array>())
            {
                applyList<Znt::OscsStack>(Tamber::Json::member(layer, "oscs"));
                applyList<Znt::EffectsStack>(Tamber::Json::member(layer, "fxs"));
                applyList<Znt::ModulatorsStack>(Tamber::Json::member(layer, "mods"));
            }
        EXPECT_EQ(instrument.unknownModules, std::vector<std::string>{}) << file;
        EXPECT_EQ(instrument.unusableMembers, std::vector<std::string>{}) << file;
        // Messages gather over all lists of one preset and are cleared here, so a failure is
        // reported for the file that caused it and not again for the following ones.
        instrument.unknownModules.clear();
        instrument.unusableMembers.clear();
    }
}

TEST_F(ProductStateTest, DemoChainWithItsReverbListedAHundredTimesMeasuresFarOverTheBound)
{
    // A few hundred bytes of zlib that took about a gigabyte once built.
    picojson::value state = read(std::string(VANTOR_DEMO_DATA) + "/presets/Demo Chain.zntp");
    // This is a reference into state, so the changes below alter the very list that is measured
    // later.
    picojson::array& effects = state.get<picojson::object>()["fxs"].get<picojson::object>()["a"].get<picojson::array>();
    const auto reverb = std::find_if(effects.begin(), effects.end(), [](const picojson::value& entry) {
        return Tamber::Json::stringOr(entry, "path") == "@OVERB";
    });
    // The test must stop here if the reverb is missing, because the next line dereferences the
    // iterator.
    ASSERT_NE(reverb, effects.end());
    // Copied out before clear(), which destroys the entry and invalidates the iterator to it.
    const picojson::value one = *reverb;
    effects.clear();
    for (int i = 0; i < 100; ++i)
    {
        picojson::value copy = one;
        // Each copy gets its own uid, Reverb0 to Reverb99, so the hundred entries are distinct
        // modules.
        copy.get<picojson::object>()["uid"] = picojson::value("Reverb" + std::to_string(i));
        effects.push_back(copy);
    }
    Znt::StateFootprint footprint(192000.0, 16 * 4, &project);
    footprint.addInstrumentState(state);
    // clear() also removed the list's other effects, leaving 100 reverbs + 1 LFO + 1 macro = 102.
    EXPECT_EQ(footprint.getModules(), 102.0) << "the reverbs, the LFO and the macro";
    // 900 MiB is about three and a half times the 256 MiB that a state may take, so the check
    // leaves a wide margin.
    EXPECT_GT(footprint.getBytes(), 900.0 * 1024.0 * 1024.0);
}

TEST_F(ProductStateTest, EveryMemberEveryModuleReadsGivenAValueOfItsKindNamesNothing)
{
    for (const std::string& id : Znt::listedModuleIds())
    {
        // What it writes of itself, and each member it reads besides (or names) at a value
        // it takes: a choice at its last index.
        Znt::StateMembers members;
        // Starting from what the module writes of itself gives a state it should take; the members
        // it lists are then added to that.
        picojson::value given = writtenBy(id, members);
        // A reference into given: what is set through own is part of the state handed to
        // leftOutOfState.
        picojson::object& own = given.get<picojson::object>();
        // Required members keep what the module wrote, and members inside any object but
        // pluginSettings are passed over. A choice whose highest index is below its lowest has no
        // valid value to give.
        for (const Znt::StateMembers::Member& member : members.all())
        {
            // A member that names one of nothing (an older send's bus where there is none) has no such value.
            if (member.required || (!member.within.empty() && member.within != "pluginSettings") ||
                (member.namesIndex && member.parameterOf.empty() && member.highest < member.lowest))
                continue;
            picojson::object* where = &own;
            if (!member.within.empty())
            {
                // operator[] inserts a null value for a missing key, so the settings object is
                // created here before get() is asked for it.
                if (!own[member.within].is<picojson::object>())
                    own[member.within] = picojson::value(picojson::object{});
                where = &own[member.within].get<picojson::object>();
            }
            // A value the module wrote itself stays, except for an index, which is overwritten to
            // reach the end of its range: a choice written as 0 with a highest index of 2 becomes
            // 2.
            if (where->count(member.key) == 0 || member.namesIndex)
                (*where)[member.key] = valueFor(member);
        }
        EXPECT_EQ(leftOutOfState(id, given), std::vector<std::string>{})
            << id << ": " << Tamber::JsonValueSerializer::toString(given);

        // A choice one past its last, or before its first, names nothing: it is named.
        for (const Znt::StateMembers::Member& member : members.all())
        {
            if (!member.namesIndex || !member.parameterOf.empty() || member.required ||
                (!member.within.empty() && member.within != "pluginSettings"))
                continue;
            // A range of 0 to 2 tries 3 and -1. An empty range, from 0 to -1, tries 0 and -1, so a
            // choice among nothing must refuse both.
            for (const std::int64_t wrong : {member.highest + 1, member.lowest - 1})
            {
                // Each wrong value goes into a new copy of the accepted state, so it is the one
                // thing wrong and exactly one message is expected.
                picojson::value damaged = given;
                picojson::object& object = damaged.get<picojson::object>();
                (member.within.empty() ? object : object[member.within].get<picojson::object>())[member.key] =
                    picojson::value(wrong);
                EXPECT_EQ(leftOutOfState(id, damaged),
                          std::vector<std::string>{placeOf(member) + " (no " + member.what + " has the index " +
                                                   std::to_string(wrong) + ")"})
                    << id;
            }
        }
    }
}

// The ranges are spelled out here instead of being read from the modules' own member lists, so a
// changed range shows up even when the module's list changes with it.
TEST_F(ProductStateTest, EveryMemberThatNamesAChoiceByItsIndexNamesOneOrIsNamed)
{
    // Each member of a module's state or settings that names something by its index: the
    // last one it may name, and the first beyond it.
    const struct
    {
        const char* id;
        const char* key;
        bool inSettings;
        // The highest index the module takes; 0 up to this value are valid, so the number of
        // choices is one more.
        std::int64_t last;
        // The noun the message uses for the choice, as in "no feedback mode has the index 3".
        const char* what;
    } cases[] = {
        {"@Delay", "feedbackMode", true, 2, "feedback mode"},
        {"@ENVFL", "sourceSelection", true, 2, "source"},
        {"@RMSEST", "sourceSelection", true, 2, "source"},
        {"@ZCEXT", "sourceSelection", true, 2, "source"},
        {"@XTRHPS", "sourceSelection", true, 2, "source"},
        {"@KELF", "oversample", true, 2, "oversampling"},
        {"@OTAF", "oversample", true, 2, "oversampling"},
        {"@SH101F", "oversample", true, 2, "oversampling"},
        {"@SVF", "accuracy", true, 4, "accuracy"},
        {"@SVF2", "accuracy", true, 4, "accuracy"},
        {"nVSelector", "interpolationMode", true, 2, "interpolation mode"},
        {"lFreeDrawStepper", "startJumpMode", true, 6, "jump mode"},
        {"lFreeDrawStepper", "releaseJumpMode", true, 6, "jump mode"},
        {"lFreeDrawStepper", "bypassJumpMode", true, 6, "jump mode"},
        {"@ADSRxt", "globalTriggeringMode", true, 3, "triggering mode"},
        {"lLFX", "retriggerWhenDisablingOneShot", true, 3, "retrigger mode"},
    };
    for (const auto& c : cases)
    {
        // Builds the member text for one value: feedbackMode with 3 becomes
        // "pluginSettings":{"feedbackMode":3}, or the bare member when it stands at the top of the
        // state.
        const auto members = [&c](std::int64_t value) {
            const std::string member = "\"" + std::string(c.key) + "\":" + std::to_string(value);
            return c.inSettings ? R"("pluginSettings":{)" + member + "}" : member;
        };
        const std::string place =
            "\"" + std::string(c.key) + "\"" + (c.inSettings ? " in the settings of" : " of") + " the module \"X\"";
        EXPECT_EQ(leftOutOf(c.id, members(c.last)), std::vector<std::string>{}) << c.id << " " << c.key;
        EXPECT_EQ(leftOutOf(c.id, members(0)), std::vector<std::string>{}) << c.id << " " << c.key;
        // For a last index of 2 these are 3, -1 and 99: just past the end, just before the start,
        // and far outside.
        for (const std::int64_t wrong : {c.last + 1, std::int64_t{-1}, std::int64_t{99}})
            EXPECT_EQ(
                leftOutOf(c.id, members(wrong)),
                std::vector<std::string>{place + " (no " + c.what + " has the index " + std::to_string(wrong) + ")"})
                << c.id << " " << c.key;
    }
}

TEST_F(ProductStateTest, AMemberThatNamesAModuleOrItsParameterNamesOneThatIsThere)
{
    // The modules a state's members name: a gain (parameters 0 to 5), and two FX buses
    // ("Bus1" and "Bus2", as an older state's buses are made).
    ASSERT_NE(make("@Gain", "Other"), nullptr);
    // These stay in the fixture's racks for the whole test, since leftOutOf destroys just "X";
    // every case below can therefore refer to them.
    ASSERT_NE(make("@FxBus", "Bus1"), nullptr);
    ASSERT_NE(make("@FxBus", "Bus2"), nullptr);
    // Taken from the module itself, so the cases follow its parameter count: with parameters 0 to
    // 5, last is 5 and beyond is 6.
    const int lastOfGain = effects.find("Other")->getNumParameters() - 1;
    const std::string last = std::to_string(lastOfGain);
    const std::string beyond = std::to_string(lastOfGain + 1);
    // A dtu member holds a module's uid and the dtp member of the same number an index among that
    // module's parameters. Index -1 is accepted as naming none, while -2 is refused; with an empty
    // uid the index draws no message. busNumber counts from 0, so with two buses 1 is the last
    // valid number and 2 is refused.
    const struct
    {
        const char* id;
        std::string members;
        std::string named; ///< empty: nothing
    } cases[] = {
        // A knob's or a snapshot input's display borrowed from a module's parameter.
        {"lMAC", R"("pluginSettings":{"dtu1":"Other","dtp1":)" + last + "}", ""},
        {"lMAC", R"("pluginSettings":{"dtu4":"Other","dtp4":-1})", ""},
        {"lMAC", R"("pluginSettings":{"dtu1":"","dtp1":3})", ""},
        {"lMAC", R"("pluginSettings":{"dtu2":"Other","dtp2":)" + beyond + "}",
         R"("dtp2" in the settings of the module "X" (no parameter of the module "Other" has the index )" + beyond +
             ")"},
        {"lMAC", R"("pluginSettings":{"dtu1":"Nowhere","dtp1":0})",
         R"("dtu1" in the settings of the module "X" (no module has the uid "Nowhere"))"},
        {"lSNAP", R"("pluginSettings":{"dtu8":"Other","dtp8":)" + last + "}", ""},
        {"lSNAP", R"("pluginSettings":{"dtu8":"Other","dtp8":-2})",
         R"("dtp8" in the settings of the module "X" (no parameter of the module "Other" has the index -2))"},
        // An older send's bus by its number.
        {"@BusSend", R"("busNumber":1)", ""},
        {"@BusSend", R"("busNumber":2)", R"("busNumber" of the module "X" (no bus has the index 2))"},
        {"@BusSend", R"("bus":"Bus2")", ""},
        {"@BusSend", R"("bus":"Bus3")", R"("bus" of the module "X" (no module has the uid "Bus3"))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leftOutOf(c.id, c.members),
                  c.named.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.named})
            << c.id << ": " << c.members;
}

TEST_F(ProductStateTest, EveryEntryOfAnArrayAModuleKeepsIsOfTheKindItTakes)
{
    // A snapshot grid of 512 numbers; the string articulation's notes and names.
    std::string grid;
    // The text sits at index 4, which the message calls entry 5 because it counts from one. The
    // other 511 entries are valid, so nothing else can be named.
    for (int i = 0; i < 512; ++i)
        grid += std::string(i == 0 ? "" : ",") + (i == 4 ? R"("x")" : "0.25");
    // The second row repairs a copy of the grid by replacing the three characters "x" with 0.5,
    // which shows that the bad entry alone caused the first row's message. Whole numbers are
    // checked by value as well as by kind: 33.5 is refused where 33 is taken.
    const struct
    {
        const char* id;
        std::string members;
        std::string named; ///< empty: nothing
    } cases[] = {
        {"lSNAP", R"("pluginSettings":{"grid":[)" + grid + "]}",
         R"(entry 5 of "grid" in the settings of the module "X" (a number expected))"},
        {"lSNAP", R"("pluginSettings":{"grid":[)" + std::string(grid).replace(grid.find(R"("x")"), 3, "0.5") + "]}",
         ""},
        {"@MidiStringArticulation", R"("pluginSettings":{"notes":[28,"33",38,43]})",
         R"(entry 2 of "notes" in the settings of the module "X" (a whole number expected))"},
        {"@MidiStringArticulation", R"("pluginSettings":{"notes":[28,33.5]})",
         R"(entry 2 of "notes" in the settings of the module "X" (a whole number expected))"},
        {"@MidiStringArticulation", R"("pluginSettings":{"articulation":["E",5,"D"]})",
         R"(entry 2 of "articulation" in the settings of the module "X" (a string expected))"},
        {"@MidiStringArticulation", R"("pluginSettings":{"notes":[40,45,50],"articulation":["A","D","G"]})", ""},
        {"lFreeDrawStepper", R"("steps":[0.5,true])", R"(entry 2 of "steps" of the module "X" (a number expected))"},
        {"lLFX", R"("pluginSettings":{"startPhases":[0.5,"half"]})",
         R"(entry 2 of "startPhases" in the settings of the module "X" (a number expected))"},
        // An output's name of another kind keeps its JSON text: it is taken.
        {"lMAC", R"("customOutputs":["Depth",3])", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leftOutOf(c.id, c.members),
                  c.named.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.named})
            << c.id << ": " << c.members;
}

TEST_F(ProductStateTest, AGroupFilterIsToldTheTrueReasonItsSourceDidNotTake)
{
    // A group source (the string articulation) and a module that is none.
    ASSERT_NE(make("@MidiStringArticulation", "Strings"), nullptr);
    ASSERT_NE(make("lLFX", "Lfo"), nullptr);
    // The source and the filter value are each accepted without the other. A source that is not
    // text is reported for its kind, without a search for a module of that uid.
    const struct
    {
        const char* members;
        std::string named; ///< empty: nothing
    } cases[] = {
        {R"("layerGroupSource":"Strings","filterValue":"E")", ""},
        {R"("layerGroupSource":"Strings")", ""},
        {R"("filterValue":"E")", ""},
        // A module that is no group source: the filter stays open, as an unlinked one is.
        {R"("layerGroupSource":"Lfo","filterValue":"E")", ""},
        // A source no module has: a link that did not take.
        {R"("layerGroupSource":"Nowhere","filterValue":"E")",
         R"("layerGroupSource" of the module "X" (no module has the uid "Nowhere"))"},
        {R"("layerGroupSource":5)", R"("layerGroupSource" of the module "X" (a string expected))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leftOutOf("@MidiLayerGroupFilter", c.members),
                  c.named.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.named})
            << c.members;
}

// Two outcomes are kept apart: a module the product knows but the rack does not take goes to
// unusableMembers, while an id it does not know goes to unknownModules. Each row expects one of
// them and requires the other to be empty.
TEST_F(ProductStateTest, AModuleInTheListOfAnotherKindIsToldAsInTheWrongList)
{
    const struct
    {
        const char* list;
        const char* entries;
        // The message names the module by its uid; the @Delay entry has none, so its message
        // begins with "a module" instead.
        std::string named;
        std::vector<std::string> unknown;
    } cases[] = {
        {"mods",
         R"([{"path":"@Gain","uid":"G"}])",
         R"(the module "G" in the wrong list (@Gain is an effect, not a modulator))",
         {}},
        {"fxs",
         R"([{"path":"lLFX","uid":"L"}])",
         R"(the module "L" in the wrong list (lLFX is a modulator, not an effect))",
         {}},
        {"oscs",
         R"([{"path":"@Delay"}])",
         R"(a module in the wrong list (@Delay is an effect, not an oscillator))",
         {}},
        {"midiPlayers",
         R"([{"path":"@WTOSC","uid":"W"}])",
         R"(the module "W" in the wrong list (@WTOSC is an oscillator, not a MIDI player))",
         {}},
        {"utilities",
         R"([{"path":"@MidiLayerGroupFilter","uid":"F"}])",
         R"(the module "F" in the wrong list (@MidiLayerGroupFilter is a MIDI player, not a utility))",
         {}},
        {"mods", R"([{"path":"@NoSuchModule","uid":"N"}])", "", {"@NoSuchModule"}},
    };
    for (const auto& c : cases)
    {
        // applyList does not clear the messages as leftOutOfState does, so each row has to begin
        // by emptying both lists.
        instrument.unusableMembers.clear();
        instrument.unknownModules.clear();
        instrument.setSettingState(true);
        picojson::value list;
        std::string error;
        ASSERT_TRUE(Tamber::Serializable::parseStateText(c.entries, list, error)) << error;
        const std::string kind = c.list;
        // The rack is a template argument and must be fixed at compile time, so the list's name is
        // matched by hand. Any name not tested for ends up in the utilities rack, so a new kind of
        // list needs its own branch.
        if (kind == "mods")
            applyList<Znt::ModulatorsStack>(&list);
        else if (kind == "fxs")
            applyList<Znt::EffectsStack>(&list);
        else if (kind == "oscs")
            applyList<Znt::OscsStack>(&list);
        else if (kind == "midiPlayers")
            applyList<Znt::ZntMidiPlayersStack>(&list);
        else
            applyList<Znt::ZntUtilitiesStack>(&list);
        instrument.setSettingState(false);
        EXPECT_EQ(instrument.unusableMembers,
                  c.named.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.named})
            << c.entries;
        EXPECT_EQ(instrument.unknownModules, c.unknown) << c.entries << ": not a module this version lacks";
    }
}
