/*
 * Applies states written as JSON to an instrument and checks what it takes, what it names as left
 * out and what it refuses. Tables of cases drive the larger tests: a document is parsed and given
 * to setState(), then the racks' uids, the recorded alerts or getLeftOut() are compared. A refusal
 * returns false and has to leave the playing sound alone, while a loss inside an accepted state
 * returns true and is reported. An instrument writes its state once it has been given one, so
 * tests that save it apply a state first. Alerts are counted from the number there was just before
 * the load.
 */
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include "engine/instrument/SanitizeFileName.h"
#include "engine/modules/registry/PluginFactory.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "tests/support/RecordingAlertSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace InstrumentTests;
using Znt::ZntLayer;
using Znt::Testing::constantId;
using Znt::Testing::gainId;
using Znt::Testing::midiPlayerId;
using Znt::Testing::sineId;
using Znt::Testing::utilityId;

namespace {

// States of an instrument on a test project: written, applied, refused.
class InstrumentStateTest : public InstrumentFixture
{
protected:
    /** Gives the instrument a state, so that it writes its own. */
    void applyEmptyState()
    {
        // Nothing but the path and the uid, the two members without which setState() refuses a
        // document.
        picojson::value empty = parse(R"({"path":"@ZntInstrument","uid":"Instrument"})");
        ASSERT_TRUE(instrument->setState(empty));
    }

    // The qualified call names the base class's overload that takes text; the setState() used
    // elsewhere in these tests takes a parsed value. The text may be plain JSON or its compressed
    // form.
    bool applyText(const std::string& text) { return instrument->Tamber::Serializable::setState(text); }

    // gtest builds a new fixture object for each test, so the sink starts empty each time.
    // Messages are compared word for word: a changed text in the engine has to be changed here
    // too.
    TestSupport::RecordingAlertSink alerts;
};

} // namespace

TEST_F(InstrumentStateTest, AnInstrumentThatNeverReceivedAStateWritesNothing)
{
    // The value comes with a member of its own, so the comparison shows both that nothing was
    // added and that nothing was cleared.
    picojson::value out = picojson::value(picojson::object{{"untouched", picojson::value(true)}});
    instrument->getState(out);
    EXPECT_EQ(out.serialize(), R"({"untouched":true})");
}

TEST_F(InstrumentStateTest, AFullDocumentWrittenAndAppliedAgainRestoresTheInstrument)
{
    applyEmptyState();
    ZntLayer* layer = instrument->addLayer("L1");
    layer->addOscillator(sineId, "L1.sine")->setParameter(3, 0.25f);
    layer->addEffect(gainId, "L1.gain");
    layer->getLayerSettings().polyphony = 5;
    instrument->addEffect(gainId, "Fx");
    instrument->addModulator(constantId, "Mod");
    instrument->addMidiPlayer(midiPlayerId, "Player");
    instrument->addUtility(utilityId, "Util");
    instrument->setTags({"warm", "pad"});
    instrument->setComments("made for a test");
    instrument->setInstrumentStash("kept by scripts");
    // The three bend numbers differ from each other (7, 5 and 10), so that a mix-up between them
    // shows in the checks below.
    instrument->setBendUp(7);
    instrument->setBendDown(5);
    instrument->setBendSteps(10);
    instrument->setTuningBaseFrequency(432.0f);
    instrument->setParameter(Znt::ZntInstrument::TransposeParameter, 0.75f);

    const std::string text = instrument->getStateString(false);
    // From the first quote on, 11 characters hold the key with its two quotes and the colon.
    // Sorted keys make the same instrument write the same text, which other tests rely on when
    // they compare whole states.
    EXPECT_EQ(text.substr(text.find('"'), 11), R"("comments":)") << "members in byte order of their keys";
    // Searched from the end, because nested modules may hold members of the same names ahead of
    // the document's own.
    const std::size_t scale = text.rfind(R"("tuningScale":)");
    const std::size_t uid = text.rfind(R"("uid":"Instrument")");
    const std::size_t utilities = text.rfind(R"("utilities":)");
    EXPECT_TRUE(scale < uid && uid < utilities && text.find(R"("sourceProject":)") < scale)
        << "the document ends with tuningScale, uid and utilities";

    // A new instrument, so what is checked below has to come from the text. The layer pointer from
    // above belongs to the old one and is not used again.
    makeInstrument();
    ASSERT_TRUE(applyText(text));

    EXPECT_EQ(uidsOf(instrument->getLayers()), std::vector<std::string>{"L1"});
    ZntLayer* restored = instrument->getLayers().find("L1");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(uidsOf(restored->getOscillators()), std::vector<std::string>{"L1.sine"});
    EXPECT_FLOAT_EQ(restored->getOscillators().find("L1.sine")->getParameter(3), 0.25f);
    EXPECT_EQ(uidsOf(restored->getPreLevelEffects()), std::vector<std::string>{"L1.gain"});
    EXPECT_EQ(restored->getLayerSettings().polyphony, 5);
    EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Fx"});
    EXPECT_EQ(uidsOf(instrument->getModulators()), std::vector<std::string>{"Mod"});
    EXPECT_EQ(uidsOf(instrument->getMidiPlayers()), std::vector<std::string>{"Player"});
    EXPECT_EQ(uidsOf(instrument->getUtilities()), std::vector<std::string>{"Util"});
    EXPECT_EQ(instrument->getTags(), (std::vector<std::string>{"warm", "pad"}));
    EXPECT_EQ(instrument->getComments(), "made for a test");
    EXPECT_EQ(instrument->getInstrumentStash(), "kept by scripts");
    EXPECT_EQ(instrument->getBendUp(), 7);
    EXPECT_EQ(instrument->getBendDown(), 5);
    EXPECT_EQ(instrument->getBendSteps(), 10);
    // Note 69 is the A that the base frequency tunes, so it reads back as the 432 Hz set before
    // saving.
    EXPECT_FLOAT_EQ(instrument->getTuningScale().noteToFrequency(69.0f), 432.0f);
    EXPECT_FLOAT_EQ(instrument->getParameter(Znt::ZntInstrument::TransposeParameter), 0.75f);
    EXPECT_TRUE(instrument->hasState());
}

TEST_F(InstrumentStateTest, ADocumentOfAnotherPathIsRefusedAndChangesNothing)
{
    applyEmptyState();
    instrument->addEffect(gainId, "Fx");
    // A path with one trailing blank, no path, a path that is a number, and a document that is no
    // object. They are tried on one instrument in turn, so a change made by an earlier one would
    // still show at the next check.
    for (const char* text : {R"({"path":"@ZntInstrument ","uid":"X"})", R"({"uid":"X"})", R"({"path":7})", "[1]"})
    {
        picojson::value state = parse(text);
        EXPECT_FALSE(instrument->setState(state)) << text;
        EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Fx"}) << text;
    }
}

