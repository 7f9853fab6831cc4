/*
 * Loads parameter definitions from JSON text, binds them to an instrument made of fake modules,
 * and checks what arrives in the modules, in the held values and in the recorded callbacks. Most
 * tests go through the fixture: load() reads, sizes the values and binds, then set() writes as the
 * host would. A write can also leave work behind, namely pending triggers, link actions and change
 * marks, which later calls drain; the tests make those calls by hand in place of the control tick
 * and the idle call. Alerts gather in one sink per test, so their counts add up over several
 * loads.
 */
#include "engine/project/parameters/ParametersDefinition.h"
#include "engine/project/tests/ParameterTestModules.h"
#include "framework/json/ZlibStream.h"
#include "platform/UiThread.h"
#include "tests/support/RecordingAlertSink.h"
#include "tests/support/UiThreadTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Definition = Znt::ZntProject::ParametersDefinition;
using namespace ParameterTestModules;

// Puts the callbacks into one log in the order of their calls, so a test checks order and
// destination together, as in "hook1" before "report1". A display refresh has no destination and
// is logged without a number.
class RecordingLinkActions : public Znt::ParameterLinkActions
{
public:
    void linkHook(int destination) override { log.push_back("hook" + std::to_string(destination)); }
    void reportToHost(int destination) override { log.push_back("report" + std::to_string(destination)); }
    void requestHostDisplayRefresh() override { log.push_back("refresh"); }
    void sendEditGesture(int destination) override { log.push_back("gesture" + std::to_string(destination)); }
    std::vector<std::string> log;
};

class ParametersDefinitionTest : public TestSupport::UiThreadTest
{
protected:
    // Loads the text and binds the definitions to the instrument, as the engine does after a preset load.
    void load(const std::string& text)
    {
        definition.init(text);
        // The number of parameters is known only after init(), so the values are sized here and
        // start at 0, whatever the defaults in the text are.
        values.assign(static_cast<std::size_t>(definition.getNumParameters()), 0.0f);
        definition.bindToInstrument(&instrument);
    }

    void set(std::int32_t index, float value) { definition.setParameterValue(&instrument, values, index, value); }

    // Taking the marks also clears them, so a second call without a write in between returns an
    // empty list.
    std::vector<std::int32_t> changedParameters()
    {
        std::vector<std::int32_t> indices;
        definition.takeChangedParameters([&](std::int32_t index) { indices.push_back(index); });
        return indices;
    }

    // Members are destroyed in reverse order: the definition goes before the instrument whose
    // modules it looked up, and the alert sink outlives both.
    TestSupport::RecordingAlertSink alerts;
    FakeInstrument instrument;
    Definition definition;
    Definition::Values values;
};

// Loading --------------------------------------------------------------------------------------

