// The macro control as scripts see it: "controlTypes" read and written (the first
// entries only, voices snapping, the types saved with the module), "controlSteps"
// read only, and arguments of the wrong kind.

#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "engine/modules/registry/PluginFactory.h"
#include "engine/modules/script/ModuleScriptApi.h"
#include "modules/modulators/ZntMacroControl.h"
#include "platform/script/Script.h"

#include <memory>
#include <string>

namespace {

using Znt::ZntMacroControl;

// A macro bound to the script global "macro" through the engine's own class set-up.
class MacroControlScriptTest : public ModulatorTests::ModulatorFixture
{
protected:
    // The two base classes are registered and tied together before the factory adds the module
    // classes. The macro is made last and handed to the script as a ZntPlugin pointer.
    void SetUp() override
    {
        ModulatorFixture::SetUp();
        using namespace Platform::Script;
        ASSERT_TRUE(Znt::ModuleScriptApi::registerScriptClass(ctx));
        ASSERT_TRUE(Znt::ZntModulator::registerScriptClass(ctx));
        ASSERT_TRUE((setBaseClass<Znt::ZntPlugin, Znt::ZntModulator>(ctx)));
        Znt::PluginFactory::getInstance()->registerScriptClasses(ctx);
        macro = make<ZntMacroControl>("Macro", 1);
        ASSERT_TRUE(setGlobal(ctx, "macro", static_cast<Znt::ZntPlugin*>(macro.get())));
    }

    void TearDown() override
    {
        // The heap goes first, because its global "macro" refers to the module. After this ctx
        // points to nothing usable.
        heap.reset();
        macro = {};
        ModulatorFixture::TearDown();
    }

    /** The script's answer, or "error: " and the error text. */
    std::string run(const std::string& source)
    {
        const Platform::Script::Evaluation result = Platform::Script::evaluate(ctx, source);
        // A failed script becomes ordinary text with a prefix, so a test can compare errors and
        // answers in the same way.
        return result.completion == Platform::Script::Completion::value ? result.text : "error: " + result.text;
    }

    void loadSettings(const std::string& json)
    {
        ASSERT_TRUE(macro->getSettings()->setState(json));
        // The settings object takes the state by itself; the voices are told in a separate step.
        macro->notifyVoicesSettingsChanged();
    }