TEST_F(InstrumentStateTest, MembersOfAKindTheLoaderCannotTakeAreNamedAndTheRestLoads)
{
    struct Case
    {
        std::string members; // the document's members besides its path and uid
        std::string named;   // what the alert names, empty for no alert
        // The uids expected in the effects rack afterwards, empty where the rack itself could not
        // be read or was not given.
        std::vector<std::string> effects;
    };
    // A whole effects rack put behind the damaged member in many rows: finding "Kept" afterwards
    // shows that loading went on past the damage.
    const std::string kept = R"("fxs":{"a":[{"path":"@TestGain","uid":"Kept"}]})";
    // A rack of the wrong shape is lost as a whole, so no effect is expected, while a damaged
    // entry costs itself alone and its neighbour "Kept" is made. An entry without a usable path is
    // named by its uid, and one without a usable uid by its path.
    const Case cases[] = {
        {R"("fxs":5)", R"("fxs" (an array, or an object holding one as "a", expected))", {}},
        {R"("fxs":{"a":{"path":"@TestGain","uid":"Kept"}})",
         R"("fxs" (an array, or an object holding one as "a", expected))",
         {}},
        {R"("fxs":{"a":[{"path":7,"uid":"Filter"},{"path":"@TestGain","uid":"Kept"}]})",
         R"("path" of the module "Filter" (a module identifier expected))",
         {"Kept"}},
        {R"("fxs":{"a":[{"uid":"Filter"},{"path":"@TestGain","uid":"Kept"}]})",
         R"("path" of the module "Filter" (a module identifier expected))",
         {"Kept"}},
        {R"("fxs":{"a":[{"path":"@TestGain","uid":5},{"path":"@TestGain","uid":"Kept"}]})",
         R"("uid" of a @TestGain module (a string expected))",
         {"Kept"}},
        {R"("fxs":{"a":[5,{"path":"@TestGain","uid":"Kept"}]})",
         "an entry of a module list (an object expected)",
         {"Kept"}},
        {R"("layers":"abc",)" + kept, R"("layers" (an array expected))", {"Kept"}},
        {R"("mods":{"x":1},)" + kept, R"("mods" (an array expected))", {"Kept"}},
        {R"("patchFormatVersion":"1",)" + kept, R"("patchFormatVersion" (a whole number expected))", {"Kept"}},
        {R"("tags":["warm",1],)" + kept, R"("tags" (an array of strings expected))", {"Kept"}},
        {R"("comments":5,)" + kept, R"("comments" (a string expected))", {"Kept"}},
        {R"("tuningScale":[],)" + kept, R"("tuningScale" (an object expected))", {"Kept"}},
        {R"("parameters":"loud",)" + kept, R"("parameters" (an array expected))", {"Kept"}},
        // A newer format loads as it is, and a document may leave out any rack.
        {R"("patchFormatVersion":99,)" + kept, "", {"Kept"}},
        {R"("tags":[])", "", {}},
        {R"("fxs":[{"path":"@TestGain","uid":"Kept"}])", "", {"Kept"}},
    };
    const TestSupport::StateRoundTrip check = roundTrip();
    for (const Case& c : cases)
    {
        const std::string text = R"({"path":"@ZntInstrument","uid":"Instrument",)" + c.members + "}";
        // What it plays of what it could take is what it saves.
        EXPECT_TRUE(check.playsWhatItSaves(text)) << c.members;
        makeInstrument();
        // Counted after the round trip and after the new instrument was made, so alerts raised by
        // those do not count for this case.
        const std::size_t alertsBefore = alerts.count();
        picojson::value state = parse(text);
        // true although something may have been lost: false is for a refusal, after which the
        // instrument is as it was.
        EXPECT_TRUE(instrument->setState(state)) << c.members << ": what it could take is loaded";
        EXPECT_EQ(uidsOf(instrument->getEffects()), c.effects) << c.members;
        if (c.named.empty())
        {
            EXPECT_EQ(alerts.count(), alertsBefore) << c.members;
            continue;
        }
        ASSERT_EQ(alerts.count(), alertsBefore + 1) << c.members;
        EXPECT_EQ(alerts.alerts().back().title, "Error");
        EXPECT_EQ(alerts.alerts().back().message,
                  std::string("This preset has members that this plugin version could not "
                              "take: ") +
                      c.named + ". It was loaded without them.")
            << c.members;
    }

    // Both kinds of loss in one state: one alert names them all.
    makeInstrument();
    // Unknown modules and unreadable members share one alert: first the sentence on the modules,
    // then the one on the members, with "layers" named before the entry in "fxs".
    const std::size_t alertsBefore = alerts.count();
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"Instrument","layers":7,
                                      "fxs":{"a":[{"path":"@NoSuchModule","uid":"Gone"},{"path":[],"uid":"F"}]}})");
    EXPECT_TRUE(instrument->setState(state));
    ASSERT_EQ(alerts.count(), alertsBefore + 1);
    EXPECT_EQ(alerts.alerts().back().message,
              "This preset uses modules that this plugin version does not have: @NoSuchModule. It was loaded without "
              "them. This preset has members that this plugin version could not take: \"layers\" (an array expected), "
              "\"path\" of the module \"F\" (a module identifier expected). It was loaded without them.");
}