TEST_F(ParametersDefinitionTest, TheArrayFormAndTheObjectFormLoadTheSameRecords)
{
    const std::string parameters = R"([{"n":"Cut","id":"Cut","m":{"t":"F","p":3}},{"n":"Res","id":"Res","pg":1}])";
    definition.init(parameters);
    const auto fromArray = definition.getRecords();
    Definition other;
    // The key "pg" has two uses. At the top level it lists the group names; inside a parameter it
    // is an index into that list. "Res" with "pg":1 is therefore in "Amp", and "Cut", which has no
    // "pg", answers -1. Group 2 is past the two names and gives an empty text.
    other.init(R"({"p":)" + parameters + R"(,"pg":["Filter","Amp"],"pr":[{"src":"Cut","dst":"Res","mode":1}]})");
    ASSERT_EQ(other.getRecords().size(), fromArray.size());
    EXPECT_EQ(other.getRecords()[0].targets[0].index, fromArray[0].targets[0].index);
    EXPECT_EQ(other.getParameterIndex("Res"), 1);
    EXPECT_EQ(other.getNumGroups(), 2);
    EXPECT_EQ(other.getGroupName(1), "Amp");
    EXPECT_EQ(other.getGroupName(2), "");
    EXPECT_EQ(other.getParameterGroup(1), 1);
    EXPECT_EQ(other.getParameterGroup(0), -1);
    ASSERT_EQ(other.getRecords()[0].links.size(), 1u);
    EXPECT_EQ(definition.getNumGroups(), 0) << "the array form has no groups";
    EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(ParametersDefinitionTest, OneMappingObjectWithSeveralModuleNamesMakesOneTargetPerName)
{
    // The keys beside "t" are shared by both names, and the ones left out take their defaults: "h"
    // 1, "x1" 0 and "x2" 1. In the second parameter both ends of the host range are 0.5, so the
    // factor 1 / (x2 - x1) would divide by zero.
    definition.init(R"([{"m":{"t":["A","B"],"p":3,"l":0.2}},{"m":{"t":"C","x1":0.5,"x2":0.5}}])");
    const auto& targets = definition.getRecords()[0].targets;
    ASSERT_EQ(targets.size(), 2u);
    for (const auto& [target, name] : {std::pair{targets[0], "A"}, std::pair{targets[1], "B"}})
    {
        EXPECT_EQ(target.moduleName, name);
        EXPECT_EQ(target.index, 3);
        EXPECT_FLOAT_EQ(target.l, 0.2f);
        EXPECT_EQ(target.h, 1.0f);
        EXPECT_EQ(target.x1, 0.0f);
        EXPECT_EQ(target.x2, 1.0f);
    }
    EXPECT_EQ(definition.getRecords()[1].targets[0].reciprocal, 1.0f) << "an empty host range gives 1, not infinity";
}

TEST_F(ParametersDefinitionTest, SwitchesTriggersAndDisplayTextsFollowTheirKeys)
{
    struct Case
    {
        const char* json;
        bool isSwitch;
        bool trigger;
        std::int32_t type;
        std::size_t texts;
        const char* why;
    };
    const Case cases[] = {
        {R"({"fl":1})", true, false, 2, 0, "a switch without \"st\" has type 2"},
        {R"({"fl":3,"tr":true})", true, true, 2, 0, "any odd \"fl\" is a switch, which may trigger"},
        {R"({"fl":4,"tr":true})", false, false, -1, 0, "\"tr\" is ignored on a parameter that is no switch"},
        {R"({"st":5})", false, false, 5, 0, "\"st\" gives the type"},
        {R"({"cd":["a",2,"c"]})", false, false, -1, 0, "one number drops every display text"},
        {R"({"cd":["a","b","c"]})", false, false, -1, 3, "display texts"},
        {R"({"sd0":"Off"})", false, false, -1, 0, "\"sd0\" alone gives none"},
        {R"({"sd0":"Off","sd1":"On"})", false, false, -1, 2, "both step texts"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        definition.init(std::string("[") + c.json + "]");
        EXPECT_EQ(definition.isSwitch(0), c.isSwitch);
        EXPECT_EQ(definition.isTrigger(0), c.trigger);
        EXPECT_EQ(definition.getRecords()[0].type, c.type);
        EXPECT_EQ(definition.getRecords()[0].displayTexts.size(), c.texts);
    }
    definition.init(R"([{"sd0":"Off","sd1":"On"},{"cd":["a","b","c"]}])");
    // The limits agree with value * (count - 1), rounded to the nearest index and clamped. With
    // two texts 0.49 stays at 0 and 0.5 becomes 1; with three, 0.74 * 2 = 1.48 gives 1 and 0.75 *
    // 2 = 1.5 gives 2. Likewise 7.0 is held at the last index and -3.0 at the first.
    EXPECT_EQ(definition.getDisplayText(0, 0.49f), "Off");
    EXPECT_EQ(definition.getDisplayText(0, 0.5f), "On");
    EXPECT_EQ(definition.getDisplayText(1, 0.74f), "b");
    EXPECT_EQ(definition.getDisplayText(1, 0.75f), "c");
    EXPECT_EQ(definition.getDisplayText(1, 7.0f), "c") << "a value past the end shows the last text";
    EXPECT_EQ(definition.getDisplayText(1, -3.0f), "a");
}

TEST_F(ParametersDefinitionTest, IdentifiersLinksAndTagsResolveWithAlertsForUnknownNames)
{
    // Two names are unknown: "nope" in the macro and "ghost" as the source of a link. The order of
    // the alerts shows that macros are resolved before links. An unknown name costs only its own
    // entry: the macro keeps "A", which is index 1 because the id occurs twice, and the other two
    // links stay. Links are stored with their source, so the one from "C" to "A" is found in
    // record 2.
    definition.init(R"({"p":[{"id":"A","r":"osc"},{"id":"A"},{"id":"C"},{"M":["A","nope"]}],
        "pr":[{"src":"ghost","dst":"C"},{"src":"C","dst":"A","full":false},{"src":"A","dst":"C","delay":2,"endEdit":true}]})");
    EXPECT_EQ(definition.getParameterIndex("A"), 1) << "a later parameter with the same id wins";
    const auto shown = alerts.alerts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Error looking up parameter");
    EXPECT_EQ(shown[0].message, "nope");
    EXPECT_EQ(shown[1].message, "ghost");
    EXPECT_EQ(definition.getRecords()[3].macroIndices, std::vector<std::int32_t>{1});
    ASSERT_EQ(definition.getRecords()[2].links.size(), 1u);
    // The link gave no "mode"; "full":false alone leads to action code 2.
    EXPECT_EQ(definition.getRecords()[2].links[0].action, 2);
    ASSERT_EQ(definition.getRecords()[1].links.size(), 1u);
    EXPECT_TRUE(definition.getRecords()[1].links[0].onEndEdit);
    EXPECT_EQ(definition.getRecords()[1].links[0].delay, 2);
    EXPECT_TRUE(definition.canModifyOtherParams(3)) << "a macro may change other parameters by default";

    EXPECT_TRUE(definition.matchesRandomizeTag(0, "*"));
    EXPECT_TRUE(definition.matchesRandomizeTag(0, "osc"));
    EXPECT_FALSE(definition.matchesRandomizeTag(0, "os"));
    EXPECT_FALSE(definition.matchesRandomizeTag(1, "*")) << "a parameter without \"r\" never matches";

    // A failed look-up is not silent. Besides the -1 it adds one alert per call, which matters to
    // code that only wants to probe for an id.
    const std::size_t before = alerts.count();
    EXPECT_EQ(definition.getParameterIndex("nope"), -1);
    EXPECT_EQ(alerts.count(), before + 1);
    EXPECT_EQ(alerts.alerts().back().message, "nope");
}

TEST_F(ParametersDefinitionTest, ParseErrorsAreReportedAndKeepWhatWasRead)
{
    definition.init(R"([{"id":"A"},{"id":"B"}])");
    // The text breaks off inside the first object, so no new list comes of it. The earlier list of
    // two stays in place, and a caller that needs to notice the failure has the alert to go by.
    definition.init("[{\"id\":");
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_EQ(alerts.alerts()[0].title, "Error loading parameters.json");
    EXPECT_EQ(definition.getNumParameters(), 2) << "the records are rebuilt from the list held before";

    // This text is valid JSON, but "l" holds a string where a number belongs. The error stays
    // within the one parameter: its record exists and its name was already read, as the message
    // shows, while the faulty target and the unit are left out.
    definition.init(R"([{"n":"Cut","m":{"t":"F","p":2,"l":"low"},"u":" Hz"}])");
    ASSERT_EQ(alerts.count(), 2u);
    EXPECT_EQ(alerts.alerts()[1].title, "Error");
    EXPECT_EQ(alerts.alerts()[1].message, "Error parsing parameter:Cut");
    EXPECT_TRUE(definition.getRecords()[0].targets.empty());
    EXPECT_EQ(definition.getRecords()[0].unit, "") << "keys after the error are not read";

    definition.init(R"({"q":[]})");
    EXPECT_EQ(definition.getNumParameters(), 1) << "an object without \"p\" leaves the list as it was";
}

TEST_F(ParametersDefinitionTest, ACompressedFileLoadsLikeThePlainText)
{
    // The bytes go to the same init() as plain text, with no hint from the caller, so the two
    // forms are told apart by content.
    const auto compressed = Tamber::Zlib::compress(R"([{"id":"Z","m":{"t":"F","p":1}}])");
    ASSERT_TRUE(compressed.has_value());
    definition.init(*compressed);
    EXPECT_EQ(definition.getParameterIndex("Z"), 0);
}

TEST_F(ParametersDefinitionTest, CyclesOfMacroParametersAreDroppedAtLoadWithAnAlert)
{
    auto& a = instrument.add<FakeModule>("A");
    // "X" drives "Y" and "Y" drives "X" again. The reference that closes the circle is the one
    // removed, so "Y" keeps only "Z", index 2, and "X" still drives "Y". The self-reference of "S"
    // is a circle of its own, hence two alerts.
    load(R"([{"id":"X","M":["Y"]},{"id":"Y","M":["Z","X"]},{"id":"Z","m":{"t":"A","p":4}},{"id":"S","M":["S"]}])");
    ASSERT_EQ(alerts.count(), 2u);
    EXPECT_EQ(alerts.alerts()[0].title, "Error loading parameters.json");
    EXPECT_NE(alerts.alerts()[0].message.find("X -> Y -> X"), std::string::npos) << alerts.alerts()[0].message;
    EXPECT_EQ(definition.getRecords()[1].macroIndices, std::vector<std::int32_t>{2});
    EXPECT_TRUE(definition.getRecords()[3].macroIndices.empty());

    set(0, 0.3f); // would recurse without end if the cycle stayed
    EXPECT_FLOAT_EQ(a.getParameter(4), 0.3f);
    // With its self-reference gone, "S" has neither a driven parameter nor a module nor a "d", so
    // its default is 0.
    EXPECT_EQ(definition.getDefaultValue(&instrument, 3), 0.0f);
    EXPECT_EQ(definition.parseParameterValue(&instrument, 0, "30"), 1.0f)
        << "parsed by Z's module, 30 is past the range";
}

// Values -----------------------------------------------------------------------------------------

TEST_F(ParametersDefinitionTest, AHostRangeMapsLinearlyOntoTheModuleRangeAndBack)
{
    auto& module = instrument.add<FakeModule>("F");
    load(R"([{"m":{"t":"F","p":3,"x1":0.25,"x2":0.75,"l":0,"h":1}}])");
    // The module value is (host - x1) / (x2 - x1), clamped and then laid onto "l" to "h". Host 0.5
    // gives 0.25 / 0.5 = 0.5, while 0.1 lies below the range and 0.9 above it, so they give the
    // two ends. The held value keeps what the host sent, unclamped.
    for (const auto& [host, expected] : {std::pair{0.1f, 0.0f}, std::pair{0.5f, 0.5f}, std::pair{0.9f, 1.0f}})
    {
        set(0, host);
        EXPECT_FLOAT_EQ(module.getParameter(3), expected) << "host " << host;
        EXPECT_EQ(values[0], host);
    }
    module.setParameter(3, 0.5f);
    EXPECT_FLOAT_EQ(definition.computeValue(&instrument, values, 0), 0.5f);
    // Reading back inverts the mapping: module 1.0 becomes 0.25 + 1.0 * 0.5 = 0.75. A host value
    // outside the range can't be recovered this way, so the refresh below replaces the held 0.9 by
    // 0.75.
    module.setParameter(3, 1.0f);
    EXPECT_FLOAT_EQ(definition.computeValue(&instrument, values, 0), 0.75f);
    definition.refreshValue(&instrument, values, 0);
    EXPECT_FLOAT_EQ(values[0], 0.75f);
}

TEST_F(ParametersDefinitionTest, AParameterWhoseModuleThePresetLacksIsRefreshedToItsOwnDefault)
{
    // Such a value lives in no module, so no saved state holds it: after a state or a
    // preset the parameter is at its default, not at whatever the host had set.
    load(R"([{"m":{"t":"Absent","p":7},"d":0.5},{"m":{"t":"Absent","p":3}}])");
    set(0, 0.9f);
    set(1, 0.9f);
    EXPECT_EQ(values[0], 0.9f) << "until then the host's value stays";
    definition.refreshAllValues(&instrument, values);
    EXPECT_EQ(values[0], 0.5f) << "its \"d\"";
    EXPECT_EQ(values[1], 0.0f) << "without \"d\" or module, 0";
    EXPECT_EQ(definition.getDefaultValue(&instrument, 0), values[0]) << "the default the engine gives the host";
}

TEST_F(ParametersDefinitionTest, TwoTargetsSplitTheHostRangeAndTakeTheirEndsOutsideIt)
{
    auto& first = instrument.add<FakeModule>("A");
    auto& second = instrument.add<FakeModule>("B");
    // One write goes to both targets, each with its own part of the host range. Host 0.25 is the
    // middle of 0 to 0.5, so "A" gets 0.5. It lies before the range of "B", which is still written
    // and gets its lower end, 0.
    load(R"([{"m":[{"t":"A","p":1,"x1":0,"x2":0.5},{"t":"B","p":1,"x1":0.5,"x2":1}]}])");
    set(0, 0.25f);
    EXPECT_FLOAT_EQ(first.getParameter(1), 0.5f);
    EXPECT_FLOAT_EQ(second.getParameter(1), 0.0f);
}

TEST_F(ParametersDefinitionTest, AnEmptyModuleRangeReadsBackAsTheStartOfTheHostRange)
{
    auto& module = instrument.add<FakeModule>("F");
    // With "l" equal to "h", each host value writes 0.4, so the module value no longer tells where
    // the host stood. The way back would compute (0.4 - 0.4) / (0.4 - 0.4).
    load(R"([{"m":{"t":"F","p":2,"l":0.4,"h":0.4,"x1":0.2,"x2":0.8}}])");
    set(0, 0.9f);
    EXPECT_FLOAT_EQ(module.getParameter(2), 0.4f);
    const float read = definition.computeValue(&instrument, values, 0);
    EXPECT_FLOAT_EQ(read, 0.2f) << "x1, not a division by zero";
}

TEST_F(ParametersDefinitionTest, ATriggerFiresAtTheControlTickAndIsHandedToTheIdleCall)
{
    instrument.add<FakeModule>("F");
    // A trigger passes through three stages: a high enough write makes it pending, the flush at
    // the control tick turns pending into fired, and the idle call takes it. The second parameter
    // has no module, which shows that the limit is judged on the host value.
    load(R"([{"fl":1,"tr":true,"m":{"t":"F","p":5}},{"fl":1,"tr":true}])");
    set(1, 0.49f);
    EXPECT_FALSE(definition.isTriggerPending(1)) << "0.49 does not trigger";
    set(0, 0.7f);
    EXPECT_TRUE(definition.isTriggerPending(0));
    EXPECT_FALSE(definition.isTriggerFired(0));

    definition.flushPendingTriggers();
    EXPECT_FALSE(definition.isTriggerPending(0));
    EXPECT_TRUE(definition.isTriggerFired(0));

    // The idle call sets every fired trigger back to 0 through the engine's automated write.
    std::vector<std::int32_t> fired;
    // The callback writes to the same definition while the marks are being handed out, so taking
    // them must allow for re-entry. Writing 0 is below the limit and does not arm the trigger
    // again, which is why the second take finds nothing.
    definition.takeFiredTriggers([&](std::int32_t index) {
        fired.push_back(index);
        set(index, 0.0f);
    });
    EXPECT_EQ(fired, std::vector<std::int32_t>{0});
    EXPECT_EQ(values[0], 0.0f);
    definition.takeFiredTriggers([&](std::int32_t) { ADD_FAILURE() << "a fired trigger is handed out once"; });
}

TEST_F(ParametersDefinitionTest, ALinkWithDelayThreeRunsAtTheFourthControlTick)
{
    // The delay is the number of ticks to let pass, so 3 means three silent calls and a run at the
    // fourth. A link without "delay" runs at the first call, as the next test relies on.
    load(R"({"p":[{"id":"S"},{"id":"D"}],"pr":[{"src":"S","dst":"D","mode":1,"delay":3}]})");
    RecordingLinkActions actions;
    set(0, 0.6f);
    for (int tick = 1; tick <= 3; ++tick)
    {
        definition.processPendingLinkActions(actions);
        EXPECT_TRUE(actions.log.empty()) << "tick " << tick;
    }
    definition.processPendingLinkActions(actions);
    EXPECT_EQ(actions.log, std::vector<std::string>{"report1"});
    definition.processPendingLinkActions(actions);
    EXPECT_EQ(actions.log.size(), 1u) << "an action runs once";
}

TEST_F(ParametersDefinitionTest, LinkActionsDoWhatTheirCodesSay)
{
    struct Case
    {
        const char* link;
        std::vector<std::string> expected;
    };
    // Code 1 reports, 3 sends a gesture and 4 asks for a refresh; "full":false reports and then
    // refreshes. 257 is 256 + 1 and calls the hook before the report of code 1, an order the log
    // would show if it changed. The last link names neither "mode" nor "full" and does nothing.
    const Case cases[] = {
        {R"("mode":1)", {"report1"}}, {R"("full":false)", {"report1", "refresh"}}, {R"("mode":3)", {"gesture1"}},
        {R"("mode":4)", {"refresh"}}, {R"("mode":257)", {"hook1", "report1"}},     {R"("delay":0)", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.link);
        load(std::string(R"({"p":[{"id":"S"},{"id":"D"}],"pr":[{"src":"S","dst":"D",)") + c.link + "}]}");
        RecordingLinkActions actions;
        set(0, 1.0f);
        definition.processPendingLinkActions(actions);
        EXPECT_EQ(actions.log, c.expected);
    }
}

TEST_F(ParametersDefinitionTest, EndOfEditLinksWaitForTheGestureToEnd)
{
    auto& module = instrument.add<FakeModule>("F");
    // The gesture below is made on macro "M", not on "S". It has to be passed on to "S" for the
    // link of "S" to be released when the edit ends. The second target of "S" has an "ml" and so
    // is a link property, which gets no begin or end; only module parameter 1 is logged.
    load(R"({"p":[{"id":"S","m":[{"t":"F","p":1},{"t":"F","p":2,"ml":0}]},{"id":"D"},{"id":"M","M":["S"]}],
             "pr":[{"src":"S","dst":"D","mode":4,"endEdit":true}]})");
    RecordingLinkActions actions;
    set(0, 0.5f);
    definition.processPendingLinkActions(actions);
    EXPECT_TRUE(actions.log.empty());
    definition.beginEdit(&instrument, 2);
    definition.endEdit(&instrument, 2);
    EXPECT_EQ(module.edits, (std::vector<std::string>{"b1", "e1"})) << "gestures reach module parameters only";
    definition.processPendingLinkActions(actions);
    EXPECT_EQ(actions.log, std::vector<std::string>{"refresh"});
}

