/*
 * Tests two MIDI players that work as a pair: an articulation picks a string for each note-on and
 * so names the current group, and a filter linked to it lets note-ons through while its own value
 * equals that group. A note therefore has to reach the articulation before the filter is asked.
 * The link is made by name during the filter's after-load pass, so the source must exist by then.
 * The tests follow that link through renaming, removal and destruction, then turn to string
 * choice, the timed reset and allocation on the MIDI path.
 */
#include "modules/modulators/tests/ModulatorTestSupport.h"

#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "modules/modulators/MidiLayerGroupFilter.h"
#include "modules/modulators/MidiStringArticulation.h"
#include "tests/support/AllocationCounter.h"

#include <string>
#include <vector>

using Znt::MidiLayerGroupFilter;
using Znt::MidiStringArticulation;

namespace {

VstMidiEvent event(std::uint8_t status, std::uint8_t note, std::uint8_t velocity)
{
    // Value initialisation zeroes the fields that are not set below, so no event carries leftover
    // data.
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    // The MIDI bytes are stored as char. A status such as 0x90 may turn negative there, but its
    // bits stay the same.
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = static_cast<char>(velocity);
    return e;
}

VstMidiEvent noteOn(std::uint8_t note, std::uint8_t velocity = 100)
{
    // 0x90 is a note-on on the first MIDI channel.
    return event(0x90, note, velocity);
}

// The two players of layer groups in the family's fixture: an articulation named
// "Strings" as the group source and filters that link to it by name.
class LayerGroupPlayersTest : public ModulatorTests::ModulatorFixture
{
protected:
    // The modules must go before the base fixture is torn down. Left to the member destructors
    // they would outlive it, because those run after TearDown.
    void TearDown() override
    {
        filters.clear();
        strings.reset();
        ModulatorFixture::TearDown();
    }

    // The returned reference ends with the next call, which destroys the articulation before
    // making another. The settings are JSON text and are placed under "pluginSettings" as they
    // are.
    MidiStringArticulation& makeStrings(const std::string& settings = "{}")
    {
        strings.reset(); // the new one takes the name
        strings = make<MidiStringArticulation>("Strings");
        EXPECT_TRUE(strings->setStateFromString(R"({"pluginSettings":)" + settings + "}"));
        return *strings;
    }

    /** A filter whose state names source and filter value, after the after-load pass. */
    MidiLayerGroupFilter& makeFilter(const std::string& source, const std::string& value)
    {
        // The running number keeps names distinct while earlier filters are alive. The vector
        // holds owners, so a reference to a filter stays good when the vector grows.
        filters.push_back(make<MidiLayerGroupFilter>("Filter" + std::to_string(filters.size())));
        MidiLayerGroupFilter& filter = *filters.back();
        picojson::object state;
        state["layerGroupSource"] = picojson::value(source);
        state["filterValue"] = picojson::value(value);
        picojson::value text{state};
        // The state is built as a JSON value and then serialized, so quotes or spaces in a name
        // are escaped properly.
        EXPECT_TRUE(filter.setStateFromString(text.serialize()));
        // Loading the state only supplies the names. The link is looked at after both passes, 0
        // and then 1, have run.
        filter.cachePresetParameters(0);
        filter.cachePresetParameters(1);
        return filter;
    }

    static picojson::value savedState(Znt::ZntPlugin& module)
    {
        // writeState adds its members to an object, so the value has to start as an empty one.
        picojson::value state{picojson::object{}};
        module.writeState(state, true);
        return state;
    }

    Znt::Testing::Owned<MidiStringArticulation> strings;
    std::vector<Znt::Testing::Owned<MidiLayerGroupFilter>> filters;
};

} // namespace