TEST_F(InstrumentStateTest, DamageInsideAModuleIsNamedAndTheRestLoads)
{
    struct Case
    {
        std::string entries; // the members of the effects rack's one module "G", or a whole document's racks
        std::string named;   // what the alert names, empty for no alert
    };
    const auto gain = [](const std::string& members) {
        // The members come right behind a comma, so an empty string here would give a document
        // that does not parse.
        return R"("fxs":[{"path":"@TestGain","uid":"G",)" + members + "}]";
    };
    const auto modulator = [](const std::string& members) {
        return R"("mods":[{"path":"@TestConst","uid":"M",)" + members + "}]";
    };
    // The gain "G" and the modulator "M" whose links drive it: each link given whole, as
    // the engine writes it, but for one member (null: left out) or with members added.
    const std::vector<std::pair<std::string, std::string>> wholeLink = {
        {"uid", R"("G")"}, {"p", "3"}, {"s", "0"}, {"k", "0.5"}, {"t", "0"}, {"m", "0.0"}, {"M", "1.0"}, {"e", "true"}};
    const auto link = [&](const std::string& key, const char* value, const std::string& added = {}) {
        // Given "p" and a null value, the result is the whole link without "p"; given "p" and a
        // quoted "abc", that text takes the place of 3. Text in added goes behind the last member
        // and has to bring its own comma.
        std::string members;
        for (const auto& [name, text] : wholeLink)
            if (name != key || value != nullptr)
                members += (members.empty() ? "" : ",") + ("\"" + name + "\":") + (name == key ? value : text);
        return "{" + members + added + "}";
    };
    const auto linked = [](const std::string& links, const std::string& gainUid = "G") {
        // With another gainUid the effect changes its name while the link still asks for "G", so
        // the link has no target.
        return R"("fxs":[{"path":"@TestGain","uid":")" + gainUid + R"("}],)" +
               R"("mods":[{"path":"@TestConst","uid":"M","links":[)" + links + "]}]";
    };
    // The name leads from the inside out: the member, the entry counted from 1, the list, the
    // module. A missing member and one of the wrong kind are told apart. "s" and "m" are tried
    // with a wrong kind but not as missing, since a link may leave them out. The layer clone rows
    // turn on numClones: with 1, the saved "L[2]" meets the copy the rack made; without it there
    // is no such copy, and the saved clone itself is named.
    const Case cases[] = {
        {gain(R"("parameters":{"0":1.0,"3":0.5})"), R"("parameters" of the module "G" (an array expected))"},
        {gain(R"("(parameters":["-","-","-",0.5])"), R"("(parameters" of the module "G" (a member it does not have))"},
        {gain(R"("parameters":["-","-","-","abc"])"), R"("parameters" of the module "G" (numbers or "-" expected))"},
        {gain(R"("parameters":["-",null])"), R"("parameters" of the module "G" (numbers or "-" expected))"},
        {gain(R"("processingLevel":"1")"), R"("processingLevel" of the module "G" (a number expected))"},
        {gain(R"("isSealed":1)"), R"("isSealed" of the module "G" (a switch expected))"},
        {gain(R"("pluginSettings":[])"), R"("pluginSettings" of the module "G" (an object expected))"},
        {modulator(R"("links":"abc")"), R"("links" of the module "M" (an array expected))"},
        {modulator(R"("links":[5])"), R"("links" of the module "M" (an array of objects expected))"},
        {modulator(R"("bp":"yes")"), R"("bp" of the module "M" (a switch or a number expected))"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","(oscs":[]}])",
         R"("(oscs" of the module "L" (a member it does not have))"},
        {R"("fxs":[{"path":"@TestFeedbackHost","uid":"Host",
                    "customFeedbackPlugin":{"path":"@TestGain","uid":"F","parameters":7}}])",
         R"("parameters" of the module "F" (an array expected))"},
        // Every member of a link, of another kind or left out, and a link whose target is no module.
        {linked(link("p", R"("abc")")), R"("p" of entry 1 of "links" of the module "M" (a number expected))"},
        {linked(link("p", nullptr)), R"("p" of entry 1 of "links" of the module "M" (missing))"},
        {linked(link("k", R"("abc")")), R"("k" of entry 1 of "links" of the module "M" (a number expected))"},
        {linked(link("k", nullptr)), R"("k" of entry 1 of "links" of the module "M" (missing))"},
        {linked(link("t", "[]")), R"("t" of entry 1 of "links" of the module "M" (a number expected))"},
        {linked(link("t", nullptr)), R"("t" of entry 1 of "links" of the module "M" (missing))"},
        {linked(link("M", "null")), R"("M" of entry 1 of "links" of the module "M" (a number expected))"},
        {linked(link("M", nullptr)), R"("M" of entry 1 of "links" of the module "M" (missing))"},
        {linked(link("e", R"("yes")")), R"("e" of entry 1 of "links" of the module "M" (a switch expected))"},
        {linked(link("e", nullptr)), R"("e" of entry 1 of "links" of the module "M" (missing))"},
        {linked(link("m", "{}")), R"("m" of entry 1 of "links" of the module "M" (a number expected))"},
        {linked(link("s", R"("0")")), R"("s" of entry 1 of "links" of the module "M" (a number expected))"},
        {linked(link("uid", "5")), R"("uid" of entry 1 of "links" of the module "M" (a string expected))"},
        {linked(link("uid", nullptr)), R"("uid" of entry 1 of "links" of the module "M" (missing))"},
        {linked(link("uid", R"("Gx")")), R"(entry 1 of "links" of the module "M" (no module has the uid "Gx"))"},
        {linked(link("e", "true", R"(,"z":1)")),
         R"("z" of entry 1 of "links" of the module "M" (a member it does not have))"},
        {linked(link("uid", R"("Gx")") + "," + link("p", "2")),
         R"(entry 1 of "links" of the module "M" (no module has the uid "Gx"))"},
        // The target's own uid damaged: the link to it finds nothing.
        {linked(link("e", "true"), "Gx"), R"(entry 1 of "links" of the module "M" (no module has the uid "G"))"},
        {linked(link("e", "true")) + R"(,"layers":[{"path":"@ZntLayer","uid":"G"}])",
         R"("uid" of the module "G" (another module has it))"},
        // Clones: an entry marked as one is read, and compared, as any other; a saved
        // layer clone that no source made again is named.
        {gain(R"("clonedFrom_":"X","cloneIndex_":1,"parameters":{"a":1})"),
         R"("parameters" of the module "G" (an array expected))"},
        {gain(R"("numClones":2,"parameters":{"a":1})"), R"("parameters" of the module "G" (an array expected))"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L"},{"clonedFrom":"L","cloneIndex":1,"uid":"L[2]"}])",
         R"(the clone "L[2]" of "L" (no such copy was made))"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","numClones":1},
                      {"clonedFrom":"L","cloneIndex":1,"uid":"L[2]","parameters":{"a":1}}])",
         R"("parameters" of the module "L[2]" (an array expected))"},
        // Settings, the modules of a layer and their links, and the document itself.
        {R"("layers":[{"path":"@ZntLayer","uid":"L","pluginSettings":{"dbMin":"low"}}])",
         R"("dbMin" in the settings of the module "L" (a number expected))"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","pluginSettings":{"dbMinimum":-60}}])",
         R"("dbMinimum" in the settings of the module "L" (a member it does not have))"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","oscs":[{"path":"@TestSine","uid":"S","parameters":{"a":1}}]}])",
         R"("parameters" of the module "S" (an array expected))"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","oscs":[{"path":"@TestSine","uid":"S"}],
                       "mods":[{"path":"@TestConst","uid":"LM","links":[{"uid":"S","p":"abc","k":1.0,"t":0,"M":1.0,
                                                                         "e":true}]}]}])",
         R"("p" of entry 1 of "links" of the module "LM" (a number expected))"},
        {R"("fxss":[{"path":"@TestGain","uid":"G"}])", R"("fxss" (a member it does not have))"},
        // What older or other states hold is no damage: a member left out, an integer
        // (another format's parameter value), the members a rack and older modules read.
        {gain(R"("programName":"G")"), ""},
        {gain(R"("parameters":["-",1,0.5])"), ""},
        {gain(R"("ncpp":2,"editorCollapsed":true,"numClones":0,"parameters":[])"), ""},
        {modulator(R"("links":[],"bp":true,"o":0)"), ""},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","numClones":2,"oscs":[]}])", ""},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","numClones":1},{"clonedFrom":"L","cloneIndex":1,"uid":"L[2]"}])",
         ""},
        {gain(R"("numClones":2,"pluginSettings":{})"), ""},
        // A whole link, one of older states ("d" for its target, "b" for its polarity),
        // with the members a link may leave out, or with every member the engine writes.
        {linked(link("e", "true")), ""},
        {linked(R"({"d":"G","p":3,"k":0.5,"b":true,"M":1.0,"e":true})"), ""},
        {linked(R"({"uid":"G","p":3,"k":0.5,"t":1,"M":0.5,"e":false})"), ""},
        {linked(link("e", "true", R"(,"ls":0,"x":true,"o":false,"lsa":1.0)")), ""},
        {linked(link("e", "true") + "," + link("p", "2")), ""},
    };
    // Links are made by the instrument a host plays (its primary one).
    primaryInstrument = true;
    const TestSupport::StateRoundTrip check = roundTrip();
    for (const Case& c : cases)
    {
        const std::string text = R"({"path":"@ZntInstrument","uid":"Instrument",)" + c.entries + "}";
        // What it plays of what it could take is what it saves.
        EXPECT_TRUE(check.playsWhatItSaves(text)) << c.entries;
        // The new instrument is made after primaryInstrument was set above; on one that makes no
        // links the link rows would test nothing.
        makeInstrument();
        const std::size_t alertsBefore = alerts.count();
        picojson::value state = parse(text);
        EXPECT_TRUE(instrument->setState(state)) << c.entries << ": what it could take is loaded";
        if (c.named.empty())
        {
            EXPECT_EQ(alerts.count(), alertsBefore) << c.entries;
            EXPECT_EQ(instrument->getLeftOut(), "") << c.entries;
            continue;
        }
        const std::string message = "This preset has members that this plugin version could not take: " + c.named +
                                    ". It was loaded without them.";
        ASSERT_EQ(alerts.count(), alertsBefore + 1) << c.entries << ": one alert";
        EXPECT_EQ(alerts.alerts().back().message, message) << c.entries;
        EXPECT_EQ(instrument->getLeftOut(), message) << c.entries << ": as a host asks for it";
    }

    // What the instrument writes reads back without a word: modules, links, clones.
    makeInstrument();
    applyEmptyState();
    Znt::ZntPlugin* target = instrument->addEffect(gainId, "G");
    target->setParameter(3, 0.25f);
    // Links are added through ZntModulator, so the module has to be cast; the check after it ends
    // the test before a null pointer is used.
    auto* source = dynamic_cast<Znt::ZntModulator*>(instrument->addModulator(constantId, "M"));
    ASSERT_NE(source, nullptr);
    // Two links from output 0 to one target, on parameters 3 and 2. The second is the one looked
    // for in the written text further down.
    source->addModulationLink(target, 3, 0);
    source->addModulationLink(target, 2, 0);
    ZntLayer* cloned = instrument->addLayer("L");
    cloned->addOscillator(sineId, "L.sine");
    picojson::value withClones = parse(instrument->getStateString(false));
    // A reference into the parsed tree, so the count goes into the document itself before it is
    // loaded.
    picojson::object& layerEntry =
        withClones.get<picojson::object>()["layers"].get<picojson::array>()[0].get<picojson::object>();
    layerEntry["numClones"] = picojson::value(std::int64_t{2});
    makeInstrument();
    ASSERT_TRUE(instrument->setState(withClones));
    ASSERT_EQ(instrument->getLeftOut(), "");
    // A count of 2 makes two copies beside the source. They are numbered from 2, as the source
    // counts as the first.
    ASSERT_EQ(uidsOf(instrument->getLayers()), (std::vector<std::string>{"L", "L[2]", "L[3]"}));
    const std::string text = instrument->getStateString(false);
    EXPECT_NE(text.find(R"("clonedFrom":"L")"), std::string::npos) << "the engine writes its clones as clones";
    EXPECT_NE(text.find(R"("p":2)"), std::string::npos) << "and its links";
    const std::size_t alertsBefore = alerts.count();
    makeInstrument();
    // This text holds the copies as saved entries and the source's count as well. No alert means
    // that each saved copy met the one the rack made and was not taken for a surplus.
    ASSERT_TRUE(applyText(text));
    EXPECT_EQ(alerts.count(), alertsBefore);
    EXPECT_EQ(instrument->getLeftOut(), "");
}