TEST_F(ParametersDefinitionTest, AMacroSetsEveryDrivenParameterAndMarksAllAsChanged)
{
    auto& a = instrument.add<FakeModule>("A");
    auto& b = instrument.add<FakeModule>("B");
    load(R"([{"id":"P","m":{"t":"A","p":3}},{"id":"Q","m":{"t":"B","p":4}},{"id":"Macro","M":["P","Q"]}])");
    // Drops any marks set so far, so that the list checked below comes from the one write to the
    // macro.
    changedParameters();
    set(2, 0.3f);
    EXPECT_FLOAT_EQ(a.getParameter(3), 0.3f);
    EXPECT_FLOAT_EQ(b.getParameter(4), 0.3f);
    // The macro was the parameter written, yet the marks come out in index order and include the
    // two parameters it drives.
    EXPECT_EQ(changedParameters(), (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(changedParameters().empty()) << "the idle call takes each change once";
    EXPECT_EQ(definition.computeValue(&instrument, values, 2), 0.3f) << "a macro reads its first driven value";
}

TEST_F(ParametersDefinitionTest, ReAppliedParametersFollowAndASelfReferenceDoesNotRecurse)
{
    auto& module = instrument.add<FakeModule>("F");
    // "pa" lists the indices of parameters to set again after this one. "A" names "B" and also 9,
    // which does not exist and is passed over. "B" names itself, and "C" and "D" name each other.
    load(R"([{"id":"A","m":{"t":"F","p":1},"pa":[1,9]},{"id":"B","m":{"t":"F","p":2},"pa":[1]},
             {"id":"C","pa":[3]},{"id":"D","pa":[2]}])");
    // Written straight into the held values, so the module has not seen 0.8 yet. It can only get
    // there when the write to "A" sets "B" again.
    values[1] = 0.8f;
    set(0, 0.6f);
    EXPECT_FLOAT_EQ(module.getParameter(1), 0.6f);
    EXPECT_FLOAT_EQ(module.getParameter(2), 0.8f) << "B was set again from its held value";
    set(1, 0.3f); // names itself: the re-entry flag stops the second pass
    set(2, 0.4f); // C and D name each other
    EXPECT_EQ(values[2], 0.4f);
    // The flag must be released on the way out of each write. One left set would make the next
    // write to that parameter look like a re-entry.
    for (const auto& parameter : definition.getRecords())
        EXPECT_FALSE(parameter.reentry.load());
}

TEST_F(ParametersDefinitionTest, TypedValuesParseAsPercentWithoutAModuleAndThroughItWithOne)
{
    auto& module = instrument.add<FakeModule>("F");
    (void)module;
    load(R"([{"id":"Free"},{"id":"Mapped","m":{"t":"F","p":1,"x1":0,"x2":0.5}},{"id":"Via","M":["Mapped"]}])");
    struct Case
    {
        std::int32_t index;
        const char* text;
        float expected;
    };
    // Without a module the text is a percentage clamped to 0 to 1: "45" gives 0.45, "250" gives 1,
    // and text that is no number gives 0. With a module the module parses it and the result is
    // mapped back to the host range: "0.5" becomes 0 + 0.5 * 0.5 = 0.25. The macro takes the same
    // path through "Mapped", so "1" ends at 0.5, the upper end of that range.
    const Case cases[] = {
        {0, "45", 0.45f}, {0, "250", 1.0f}, {0, "a", 0.0f}, {0, "-3", 0.0f}, {1, "0.5", 0.25f}, {2, "1", 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(definition.parseParameterValue(&instrument, c.index, c.text), c.expected) << c.text;
}

TEST_F(ParametersDefinitionTest, LinkPropertiesAreSetReadAndShown)
{
    auto& modulator = instrument.add<FakeModulator>("LFO", 2);
    instrument.add<FakeModule>("Plain");
    // With "ml" the target is a property of that link of the modulator, and "p" selects which one:
    // 5 is the curve, 4 the polarity and 0 the enabled state. The last three are the failing
    // cases: link 7 of a modulator with two links, a module that is no modulator, and the unknown
    // property 9.
    load(R"([{"m":{"t":"LFO","p":5,"ml":1}},{"m":{"t":"LFO","p":4,"ml":0}},{"m":{"t":"LFO","p":0,"ml":0}},
             {"m":{"t":"LFO","p":3,"ml":7}},{"m":{"t":"Plain","p":3,"ml":0}},{"m":{"t":"LFO","p":9,"ml":0}}])");
    set(0, 0.5f);
    EXPECT_EQ(modulator.records[1].getCurve(), 7u);
    EXPECT_EQ(definition.formatValue(&instrument, values, 0, 0.5f), "Sine") << "curve 7";
    set(1, 0.2f);
    EXPECT_EQ(modulator.records[0].getPolarity(), 1u);
    // A negative value asks for the current state, so this shows the polarity just set. A value
    // from 0 up is formatted as given, which is why 0.7 further down reads "ON" although that link
    // is switched off.
    EXPECT_EQ(definition.formatValue(&instrument, values, 1, -1.0f), "Bipolar");
    set(2, 0.4f);
    EXPECT_FALSE(modulator.records[0].isEnabled());
    EXPECT_EQ(definition.formatValue(&instrument, values, 2, 0.7f), "ON");
    set(3, 0.9f);
    EXPECT_EQ(definition.computeValue(&instrument, values, 3), 0.0f) << "a link beyond the modulator's reads 0";
    set(4, 0.9f);
    EXPECT_EQ(definition.computeValue(&instrument, values, 4), 0.0f) << "a module that is no modulator is skipped";
    EXPECT_EQ(definition.formatValue(&instrument, values, 5, 0.3f), "??");
    EXPECT_EQ(definition.getDefaultValue(&instrument, 2), 1.0f);
    EXPECT_EQ(definition.getDefaultValue(&instrument, 5), 0.0f);
}

TEST_F(ParametersDefinitionTest, DisplayDefaultsTypesAndNamesComeFromTheRightModule)
{
    auto& main = instrument.add<FakeModule>("Main");
    instrument.add<FakeModule>("Shown");
    // Each record takes a different source for its texts: the module with a range and a unit,
    // another module through "du" and "dp", its own list of texts, a macro, and a module the
    // instrument lacks.
    load(R"([{"n":"","m":{"t":"Main","p":2,"l":0,"h":0.5},"u":" dB"},
             {"m":{"t":"Main","p":1},"du":"Shown","dp":6,"d":0.25},
             {"m":{"t":"Main","p":1},"cd":["lo","mid","hi"]},
             {"id":"Alias","n":"Own Name","M":["Second"]},
             {"id":"Second","m":{"t":"Main","p":4}},
             {"m":{"t":"Missing","p":4}}])");
    // Host 0.5 is mapped onto 0 to 0.5 first, so the module formats 0.25 and the unit is appended.
    // With the module at 0.4, the negative value below gives 0.4 * 0.5 = 0.2.
    EXPECT_EQ(definition.formatValue(&instrument, values, 0, 0.5f), "p2=0.250 dB");
    main.setParameter(2, 0.4f);
    EXPECT_EQ(definition.formatValue(&instrument, values, 0, -1.0f), "p2=0.200 dB")
        << "the current module value is mapped once more, as the engine always did";
    EXPECT_EQ(definition.formatValue(&instrument, values, 1, 0.5f), "p6=0.500");
    EXPECT_EQ(definition.formatValue(&instrument, values, 2, 0.5f), "mid");
    EXPECT_EQ(definition.formatValue(&instrument, values, 5, 0.5f), "");

    // A "d" in the text comes before the module's default. Record 3 has neither "d" nor module, so
    // its default is that of "Second".
    EXPECT_EQ(definition.getDefaultValue(&instrument, 1), 0.25f);
    EXPECT_FLOAT_EQ(definition.getDefaultValue(&instrument, 0), 0.2f) << "the module's own default";
    EXPECT_FLOAT_EQ(definition.getDefaultValue(&instrument, 3), 0.4f) << "followed through the macro";

    EXPECT_EQ(definition.getParameterType(&instrument, 1), 16) << "the display module's type of \"dp\"";
    EXPECT_EQ(definition.getParameterType(&instrument, 5), -1);
    EXPECT_EQ(definition.getParameterType(&instrument, 99), -1);

    // An empty "n" counts as no name and the module's name for the parameter is used. "Alias" has
    // a name of its own, so its macro is not followed here.
    EXPECT_EQ(definition.resolveParameterName(&instrument, 0), "Param2");
    EXPECT_EQ(definition.resolveParameterName(&instrument, 3), "Own Name");
    EXPECT_EQ(definition.resolveParameterName(&instrument, 5), "");
}

TEST_F(ParametersDefinitionTest, AutomatableFlagsAreTakenAtBindTime)
{
    load(R"([{"cba":true},{"cba":false}])");
    EXPECT_TRUE(definition.isAutomatable(0));
    // The setter changes the list, while a bound definition answers from the flags copied at the
    // last bind. The new value therefore shows only after another bind, or once clearCaches() has
    // dropped the copy.
    definition.setAutomatable(0, false);
    EXPECT_TRUE(definition.isAutomatable(0)) << "kept until the next bind";
    definition.bindToInstrument(&instrument);
    EXPECT_FALSE(definition.isAutomatable(0));
    definition.setAutomatable(0, true);
    definition.clearCaches();
    EXPECT_TRUE(definition.isAutomatable(0)) << "after clearCaches the list answers at once";
    EXPECT_FALSE(definition.isAutomatable(1));
}

TEST_F(ParametersDefinitionTest, ModulesAreLookedUpOnceAndForgottenWhenTheyGo)
{
    instrument.add<FakeModule>("F");
    load(R"([{"m":{"t":"F","p":1}},{"m":{"t":"F","p":2}},{"m":{"t":"Gone","p":2}}])");
    const int afterBind = instrument.lookups;
    for (int i = 0; i < 10; ++i)
        set(0, 0.1f * static_cast<float>(i));
    EXPECT_EQ(instrument.lookups, afterBind) << "a bound target needs no search";

    // The call gets the module's address, so it comes before the removal that ends the module's
    // life. Afterwards a write on the UI thread searches by name again, and no new bind is needed.
    definition.forgetModule(instrument.modules["F"].get());
    instrument.remove("F");
    auto& replacement = instrument.add<FakeModule>("F");
    set(1, 0.7f);
    EXPECT_FLOAT_EQ(replacement.getParameter(2), 0.7f) << "the UI thread finds the new module";
}

TEST_F(ParametersDefinitionTest, BetweenClearingTheCachesAndTheNextBindNoModuleIsReached)
{
    auto& module = instrument.add<FakeModule>("F");
    load(R"([{"m":{"t":"F","p":1}}])");
    const float before = module.getParameter(1);
    // Unlike forgetModule(), this also stops the search by name until the next bind. "F" is still
    // in the instrument and a search would have found it, so the unchanged module value shows that
    // none was made.
    definition.clearCaches();
    set(0, 0.9f);
    EXPECT_EQ(values[0], 0.9f) << "the host value is kept";
    EXPECT_EQ(module.getParameter(1), before) << "the module being replaced is left alone";
    definition.bindToInstrument(&instrument);
    set(0, 0.8f);
    EXPECT_FLOAT_EQ(module.getParameter(1), 0.8f);
}

TEST_F(ParametersDefinitionTest, OutOfRangeIndicesAnswerNeutralValues)
{
    load(R"([{"id":"A"}])");
    set(-1, 1.0f);
    set(5, 1.0f);
    EXPECT_EQ(definition.computeValue(&instrument, values, 7), 0.0f);
    EXPECT_EQ(definition.formatValue(&instrument, values, 7, 0.5f), "");
    EXPECT_EQ(definition.getParameterId(7), "");
    EXPECT_FALSE(definition.isHidden(-2));
    EXPECT_EQ(definition.getSubmenuDelimiter(4), 0);
    definition.beginEdit(&instrument, 9);
    definition.endEdit(&instrument, -9);
    // A rejected write leaves no change mark either, so the idle call is never handed an index
    // that is out of range.
    EXPECT_EQ(changedParameters(), std::vector<std::int32_t>{});
}

} // namespace