TEST_F(LayerGroupPlayersTest, ALinkedFilterPassesNoteOnsOfItsGroupByteForByte)
{
    struct Case
    {
        const char* group; // the name the source chose; null: it chose nothing yet
        const char* filterValue;
        bool noteOnPasses;
        const char* why;
    };
    const Case cases[] = {
        {"A", "A", true, "the same group"},
        {"A", "a", false, "case counts"},
        {"A", "A ", false, "spaces count"},
        {"A", "", false, "an empty filter is another group"},
        {nullptr, "", true, "before any choice the group is empty: only an empty filter matches"},
        {nullptr, "A", false, "and any other filter blocks"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        MidiStringArticulation& source = makeStrings(
            c.group != nullptr ? std::string(R"({"articulation":[")") + c.group + R"("], "notes":[40]})" : "{}");
        if (c.group != nullptr)
        {
            // Note 40 is the open note of the only string, so the articulation chooses it and its
            // group becomes the name. Until a note is played the group stays empty, which the null
            // cases use.
            ASSERT_TRUE(source.processMidiEvent(noteOn(40)));
        }
        MidiLayerGroupFilter& filter = makeFilter("Strings", c.filterValue);
        ASSERT_TRUE(filter.isLinked());
        EXPECT_EQ(filter.processMidiEvent(noteOn(40)), c.noteOnPasses);
        // (The instrument turns note-ons of velocity 0 into note-offs before any player sees them.)
        for (const VstMidiEvent& other :
             {event(0x80, 40, 64), event(0xB0, 1, 64), event(0xE0, 0, 64), event(0xA0, 40, 10), event(0xD0, 10, 0)})
            EXPECT_TRUE(filter.processMidiEvent(other)) << "every other event passes";
        // Ends the filter, and the reference to it, before the next round replaces the source it
        // is linked to.
        filters.clear();
    }
}

TEST_F(LayerGroupPlayersTest, AFilterLinksOnlyToAGroupSourceThatExistsAndSavesTheLinkOnlyWhileLinked)
{
    makeStrings();
    // A module that can be found by name but is not a group source. It has to live through the
    // whole loop for the third case.
    auto other = make<MidiLayerGroupFilter>("NoSource");
    struct Case
    {
        const char* source;
        bool linked;
        const char* nameAfterLoad;
        const char* why;
    };
    const Case cases[] = {
        {"Strings", true, "Strings", "a group source"},
        {"Nobody", false, "", "an unknown name is cleared"},
        {"NoSource", false, "NoSource", "a module that is no group source keeps the name but links nothing"},
        {"", false, "", "no name, no link"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        MidiLayerGroupFilter& filter = makeFilter(c.source, "Z");
        EXPECT_EQ(filter.isLinked(), c.linked);
        EXPECT_EQ(filter.getLayerGroupSource(), c.nameAfterLoad);
        // The source has played nothing, so its group is empty and differs from "Z": a linked
        // filter must block this note.
        EXPECT_EQ(filter.processMidiEvent(noteOn(40)), !c.linked) << "unlinked, every note-on passes";
        const picojson::value state = savedState(filter);
        // The third case still holds its name in memory, yet neither key is written, because
        // saving depends on the link and not on the name.
        EXPECT_EQ(Tamber::Json::member(state, "layerGroupSource") != nullptr, c.linked);
        EXPECT_EQ(Tamber::Json::member(state, "filterValue") != nullptr, c.linked);
    }
}

TEST_F(LayerGroupPlayersTest, ARenamedSourceStaysLinkedAndARemovedOneLetsEverythingPass)
{
    makeStrings(R"({"articulation":["A"], "notes":[40]})");
    strings->processMidiEvent(noteOn(40));
    MidiLayerGroupFilter& filter = makeFilter("Strings", "B");
    // The blocked note proves that the link works; without it the later passes would show nothing.
    ASSERT_FALSE(filter.processMidiEvent(noteOn(40)));

    ASSERT_TRUE(strings->setUid("Violin"));
    EXPECT_TRUE(filter.isLinked());
    // The filter was loaded with "Strings" but saves "Violin", so the name it writes follows the
    // source.
    EXPECT_EQ(Tamber::Json::stringOr(savedState(filter), "layerGroupSource"), "Violin");

    // Only the notice is sent, under the new name; the articulation itself is still alive. The
    // filter must let go on the notice alone.
    hub.moduleRemoved.fire("Violin");
    EXPECT_FALSE(filter.isLinked());
    EXPECT_TRUE(filter.processMidiEvent(noteOn(40)));
    EXPECT_EQ(Tamber::Json::member(savedState(filter), "layerGroupSource"), nullptr);
}

TEST_F(LayerGroupPlayersTest, ASourceDestroyedWithoutNoticeIsNeverReadAgain)
{
    makeStrings(R"({"articulation":["A"], "notes":[40]})");
    strings->processMidiEvent(noteOn(40));
    MidiLayerGroupFilter& filter = makeFilter("Strings", "B");
    ASSERT_FALSE(filter.processMidiEvent(noteOn(40)));
    strings.reset(); // gone, and the hub never heard of it
    // The filter has to notice by itself that its source is gone, since no removal was announced.
    EXPECT_FALSE(filter.isLinked());
    EXPECT_TRUE(filter.processMidiEvent(noteOn(40))) << "as after a removal: everything passes";
}

TEST_F(LayerGroupPlayersTest, ABypassedFilterIsSkippedByItsRack)
{
    makeStrings(R"({"articulation":["A"], "notes":[40]})");
    strings->processMidiEvent(noteOn(40));
    Znt::ZntMidiPlayersStack rack(instrument.get(), nullptr);
    auto* filter = dynamic_cast<MidiLayerGroupFilter*>(rack.addPlugin("@MidiLayerGroupFilter", "Layer B"));
    ASSERT_NE(filter, nullptr);
    // This filter is made by the rack and not by makeFilter, so the state and both after-load
    // passes are applied by hand.
    ASSERT_TRUE(filter->setStateFromString(R"({"layerGroupSource":"Strings","filterValue":"B"})"));
    filter->cachePresetParameters(0);
    filter->cachePresetParameters(1);
    EXPECT_FALSE(rack.processEvent(noteOn(40), 0, nullptr));
    // A Bypass value of 0 takes the module out of the chain, so the note that was stopped just
    // before now passes.
    filter->setParameter(Znt::ZntPlugin::Bypass, 0.0f);
    EXPECT_TRUE(rack.processEvent(noteOn(40), 0, nullptr));
    // The test destroys the rack's modules itself, while the rack is still in scope.
    rack.forEach([](Znt::ZntMidiPlayer* module) { module->destroy(); });
}

TEST_F(LayerGroupPlayersTest, TheArticulationPlaysEachNoteOnTheStringNearestToThePreviousPosition)
{
    struct Step
    {
        std::uint8_t note;
        bool passes;
        const char* group;
        // The position is the note minus the string's open note. The first step's 12, 7, 2 and -3
        // for note 40 put the open notes at 28, 33, 38 and 43.
        std::int32_t position;
        const char* why;
    };
    const Step steps[] = {
        {40, true, "E", 12, "positions 12, 7, 2 and -3 against 12: E at no distance"},
        {45, true, "A", 12, "positions 17, 12, 7 and 2: A"},
        {27, false, "A", 12, "below every string: stopped, the group stays"},
        {52, true, "D", 14, "24 above E is too far; A, D and G at 7, 2 and 3 from 12"},
    };
    // One articulation serves all steps, because each choice is measured from the position the
    // previous step left behind. The order of the steps matters.
    MidiStringArticulation& articulation = makeStrings();
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.why);
        EXPECT_EQ(articulation.processMidiEvent(noteOn(s.note)), s.passes);
        EXPECT_EQ(articulation.getCurrentGroup(), s.group);
        EXPECT_EQ(articulation.getLastPosition(), s.position);
    }
    // Note 27 lies below every string and was stopped above as a real note-on. With velocity 0 it
    // counts as a note-off and passes.
    for (const VstMidiEvent& other : {event(0x80, 27, 64), noteOn(27, 0), event(0xB0, 7, 100), event(0xE0, 0, 64)})
        EXPECT_TRUE(articulation.processMidiEvent(other)) << "everything but a note-on passes unchanged";
    EXPECT_EQ(articulation.getCurrentGroup(), "D");
}

TEST_F(LayerGroupPlayersTest, TheArticulationsStringsComeFromItsSettings)
{
    struct Case
    {
        const char* settings;
        // A string can play a note from its open note upwards. In the third case 40 is below 50,
        // so the unnamed second string takes it at position 10.
        std::uint8_t note;
        bool passes;
        const char* group;
        const char* why;
    };
    const Case cases[] = {
        {R"({"articulation":["low","high"], "notes":[40, 44]})", 54, true, "low",
         "14 and 10 tie at 2: the first string wins"},
        {R"({"notes":[]})", 40, false, "", "no strings stop every note-on"},
        {R"({"articulation":["one"], "notes":[50, 30]})", 40, true, "",
         "a string without a name lets the note pass, the group stays"},
        {R"({"articulation":["x","y"], "notes":["40", 30]})", 40, true, "y",
         "an open note that is no integer plays nothing"},
        {R"({"articulation":[7,"y"], "notes":[40, 60]})", 40, true, "", "a name that is no string is no name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A new articulation for each case starts with an empty group and measures from position
        // 12 again.
        MidiStringArticulation& articulation = makeStrings(c.settings);
        EXPECT_EQ(articulation.processMidiEvent(noteOn(c.note)), c.passes);
        EXPECT_EQ(articulation.getCurrentGroup(), c.group);
    }
}

TEST_F(LayerGroupPlayersTest, TheArticulationForgetsThePreviousPositionAfterItsResetWaitIn64Bits)
{
    MidiStringArticulation& articulation = makeStrings(R"({"resetMs": 1})");
    auto* voice = voiceOf<MidiStringArticulation::Voice>(articulation);
    ASSERT_NE(voice, nullptr);
    // Note 57 lies at 29, 24, 19 and 14 on the four strings; 14 is nearest to 12, so the last
    // string, index 3, is chosen.
    articulation.processMidiEvent(noteOn(57)); // G at position 14
    ASSERT_EQ(articulation.getLastPosition(), 14);
    // Rendering serves only to let frames go by, so no buffers are passed. Exactly 44100 × 1
    // frames is still within the wait; one more frame ends it.
    voice->render(nullptr, nullptr, 0, 44100);
    EXPECT_EQ(articulation.getLastArticulation(), 3) << "the wait is the sample rate times resetMs frames";
    voice->render(nullptr, nullptr, 0, 1);
    EXPECT_EQ(articulation.getLastArticulation(), -1) << "past it the choice is forgotten";
    articulation.processMidiEvent(noteOn(43));
    EXPECT_EQ(articulation.getCurrentGroup(), "A") << "measured against 12 again (against 14 it would be E at 15)";

    // 44100 x 100000 frames does not fit 32 bits: a 32-bit product wraps to 115 032 704.
    MidiStringArticulation& longWait = makeStrings(R"({"resetMs": 100000})");
    EXPECT_EQ(longWait.getResetFrames(), 4410000000);
    longWait.processMidiEvent(noteOn(57));
    // 200 000 000 frames is more than the wrapped product but far less than 4 410 000 000, so the
    // position survives only if the wait is kept in 64 bits.
    voiceOf<MidiStringArticulation::Voice>(longWait)->render(nullptr, nullptr, 0, 200000000);
    EXPECT_EQ(longWait.getLastPosition(), 14);
}

TEST_F(LayerGroupPlayersTest, TheMidiPathAllocatesNothingEvenForLongGroupNames)
{
    MidiStringArticulation& articulation =
        makeStrings(R"({"articulation":["a name longer than any short string", "another name just as long as that"],)"
                    R"( "notes":[40, 60]})");
    MidiLayerGroupFilter& filter = makeFilter("Strings", "another name just as long as that");
    // Counting starts after set-up, so loading and linking may allocate. The names are too long
    // for a string's internal buffer, so copying one on the MIDI path would show up here.
    TestSupport::AllocationCounter counter;
    bool passed = false;
    for (int i = 0; i < 32; ++i)
    {
        // The notes switch the group on every turn. 40 is playable on the first string only; 72
        // lies at 32 and 12, and from position 0 the second string is nearer. The last turn, i =
        // 31, plays 72 and so ends on the filter's group.
        const std::uint8_t note = i % 2 == 0 ? 40 : 72;
        articulation.processMidiEvent(noteOn(note));
        passed = filter.processMidiEvent(noteOn(note));
        articulation.processMidiEvent(event(0x80, note, 0));
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_TRUE(passed) << "the last note chose the filter's group";
}