TEST_F(InstrumentStateTest, ALinkThatNamesNothingOfItsTargetOrItsSourceIsNamedAndNotMade)
{
    // The gain "G" has the parameters 0 to 3; the constant "M" one output. A link given
    // whole, as the engine writes it, with one member changed.
    const auto linked = [](const std::string& key, const std::string& value) {
        std::string link = R"({"uid":"G","p":3,"s":0,"k":0.5,"t":0,"ls":0,"m":0.0,"M":1.0,"e":true})";
        // The quotes and the colon are part of the search, so "s" is not found inside "ls". The
        // member ends at the next comma or brace, which holds because no value in this link
        // contains either. With "p" and 4, the 3 behind "p" becomes 4 and the rest stays.
        const std::size_t at = link.find("\"" + key + "\":");
        const std::size_t end = link.find_first_of(",}", at);
        link.replace(at, end - at, "\"" + key + "\":" + value);
        return R"({"path":"@ZntInstrument","uid":"Instrument","fxs":[{"path":"@TestGain","uid":"G"}],)"
               R"("mods":[{"path":"@TestConst","uid":"M","links":[)" +
               link + "]}]}";
    };
    // For each index the last valid value and the one after it are tried: 3 and 4 for "p", 0 and 1
    // for "s", 5 and 6 for "t", 14 and 15 for "ls". Each has a negative value too, which a check
    // of the upper end alone would let through.
    const struct
    {
        const char* key;
        const char* value;
        const char* named; ///< why the link is named, empty when it is taken
    } cases[] = {
        {"p", "3", ""}, // the target's last parameter
        {"p", "0", ""},
        {"p", "3.0", ""}, // a whole number written with a fraction
        {"p", "4", "no parameter of the module \"G\" has the index 4"},
        {"p", "999", "no parameter of the module \"G\" has the index 999"},
        {"p", "-1", "no parameter of the module \"G\" has the index -1"},
        {"p", "4294967299", "no parameter of the module \"G\" has the index 4294967299"}, // 3 once cut to 32 bits
        {"s", "0", ""},                                                                   // the source's one output
        {"s", "1", "no output of the module \"M\" has the index 1"},
        {"s", "99", "no output of the module \"M\" has the index 99"},
        {"s", "-3", "no output of the module \"M\" has the index -3"},
        {"t", "5", ""}, // the last polarity, "Reverse Unipolar"
        {"t", "6", "no polarity has the index 6"},
        {"t", "99", "no polarity has the index 99"},
        {"t", "-1", "no polarity has the index -1"},
        {"ls", "14", ""}, // the last curve
        {"ls", "15", "no curve has the index 15"},
        {"ls", "-1", "no curve has the index -1"},
    };
    primaryInstrument = true;
    for (const auto& c : cases)
    {
        makeInstrument();
        picojson::value state = parse(linked(c.key, c.value));
        ASSERT_TRUE(instrument->setState(state)) << c.key << " " << c.value;
        auto* source = dynamic_cast<Znt::ZntModulator*>(instrument->getModulators().find("M"));
        ASSERT_NE(source, nullptr);
        if (*c.named == '\0')
        {
            EXPECT_EQ(instrument->getLeftOut(), "") << c.key << " " << c.value;
            // Counted as well, because a link dropped without a word would leave the text just as
            // empty.
            EXPECT_EQ(source->getNumLinks(), 1u) << c.key << " " << c.value;
            continue;
        }
        EXPECT_EQ(instrument->getLeftOut(),
                  "This preset has members that this plugin version could not take: \"" + std::string(c.key) +
                      "\" of entry 1 of \"links\" of the module \"M\" (" + c.named + "). It was loaded without them.");
        EXPECT_EQ(source->getNumLinks(), 0u) << c.key << " " << c.value << ": a link that cannot act is not made";
        const std::string written = instrument->getStateString(false);
        // The state written after the loss goes into a new instrument. Were the bad link carried
        // along in it, each later load would report it again.
        makeInstrument();
        ASSERT_TRUE(applyText(written));
        EXPECT_EQ(instrument->getLeftOut(), "") << "what the engine then writes names nothing: " << written;
    }

    // An older link names its target "d": its parameter is the parameter of that module.
    makeInstrument();
    // Parameter 7 of a gain whose last one is 3, in a link that has "d" and "b" where newer ones
    // have "uid" and "t". The complaint has to name the module that "d" points to.
    picojson::value older = parse(R"({"path":"@ZntInstrument","uid":"Instrument","fxs":[{"path":"@TestGain","uid":"G"}],
        "mods":[{"path":"@TestConst","uid":"M","links":[{"d":"G","p":7,"k":0.5,"b":true,"M":1.0,"e":true}]}]})");
    ASSERT_TRUE(instrument->setState(older));
    EXPECT_NE(instrument->getLeftOut().find(
                  R"("p" of entry 1 of "links" of the module "M" (no parameter of the module "G" has the index 7))"),
              std::string::npos)
        << instrument->getLeftOut();
}