    std::unique_ptr<Platform::Script::Heap> heap = Platform::Script::Heap::create();
    // Borrowed from the heap, which must be declared first because members are initialised in the
    // order of declaration.
    duk_context* ctx = heap->context();
    Znt::Testing::Owned<ZntMacroControl> macro;
};

TEST_F(MacroControlScriptTest, WritingControlTypesSetsOnlyTheFirstFourEntriesOrFewer)
{
    struct Case
    {
        const char* written;
        const char* read;
    };
    // Every case starts from the types 7, 7, 7, 7.
    const Case cases[] = {
        {"[1, 3, 5, 2, 9, 9]", "1,3,5,2"}, // six entries: the last two are ignored
        {"[1, 3]", "1,3,7,7"},             // two entries: knobs 3 and 4 keep theirs
        {"[]", "7,7,7,7"},
        {"[2.9, -1.5]", "2,-1,7,7"}, // numbers are cut toward zero
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        // A write stays in the macro, so the four sevens are loaded again for each case. Entries
        // that still read 7 were not touched.
        loadSettings(R"({"k1": 7, "k2": 7, "k3": 7, "k4": 7})");
        EXPECT_EQ(run("macro.controlTypes.join(',')"), "7,7,7,7");
        EXPECT_EQ(run(std::string("macro.controlTypes = ") + c.written + "; macro.controlTypes.join(',')"), c.read);
    }
}

TEST_F(MacroControlScriptTest, NewControlTypesShapeTheKnobsAndSnapEveryVoiceToItsTarget)
{
    loadSettings(R"({"t1": 500.0})");
    auto* voice = voiceOf<ZntMacroControl::Voice>(*macro);
    ASSERT_NE(voice, nullptr);
    macro->setParameter(ZntMacroControl::Knob1, 1.0f);
    macro->controlBlockTick();
    // The 500 set for t1 makes knob 1 glide, so one control block leaves it well short of 1.
    // Without this check the jump below would prove nothing.
    ASSERT_LT(voice->getOutputValue(0), 0.5f) << "knob 1 is still gliding";

    // Three entries are written, but the list read back has one for each of the four knobs.
    EXPECT_EQ(run("macro.controlTypes = [0, 1, 3]; macro.controlTypes.length"), "4");
    // No control block runs between the write and this check, so the script's write itself must
    // move the voice.
    EXPECT_EQ(voice->getOutputValue(0), 1.0f) << "the write jumps the glide to its target";
    macro->setParameter(ZntMacroControl::Knob2, 0.7f);
    EXPECT_EQ(macro->getParameter(ZntMacroControl::Knob2), 1.0f) << "knob 2 is now a switch";
    EXPECT_TRUE(macro->isParameterBipolar(ZntMacroControl::Knob3)) << "knob 3 is now bipolar";
    // Knob 4 was not in the written list and keeps its type.
    EXPECT_FALSE(macro->isParameterBipolar(ZntMacroControl::Knob4));
}

TEST_F(MacroControlScriptTest, WrittenControlTypesAreSavedWithTheModulesSettingsAndComeBack)
{
    run("macro.controlTypes = [2, 0, 5, 4]");
    picojson::value state;
    macro->getState(state);
    ASSERT_TRUE(state.contains("pluginSettings"));
    const picojson::value& settings = state.get("pluginSettings");
    for (const auto& [key, type] : {std::pair{"k1", 2}, {"k2", 0}, {"k3", 5}, {"k4", 4}})
    {
        // The types must be stored as integers; a floating-point number in the state would fail
        // here.
        ASSERT_TRUE(settings.get(key).is<std::int64_t>()) << key;
        EXPECT_EQ(settings.get(key).get<std::int64_t>(), type) << key;
    }

    // Overwrites all four types, so the values read at the end can only come from the saved state.
    run("macro.controlTypes = [0, 0, 0, 0]");
    ASSERT_TRUE(macro->setState(state));
    EXPECT_EQ(run("macro.controlTypes.join(',')"), "2,0,5,4");
}

TEST_F(MacroControlScriptTest, ControlStepsCountTheStepsListsAndCannotBeWritten)
{
    loadSettings(R"({"d2": "[\"Off\", \"On\"]", "d3": "[1, 2, 4, 8]", "d4": "[\"only\"]", "d1": "not json"})");
    // A list of n entries has n - 1 steps: two entries give 1, four give 3, a single one gives 0.
    // The text for knob 1 is not a list, so its count is 100.
    EXPECT_EQ(run("macro.controlSteps.join(',')"), "100,1,3,0");
    EXPECT_EQ(run("macro.controlSteps = [1, 1, 1, 1]"), "error: TypeError: Property does not have getter or setter.");
    // The refused write must leave the counts as they were.
    EXPECT_EQ(run("macro.controlSteps.join(',')"), "100,1,3,0");
}

TEST_F(MacroControlScriptTest, ControlTypesOfTheWrongKindAreRefusedAndChangeNothing)
{
    loadSettings(R"({"k1": 3, "k2": 3})");
    // The last two lists begin with a usable 1. Knob 1 must still read 3 afterwards, so the whole
    // list has to be checked before any entry is stored.
    for (const char* written : {"5", "'[1, 2]'", "null", "[1, 'two']", "[1, [2]]"})
    {
        SCOPED_TRACE(written);
        const std::string answer = run(std::string("macro.controlTypes = ") + written);
        // rfind with position 0 tests the beginning of the text only, which leaves the rest of the
        // message free.
        EXPECT_EQ(answer.rfind("error: TypeError: Argument", 0), 0u) << answer;
        // Knobs 3 and 4 were not in the loaded settings and read as type 0.
        EXPECT_EQ(run("macro.controlTypes.join(',')"), "3,3,0,0");
    }
}

} // namespace