TEST_F(InstrumentStateTest, DamageInsideALayersOlderLayoutIsNamedAsInItsNewerOne)
{
    // A layer of the older layout: its per-voice effects in "filters", its global
    // modulators in "gmods"; each module in it answers for its members as in "fxs" and "mods".
    const auto layer = [](const std::string& members) {
        return R"({"path":"@ZntInstrument","uid":"Instrument","layers":[{"path":"@ZntLayer","uid":"L",)" + members +
               "}]}";
    };
    // Points at "F", which the rows give as a per-voice effect in "filters". The row with "gmods"
    // alone leaves "F" out, so the same link has no target there.
    const std::string link = R"({"uid":"F","p":3,"k":0.5,"t":0,"M":1.0,"e":true})";
    // A list may come plain or as "a" inside an object. Both forms are tried for "filters", and an
    // object without "a" is named rather than read as empty. The row with "abc" cuts the 5
    // characters of the "p" member out of the link and puts the wrong value there.
    const struct
    {
        std::string members;
        std::string named; ///< empty: nothing
    } cases[] = {
        {R"("filters":[{"path":"@TestGain","uid":"F","parameters":{"a":1}}])",
         R"("parameters" of the module "F" (an array expected))"},
        {R"("filters":{"a":[{"path":"@TestGain","uid":"F","parameters":{"a":1}}]})",
         R"("parameters" of the module "F" (an array expected))"},
        {R"("filters":[{"path":"@TestGain","uid":"F","pluginSettings":"abc"}])",
         R"("pluginSettings" of the module "F" (an object expected))"},
        {R"("filters":[{"path":"@TestGain","uid":"F"}],"fxs":[{"path":"@TestGain","uid":"G","parameterz":[]}])",
         R"("parameterz" of the module "G" (a member it does not have))"},
        {R"("filters":{})", R"("filters" of the module "L" (an array, or an object holding one as "a", expected))"},
        {R"("filters":{"b":[]})",
         R"("filters" of the module "L" (an array, or an object holding one as "a", expected))"},
        {R"("fxs":{})", R"("fxs" of the module "L" (an array, or an object holding one as "a", expected))"},
        {R"("filters":[{"path":"@TestGain","uid":"F"}],"gmods":[{"path":"@TestConst","uid":"LM","links":[)" +
             std::string(link).replace(link.find("\"p\":3"), 5, R"("p":"abc")") + "]}]",
         R"("p" of entry 1 of "links" of the module "LM" (a number expected))"},
        {R"("gmods":[{"path":"@TestConst","uid":"LM","links":[)" + link + "]}]",
         R"(entry 1 of "links" of the module "LM" (no module has the uid "F"))"},
        {R"("gmods":[{"path":"@TestConst","uid":"LM","bp":"yes"}],"mods":[{"path":"@TestConst","uid":"VM"}])",
         R"("bp" of the module "LM" (a switch or a number expected))"},
        // Whole, in the older layout: nothing to name.
        {R"("filters":[{"path":"@TestGain","uid":"F"}],"fxs":[{"path":"@TestGain","uid":"G"}],)"
         R"("gmods":[{"path":"@TestConst","uid":"LM","links":[)" +
             link + R"(]}],"mods":[{"path":"@TestConst","uid":"VM"}])",
         ""},
        {R"("filters":{"a":[]},"gmods":[])", ""},
    };
    primaryInstrument = true;
    for (const auto& c : cases)
    {
        makeInstrument();
        picojson::value state = parse(layer(c.members));
        // The losses are inside the layer, so the document as a whole is accepted in each row.
        ASSERT_TRUE(instrument->setState(state)) << c.members;
        if (c.named.empty())
            EXPECT_EQ(instrument->getLeftOut(), "") << c.members;
        else
            EXPECT_EQ(instrument->getLeftOut(), "This preset has members that this plugin version could not take: " +
                                                    c.named + ". It was loaded without them.")
                << c.members;
    }
}

TEST_F(InstrumentStateTest, EachEntryOfAModuleListIsComparedWithTheModuleItsRackMadeOfIt)
{
    // The written list is indexed by uid once: each entry still meets the module its rack
    // made of it, and none meets another's.
    const struct
    {
        // The first two rows differ just in which of the two entries named "G" holds the damaged
        // parameters. In the first entry the damage is reported along with the doubled uid; in the
        // second the doubled uid is the one thing named, as that entry's module has another uid by
        // then.
        std::string racks;
        std::string named;
        const char* reason;
    } cases[] = {
        {R"("fxs":[{"path":"@TestGain","uid":"G","parameters":{"a":1}},{"path":"@TestGain","uid":"G"}])",
         R"("uid" of the module "G" (another module has it), "parameters" of the module "G" (an array expected))",
         "the first entry of a uid has the module of that uid; the second made another"},
        {R"("fxs":[{"path":"@TestGain","uid":"G"},{"path":"@TestGain","uid":"G","parameters":{"a":1}}])",
         R"("uid" of the module "G" (another module has it))",
         "the second entry of a uid is not compared with the first one's module"},
        {R"("fxs":[{"path":"@TestGain"},{"path":"@TestGain","uid":"G","parameters":{"a":1}}])",
         R"("uid" of a @TestGain module (a string expected), "parameters" of the module "G" (an array expected))",
         "an entry without a uid takes no module from another"},
        {R"("fxs":[{"path":"@NoSuchModule","uid":"G"},{"path":"@TestGain","uid":"H","parameters":{"a":1}}])",
         R"("parameters" of the module "H" (an array expected))", "an entry that made no module takes none"},
        {R"("mods":[{"path":"@TestConst","uid":"B"},{"path":"@TestConst","uid":"A","links":[{"uid":"B","p":3,"k":1,)"
         R"("t":0,"M":1,"e":true},{"uid":"Nowhere","p":3,"k":1,"t":0,"M":1,"e":true},{"uid":"B","p":2,"k":1,"t":0,)"
         R"("M":1,"e":true,"zz":1}]}])",
         R"(entry 2 of "links" of the module "A" (no module has the uid "Nowhere"), "zz" of entry 3 of "links" of the )"
         R"(module "A" (a member it does not have))",
         "a link finds the written link of its target after the one before it"},
    };
    primaryInstrument = true;
    for (const auto& c : cases)
    {
        makeInstrument();
        picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"Instrument",)" + c.racks + "}");
        ASSERT_TRUE(instrument->setState(state)) << c.reason;
        const std::string leftOut = instrument->getLeftOut();
        // Searched for and not compared whole, because the row with "@NoSuchModule" has a sentence
        // about missing modules in front. The fixed words on both sides still pin down the full
        // list of members.
        EXPECT_NE(leftOut.find("could not take: " + c.named + ". It was loaded without them."), std::string::npos)
            << c.reason << ": " << leftOut;
    }
}

TEST_F(InstrumentStateTest, AStateWhoseModulesWouldTakeTooMuchMemoryIsRefusedBeforeAnythingIsBuilt)
{
    // No family is registered here: the table's rows are known, and measured, but make
    // nothing; a state is measured before anything of it is made. A matrix reverb takes
    // its 10 MiB at any rate, a slowdown its 20 s histories at the highest rate.
    const auto many = [](const char* id, int count, const std::string& members = {}) {
        std::string entries;
        // Uids run from M0 upwards, so the entries do not clash. The text in members goes behind
        // the uid and has to start with a comma of its own.
        for (int i = 0; i < count; ++i)
            entries += std::string(i > 0 ? "," : "") + R"({"path":")" + id + R"(","uid":"M)" + std::to_string(i) +
                       "\"" + members + "}";
        return entries;
    };
    struct Case
    {
        std::string members;
        const char* description; // the project's description, or nullptr
        int refusedModules;      // 0: accepted
        const char* reason;
    };
    // By the figures given here one slowdown takes about 34 MiB: 7 come to 236, and 8 would come
    // to 270, over the limit of 256. At the doubled rate four weigh as much as eight, and so does
    // one with a pool of 8 voices or with 7 copies. The number in the alert counts modules, heavy
    // or not: a layer with four slowdowns is 5, and with its copy 10.
    const Case cases[] = {
        {R"("fxs":[)" + many("@OVERB", 25) + "]", nullptr, 0, "25 reverbs take 248 MiB"},
        {R"("fxs":[)" + many("@OVERB", 26) + "]", nullptr, 26, "26 take 258 MiB"},
        {R"("fxs":[)" + many("@Slowdown", 7) + "]", nullptr, 0, "7 slowdowns take 236 MiB at 192 kHz"},
        {R"("fxs":[)" + many("@Slowdown", 8) + "]", nullptr, 8, "measured at 192 kHz while 44.1 kHz plays"},
        {R"("fxs":[)" + many("@Slowdown", 4) + "]", R"({"numDecimators":1})", 4,
         "the product's oversampling doubles the rate"},
        {R"("fxs":[)" + many("@Slowdown", 1, R"(,"processingLevel":0)") + "]", nullptr, 1,
         "per voice, it takes its pool of 8 voices"},
        {R"("fxs":[)" + many("@Slowdown", 1, R"(,"numClones":7)") + "]", nullptr, 8, "a rack makes 7 copies too"},
        {R"("fxs":[)" + many("@Slowdown", 7) + R"(,{"path":"@Slowdown","uid":"M0[2]","clonedFrom":"M0"}])", nullptr, 0,
         "a saved clone, of which the rack makes nothing"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","numClones":1,"fxs":[)" + many("@Slowdown", 4) +
             R"(]},{"clonedFrom":"L","cloneIndex":1,"uid":"L[2]"}])",
         nullptr, 10, "a layer and the copy its entry makes, not its saved clone"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","pluginSettings":{"numClones":3},"fxs":[)" + many("@Slowdown", 4) +
             "]}]",
         nullptr, 0, "a count of clones in a layer's settings, which makes none"},
        {R"("layers":[{"path":"@ZntLayer","uid":"L","fxs":[)" + many("@Slowdown", 8) + "]}]", nullptr, 9,
         "a layer's modules, and the layer"},
        {R"("mods":[{"path":"lLFX","uid":"C"}],"fxs":[)" + many("@Slowdown", 8) + "]", nullptr, 9,
         "every module counts"},
    };
    const TestSupport::StateRoundTrip check = roundTrip();
    for (const Case& c : cases)
    {
        // A case without a description sets an empty one; otherwise the oversampling of an earlier
        // row would stay in the project for the rows after it.
        project.setDescription(c.description != nullptr ? c.description : "{}");
        makeInstrument();
        applyEmptyState();
        instrument->addEffect(gainId, "Playing");
        // Taken with "Playing" in the rack. Comparing the whole text afterwards catches a change
        // to the settings as well as one to the effects.
        const std::string before = instrument->getStateString(false);
        const std::size_t alertsBefore = alerts.count();
        const std::string text = R"({"path":"@ZntInstrument","uid":"Instrument",)" + c.members + "}";
        picojson::value state = parse(text);
        if (c.refusedModules == 0)
        {
            // Accepted means that the state fits, not that its modules exist here. As they cannot
            // be made, a notice about missing ones is to be expected, and alerts are not compared
            // in this branch.
            EXPECT_TRUE(instrument->setState(state)) << c.reason;
            // The state it saves is taken again, to the same sound.
            EXPECT_TRUE(check.playsWhatItSaves(text)) << c.reason;
            continue;
        }
        EXPECT_FALSE(instrument->setState(state)) << c.reason << ": the face keeps a state it declined";
        ASSERT_EQ(alerts.count(), alertsBefore + 1) << c.reason;
        EXPECT_EQ(alerts.alerts().back().message,
                  "This preset is too large for this plugin version: its " + std::to_string(c.refusedModules) +
                      " modules would take more than 256 MiB of memory. It was not loaded.")
            << c.reason;
        EXPECT_TRUE(instrument->getStateString(false) == before) << c.reason << ": the instrument is as it was";
        EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Playing"}) << c.reason;
        // A refusal is no partial load, so nothing is listed as left out.
        EXPECT_EQ(instrument->getLeftOut(), "") << c.reason;
    }
}

TEST_F(InstrumentStateTest, AStateWhoseTreeWouldTakeMoreMemoryThanTheParserAllowsIsRefusedWithAnAlert)
{
    applyEmptyState();
    instrument->addEffect(gainId, "Playing");
    const std::size_t alertsBefore = alerts.count();
    // Plain and compressed, as a host chunk carries it: 3 MB of empty objects (3 KB of
    // zlib) would take 80 MB as a tree.
    std::string objects(3 * 1000000 - 1, ',');
    // The string starts as 2,999,999 commas. Writing "{}" over the first two of each three leaves
    // a million empty objects with commas between them; with one more character it would end in a
    // comma and no longer be valid JSON.
    for (std::size_t i = 0; i < objects.size(); i += 3)
        objects.replace(i, 2, "{}");
    const std::string text = R"({"path":"@ZntInstrument","uid":"Instrument","tags":[)" + objects + "]}";
    for (const bool compressed : {false, true})
    {
        // The compressed form is tiny, so a limit on the size of the incoming data alone would let
        // it pass. What counts is the memory of the tree it would be read into.
        EXPECT_FALSE(applyText(compressed ? *Tamber::Zlib::compress(text) : text)) << compressed;
        EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Playing"}) << "the sound stays as it was";
        // One alert for each refusal: one more than before after the plain text, two more after
        // the compressed one.
        ASSERT_EQ(alerts.count(), alertsBefore + (compressed ? 2 : 1));
        EXPECT_EQ(alerts.alerts().back().message,
                  "This preset is too large for this plugin version: the text would take more than 64 MiB of memory "
                  "once read. It was not loaded.");
    }
}

TEST_F(InstrumentStateTest, ADocumentTheBaseCannotTakeIsRefusedBeforeTheSoundChanges)
{
    // Each would be refused by the base state only after the racks were rebuilt.
    const char* uids[] = {"", R"("uid":5,)", R"("uid":null,)", R"("uid":["Instrument"],)"};
    for (const char* uid : uids)
    {
        makeInstrument();
        applyEmptyState();
        instrument->addEffect(gainId, "Playing");
        instrument->setTags({"kept"});
        const std::string before = instrument->getStateString(false);
        picojson::value state = parse(std::string(R"({"path":"@ZntInstrument",)") + uid +
                                      R"("tags":["new"],"fxs":{"a":[{"path":"@TestGain","uid":"New"}]},
                                          "layers":[{"path":"@ZntLayer","uid":"L","oscs":[]}]})");

        EXPECT_FALSE(instrument->setState(state)) << uid;
        EXPECT_TRUE(instrument->getStateString(false) == before) << uid << ": the instrument is as it was";
        EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Playing"}) << uid;
    }
}

struct TemplateCase
{
    const char* compatible; // the description's "compatibleTemplateVersions", or nullptr
    // Without a version the member is left out of the document altogether, not written as empty.
    const char* version;    // the preset's "templateVersion", or nullptr
    bool loads;
    const char* reason;
};

TEST_F(InstrumentStateTest, TheTemplateVersionDecidesWhichPresetsLoad)
{
    // A missing list and an empty one are opposites: the first sets no condition, the second
    // matches no version. Versions are not read as numbers, so "1.20" is not "1.2".
    const TemplateCase cases[] = {
        {nullptr, "9.9", true, "no list: every version loads"},
        {R"(["1.2"])", "1.2", true, "listed"},
        {R"(["1.2"])", "1.2.0", false, "compared byte for byte"},
        {R"(["1.2"])", "1.20", false, "compared as text"},
        {R"(["1.2"])", nullptr, false, "a preset without a version is version 0"},
        {R"([])", "1.2", false, "an empty list accepts nothing"},
    };
    for (const TemplateCase& c : cases)
    {
        project.setDescription(c.compatible != nullptr
                                   ? std::string(R"({"compatibleTemplateVersions":)") + c.compatible + "}"
                                   : std::string("{}"));
        makeInstrument();
        instrument->addEffect(gainId, "Playing");
        const std::size_t alertsBefore = alerts.count();
        // The document brings an empty effects list, so a load shows in "Playing" being gone and a
        // refusal in "Playing" still being there. The closing brace comes at the parse, behind the
        // optional version.
        std::string text = R"({"path":"@ZntInstrument","uid":"Instrument","fxs":{"a":[]})";
        if (c.version != nullptr)
            text += std::string(R"(,"templateVersion":")") + c.version + "\"";
        picojson::value state = parse(text + "}");

        EXPECT_EQ(instrument->setState(state), c.loads) << c.reason;
        if (c.loads)
        {
            EXPECT_EQ(instrument->getEffects().size(), 0u) << c.reason;
            continue;
        }
        ASSERT_EQ(alerts.count(), alertsBefore + 1) << c.reason;
        EXPECT_EQ(alerts.alerts().back().title, "Error");
        EXPECT_EQ(alerts.alerts().back().message, "This preset is not compatible with this plugin version");
        EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Playing"})
            << c.reason << ": a refused preset leaves the sound untouched";
    }
}

TEST_F(InstrumentStateTest, AnOlderPresetFormatStepsUpOnceForEachVersion)
{
    project.setDescription(R"({"patchFormatVersion":3})");
    makeInstrument();
    std::vector<int> steps;
    // The listener writes into steps by reference. The vector is emptied before each load, so the
    // steps of one case do not run into the next.
    auto listener = hub.presetUpgradeStep.subscribe([&](int version) { steps.push_back(version); });
    struct Case
    {
        // Put right behind the uid, so it is either empty or starts with a comma.
        const char* stored;
        std::vector<int> steps;
    } cases[] = {{"", {2, 3}},
                 {R"(,"patchFormatVersion":3)", {}},
                 {R"(,"patchFormatVersion":5)", {}},
                 {R"(,"patchFormatVersion":2.0)", {2, 3}}};
    // The project's format is 3. A state without a version counts as version 1 and steps through 2
    // and 3. The 2.0 is written with a fraction and is treated like a missing version; read as 2
    // it would need just the step to 3. Versions 3 and 5 are not older, so no step runs.
    for (const Case& c : cases)
    {
        steps.clear();
        picojson::value state = parse(std::string(R"({"path":"@ZntInstrument","uid":"I")") + c.stored + "}");
        ASSERT_TRUE(instrument->setState(state));
        EXPECT_EQ(steps, c.steps) << c.stored;
    }
}

namespace {

// The reader is attached as a plain function and cannot carry a test's local, so what it receives
// is kept here. It lives as long as the process, which is why the test empties it first.
std::vector<std::string> olderMembersRead;

void recordOlderMember(Znt::EffectsStack&, Znt::InstrumentContext*, const picojson::value& member)
{
    olderMembersRead.push_back(member.serialize());
}

} // namespace

TEST_F(InstrumentStateTest, AnOlderStatesBusesGoToTheReaderTheirFamilyAttached)
{
    // The instrument knows no bus: it hands the member to the family that holds buses now.
    ASSERT_TRUE(Znt::PluginFactory::getInstance()->attachOlderStateReader("fxBuses", recordOlderMember));
    olderMembersRead.clear();
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"I","fxs":{"a":[{"path":"@TestGain","uid":"Fx"}]},
                                      "fxBuses":[{"a":[]},{"a":[{"path":"@TestGain","uid":"InBus2"}]}]})");
    ASSERT_TRUE(instrument->setState(state));
    // One call with the whole member, both buses in it, and not one call for each bus. "InBus2" is
    // left to the reader and does not turn up among the instrument's own effects.
    EXPECT_EQ(olderMembersRead, std::vector<std::string>{R"([{"a":[]},{"a":[{"path":"@TestGain","uid":"InBus2"}]}])"});
    EXPECT_EQ(uidsOf(instrument->getEffects()), std::vector<std::string>{"Fx"});

    // The 7 is no list. The document loads all the same, and the one entry counted below is still
    // that of the first load.
    picojson::value without = parse(R"({"path":"@ZntInstrument","uid":"I","fxBuses":7})");
    EXPECT_TRUE(instrument->setState(without));
    EXPECT_EQ(olderMembersRead.size(), 1u) << "a member of another kind reaches no reader";
}

TEST_F(InstrumentStateTest, BendRangesFallBackFromTheirOwnKeysToTheSharedOneToTheDescription)
{
    project.setDescription(R"({"pitchBendRange":4})");
    makeInstrument();
    struct Case
    {
        const char* members;
        int up;
        int down;
        int steps;
    } cases[] = {
        {"", 4, 4, 64},
        {R"(,"pitchBendRange":7)", 7, 7, 64},
        {R"(,"pitchBendRangeUp":2.0,"pitchBendRange":7)", 7, 7, 64},
        {R"(,"pitchBendRangeUp":2,"pitchBendRangeDown":9,"pitchBendSmoothSteps":0)", 2, 9, 0},
    };
    // Without any bend member the description's 4 holds for both directions. In the third row the
    // upper range is 2.0, written with a fraction and so not taken as a whole number, and both
    // directions use the shared 7. In the fourth each direction has its own value. Smoothing falls
    // back to 64 steps where the state gives none.
    for (const Case& c : cases)
    {
        picojson::value state = parse(std::string(R"({"path":"@ZntInstrument","uid":"I")") + c.members + "}");
        ASSERT_TRUE(instrument->setState(state));
        EXPECT_EQ(instrument->getBendUp(), c.up) << c.members;
        EXPECT_EQ(instrument->getBendDown(), c.down) << c.members;
        EXPECT_EQ(instrument->getBendSteps(), c.steps) << c.members;
    }
    // The last row set 0 steps; the reciprocal is then 0 and not the result of a division by zero.
    EXPECT_FLOAT_EQ(instrument->getBendStepReciprocal(), 0.0f);

    // The upper range is still 2 from the last row. The lock does not refuse the state; it just
    // keeps its 12 away from the bends.
    instrument->setBendLocked(true);
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"I","pitchBendRangeUp":12})");
    ASSERT_TRUE(instrument->setState(state));
    EXPECT_EQ(instrument->getBendUp(), 2) << "locked bends stay";
}

TEST_F(InstrumentStateTest, ATuningLockKeepsTheScaleAPresetWithoutOneResetsIt)
{
    instrument->setTuningBaseFrequency(432.0f);
    // The state has no scale. With the lock the 432 Hz stay; the second half loads the same state
    // without the lock, and note 69 goes back to 440 Hz.
    instrument->setTuningLocked(true);
    picojson::value state = parse(R"({"path":"@ZntInstrument","uid":"I"})");
    ASSERT_TRUE(instrument->setState(state));
    EXPECT_FLOAT_EQ(instrument->getTuningScale().noteToFrequency(69.0f), 432.0f);

    instrument->setTuningLocked(false);
    int changes = 0;
    // Subscribed after the locked load, so the count belongs to the unlocked one: one reset of the
    // scale, one message.
    auto listener = hub.tuningChanged.subscribe([&](Znt::ZntInstrument*) { ++changes; });
    ASSERT_TRUE(instrument->setState(state));
    EXPECT_FLOAT_EQ(instrument->getTuningScale().noteToFrequency(69.0f), 440.0f);
    EXPECT_EQ(changes, 1);
}

TEST_F(InstrumentStateTest, LayerClonesSurviveSavingAndReloadingAsExactlyTheirCount)
{
    applyEmptyState();
    ZntLayer* source = instrument->addLayer("Pad[1]");
    source->addOscillator(sineId, "Pad[1].sine");
    // Two copies beside the source. The number in brackets counts on from the source's own, so
    // "Pad[1]" gives "Pad[2]" and "Pad[3]", and the oscillators of a copy are renamed along with
    // it.
    source->getLayerSettings().numClones = 2;

    // The second round saves an instrument that already has its copies, so its text holds them
    // beside the source's count. Were the saved ones added to those the count makes, there would
    // be five layers instead of three.
    for (int round = 0; round < 2; ++round)
    {
        const std::string text = instrument->getStateString(false);
        makeInstrument();
        ASSERT_TRUE(applyText(text));
        EXPECT_EQ(uidsOf(instrument->getLayers()), (std::vector<std::string>{"Pad[1]", "Pad[2]", "Pad[3]"}))
            << "round " << round;
        ZntLayer* clone = instrument->getLayers().find("Pad[3]");
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->getClonedFrom(), "Pad[1]");
        // The index counts the copies from 1, so the second copy has index 2 while its name ends
        // in 3.
        EXPECT_EQ(clone->getCloneIndex(), 2);
        EXPECT_EQ(uidsOf(clone->getOscillators()), std::vector<std::string>{"Pad[3].sine"});
    }
}

TEST_F(InstrumentStateTest, AParameterDocumentHoldsTheHostValuesAndTheListedSettings)
{
    project.savePresetsAsParameters = true;
    // The list names modules by uid. The 7 is no string and "Nobody" matches no module, so both
    // are passed over; the other two are written in the order of the list, the oscillator before
    // its layer.
    project.setDescription(R"({"saveSettingsForPanels":["L.sine", 7, "Nobody", "L"]})");
    makeInstrument();
    applyEmptyState();
    ZntLayer* layer = instrument->addLayer("L");
    layer->addOscillator(sineId, "L.sine");

    picojson::value out{picojson::object{}};
    instrument->getState(out);

    // In this mode the document carries parameter values under "params" instead of the racks, the
    // tuning and the bend ranges, which are checked to be absent below.
    EXPECT_TRUE(out.get("params").is<picojson::array>());
    for (const char* absent : {"layers", "fxs", "tuningScale", "pitchBendRangeUp"})
        EXPECT_FALSE(out.contains(absent)) << absent;
    const picojson::array& extra = out.get("extraSettings").get<picojson::array>();
    ASSERT_EQ(extra.size(), 2u) << "a number and a name nothing has are skipped";
    EXPECT_EQ(extra[0].get("uid").get<std::string>(), "L.sine");
    EXPECT_EQ(extra[1].get("uid").get<std::string>(), "L");
    EXPECT_EQ(out.get("pluginVersion").get<std::int64_t>(), 1);
    EXPECT_EQ(out.get("sourceProject").get<std::string>(), "");
}

TEST_F(InstrumentStateTest, AProgramNameBecomesAFileNameWithoutTheCharactersFilesCannotHold)
{
    struct Case
    {
        const char* name;
        const char* file;
    } cases[] = {{"A/B:C?", "ABC"}, {R"(x\y*z"<>)", "xyz"}, {"Plain Name", "Plain Name"}};
    for (const Case& c : cases)
    {
        // sanitizeFileName() edits the string in place, hence the copy of the literal. Characters
        // are dropped and not replaced: "A/B:C?" loses three and becomes "ABC", while the blank in
        // "Plain Name" stays.
        std::string text = c.name;
        Znt::sanitizeFileName(text);
        EXPECT_EQ(text, c.file);
    }
}

// Layer state ------------------------------------------------------------------------------------------------

TEST_F(InstrumentStateTest, AnEmptyLayerWritesEmptyRacksAndReadsThemBackUnchanged)
{
    ZntLayer* layer = instrument->addLayer("L");
    picojson::value state{picojson::object{}};
    // A layer writes its state without having been given one first, unlike the instrument. Empty
    // racks are written out as empty lists, with the effects one wrapped in an object as "a".
    layer->getState(state);
    EXPECT_EQ(state.get("oscs").serialize(), "[]");
    EXPECT_EQ(state.get("midiPlayers").serialize(), "[]");
    EXPECT_EQ(state.get("mods").serialize(), "[]");
    EXPECT_EQ(state.get("fxs").serialize(), R"({"a":[]})");
    EXPECT_EQ(state.get("mainEnv").get<std::string>(), "");
    EXPECT_FALSE(state.get("isOff").get<bool>());
    EXPECT_TRUE(state.get("oscGlobalParameters").is<picojson::object>());
    // A layer without copies leaves the count out instead of writing 0.
    EXPECT_FALSE(state.contains("numClones"));

    // A copy goes in, so that state stays unchanged for the comparison whatever the load does to
    // its argument.
    picojson::value copy = state;
    ASSERT_TRUE(layer->setState(copy));
    picojson::value again{picojson::object{}};
    layer->getState(again);
    EXPECT_EQ(again.serialize(), state.serialize());
}

TEST_F(InstrumentStateTest, AnOlderLayerLayoutSortsItsEffectsAndModulatorsTheOldWay)
{
    ZntLayer* layer = instrument->addLayer("L");
    // The "filters" member marks the older layout. Effects in it become per-voice ones, and those
    // in "fxs" go to the rack before the level. "mods" holds both kinds of modulators here, told
    // apart by processingLevel: 0 is per voice, 1 is global. The exclusive zone is given twice, as
    // 5 at the top and as 2 in the settings.
    picojson::value state = parse(R"({"uid":"L","filters":[{"path":"@TestGain","uid":"PerVoice"}],
        "fxs":{"a":[{"path":"@TestGain","uid":"Global"}]},
        "mods":[{"path":"@TestConst","uid":"Voice","processingLevel":0},{"path":"@TestConst","uid":"Lfo","processingLevel":1}],
        "mainEnv":"Lfo","exclusiveZone":5,"pluginSettings":{"exclusiveZone":2}})");
    ASSERT_TRUE(layer->setState(state));
    EXPECT_EQ(uidsOf(layer->getVoiceEffects()), std::vector<std::string>{"PerVoice"});
    EXPECT_EQ(uidsOf(layer->getPreLevelEffects()), std::vector<std::string>{"Global"});
    EXPECT_EQ(uidsOf(layer->getAllEffects()), (std::vector<std::string>{"PerVoice", "Global"}));
    EXPECT_EQ(uidsOf(layer->getVoiceModulators()), std::vector<std::string>{"Voice"});
    EXPECT_EQ(uidsOf(layer->getGlobalModulators()), std::vector<std::string>{"Lfo"});
    EXPECT_EQ(layer->getLayerEnvelope(), nullptr) << "a global modulator is no layer envelope";
    EXPECT_EQ(layer->getExclusiveZone(), 5) << "the older top-level zone wins";
}

TEST_F(InstrumentStateTest, AStateOfASavedCloneIsAcceptedAndChangesNothing)
{
    ZntLayer* layer = instrument->addLayer("L");
    layer->addOscillator(sineId, "L.sine");
    // The entry marks itself as a copy of "Other", so its own content is not applied. Its empty
    // oscillator list would otherwise remove "L.sine".
    picojson::value state = parse(R"({"uid":"L","clonedFrom":"Other","cloneIndex":1,"oscs":[]})");
    EXPECT_TRUE(layer->readState(state, true));
    EXPECT_EQ(layer->getOscillators().size(), 1u);
}

TEST_F(InstrumentStateTest, ApplyingALayerStateAsACopyRenewsEveryUidAndAnnouncesTheOldModules)
{
    ZntLayer* layer = instrument->addLayer("L");
    layer->addOscillator(sineId, "L.sine");
    picojson::value state{picojson::object{}};
    layer->getState(state);
    std::vector<std::string> requested;
    // Subscribed after the layer was filled and before the state is applied, so the list holds
    // what this one load announces.
    auto listener = hub.removeModuleRequested.subscribe([&](const std::string& uid) { requested.push_back(uid); });

    // false asks for a copy. The uids in the state are those of the modules the layer has now, so
    // the new modules need names of their own. The old ones are announced by uid, including
    // "L.oscGlobalParameters", which the layer has without the test adding it.
    ASSERT_TRUE(layer->readState(state, false));

    EXPECT_EQ(requested, (std::vector<std::string>{"L.sine", "L.oscGlobalParameters"}));
    ASSERT_EQ(layer->getOscillators().size(), 1u);
    EXPECT_NE(uidsOf(layer->getOscillators()).front(), "L.sine");
    EXPECT_EQ(layer->getUID(), "L") << "the layer keeps its own uid";
}
