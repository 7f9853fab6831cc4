/*
 * Checks how a stack of MIDI players passes events along and hands back the ones the players have
 * queued. An incoming event goes through processEvent, which walks the players in order from a
 * given index and reports whether anything is queued. Queued events come out through
 * takeNextScheduledEvent, which picks the earliest one due and shows it to the players after its
 * owner, so taking one event can queue another. The fixture builds a new stack for each test.
 */
#include "ModuleTestSupport.h"

#include "engine/modules/midi/ZntMidiPlayersStack.h"
#include "framework/midi/MidiEvents.h"

using namespace Znt;
using namespace ModuleTests;

namespace {

VstMidiEvent noteOnAt(int note, int deltaFrames)
{
    VstMidiEvent event{};
    Tamber::makeMidiEvent(event, 0x90, static_cast<std::uint8_t>(note), 100, 0, deltaFrames);
    return event;
}

int noteOf(const VstMidiEvent& event)
{
    return static_cast<std::uint8_t>(event.midiData[1]);
}

class MidiPlayerTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        stack = std::make_unique<ZntMidiPlayersStack>(instrument.get(), nullptr);
    }

    void TearDown() override
    {
        picojson::value none{picojson::array{}};
        stack->setState(none);
        // The stack was given the instrument as a raw pointer, so it is destroyed while the base
        // fixture is still set up.
        stack.reset();
        ModuleFixture::TearDown();
    }

    // A started player with its single voice, at the end of the stack.
    Testing::SchedulingMidiPlayer* addPlayer(const std::string& name, int delay)
    {
        auto* player = static_cast<Testing::SchedulingMidiPlayer*>(stack->addPlugin(Testing::midiPlayerId, name));
        player->rebuildVoices(false, true);
        // Frames added to an event's own offset when the player echoes it: with 100, an event at
        // 30 comes back at 130.
        player->delayFrames = delay;
        return player;
    }

    std::unique_ptr<ZntMidiPlayersStack> stack;
};

} // namespace

TEST_F(MidiPlayerTest, APlayerHasFiveParametersAndNoAudio)
{
    Testing::SchedulingMidiPlayer* player = addPlayer("P", 10);
    EXPECT_EQ(player->getNumParameters(), 5);
    EXPECT_EQ(player->getParameterName(0), "Bypass");
    EXPECT_EQ(player->getParameterName(3), "unused");
    EXPECT_EQ(player->getParameterName(4), "unused");
    // Bypass reads inverted: 1 means the player runs and 0 means it is bypassed, so a new player
    // is running.
    EXPECT_EQ(player->getParameterDefaultValue(0), 1.0f);
    EXPECT_EQ(player->getParameterDefaultValue(4), 0.0f);
    EXPECT_EQ(player->getParameterDisplay(4, 0.5f), "50 %");
    EXPECT_EQ(player->getNumInputs(), 0);
    EXPECT_EQ(player->getNumOutputs(), 0);
    EXPECT_EQ(player->getProcessingLevel(), 1);
    EXPECT_EQ(player->getCapacity(), ZntMidiPlayer::schedulerCapacity);
}

TEST_F(MidiPlayerTest, AnEmptyStackLetsEverythingThroughWithNothingPending)
{
    // Starts true, as the index below starts at 7, so the expectations prove that the calls write
    // their results even with no players.
    bool pending = true;
    EXPECT_TRUE(stack->processEvent(noteOnAt(60, 0), 0, &pending));
    EXPECT_FALSE(pending);
    VstMidiEvent out{};
    int player = 7;
    EXPECT_FALSE(stack->takeNextScheduledEvent(out, player, 512));
    EXPECT_EQ(player, -1);
}

TEST_F(MidiPlayerTest, PlayersPassOrSwallowAndQueueTheirEvents)
{
    Testing::SchedulingMidiPlayer* first = addPlayer("First", 10);
    Testing::SchedulingMidiPlayer* second = addPlayer("Second", 20);
    bool pending = false;
    EXPECT_TRUE(stack->processEvent(noteOnAt(60, 0), 0, &pending));
    EXPECT_TRUE(pending);
    EXPECT_EQ(first->eventsSeen, 1);
    EXPECT_EQ(second->eventsSeen, 1);

    first->passEvents = false;
    EXPECT_FALSE(stack->processEvent(noteOnAt(62, 0), 0, &pending));
    EXPECT_EQ(second->eventsSeen, 1) << "a swallowed event goes no further";
    // Still true though this event was swallowed, because the echoes of note 60 were never taken
    // from the queues.
    EXPECT_TRUE(pending);

    // Starting at index 1 leaves out first, which still swallows; that is why the event passes and
    // first stays at 2 while second goes from 1 to 2.
    EXPECT_TRUE(stack->processEvent(noteOnAt(64, 0), 1, &pending)) << "the walk starts at first";
    EXPECT_EQ(first->eventsSeen, 2);
    EXPECT_EQ(second->eventsSeen, 2);
}

TEST_F(MidiPlayerTest, TheEarliestQueuedEventIsTakenAndTheEarlierPlayerWinsATie)
{
    // Echoes land after the block, so only the queued events below are due.
    Testing::SchedulingMidiPlayer* first = addPlayer("First", 100);
    Testing::SchedulingMidiPlayer* second = addPlayer("Second", 100);
    first->scheduleNoteOn(0, 40, 100, 30);
    second->scheduleNoteOn(0, 50, 100, 30);
    // Queued last but due first: the order out is 51 at frame 5, then 40 and 50 at frame 30, where
    // player 0 goes before player 1.
    second->scheduleNoteOn(0, 51, 100, 5);

    VstMidiEvent out{};
    int player = -1;
    ASSERT_TRUE(stack->takeNextScheduledEvent(out, player, 64));
    EXPECT_EQ(player, 1);
    EXPECT_EQ(noteOf(out), 51);
    ASSERT_TRUE(stack->takeNextScheduledEvent(out, player, 64));
    EXPECT_EQ(player, 0);
    EXPECT_EQ(noteOf(out), 40);
    ASSERT_TRUE(stack->takeNextScheduledEvent(out, player, 64));
    EXPECT_EQ(player, 1);
    EXPECT_EQ(noteOf(out), 50);
    // Second was shown note 40 and echoed it at 30 + 100 = 130, which is past 64, so that echo
    // stays queued.
    EXPECT_FALSE(stack->takeNextScheduledEvent(out, player, 64));
}

TEST_F(MidiPlayerTest, AnEventAtTheBlockLengthWaitsForTheNextBlock)
{
    Testing::SchedulingMidiPlayer* player = addPlayer("P", 0);
    player->scheduleNoteOn(0, 60, 100, 64);
    VstMidiEvent out{};
    int index = -1;
    EXPECT_FALSE(stack->takeNextScheduledEvent(out, index, 64));
    EXPECT_TRUE(player->hasPendingEvents());
    // The limit is exclusive: frame 64 is not below 64 but is below 65.
    EXPECT_TRUE(stack->takeNextScheduledEvent(out, index, 65));
}

TEST_F(MidiPlayerTest, ATakenEventIsShownOnlyToThePlayersAfterItsOwn)
{
    Testing::SchedulingMidiPlayer* first = addPlayer("First", 0);
    Testing::SchedulingMidiPlayer* second = addPlayer("Second", 0);
    Testing::SchedulingMidiPlayer* third = addPlayer("Third", 0);
    second->scheduleNoteOn(0, 60, 100, 3);

    VstMidiEvent out{};
    int index = -1;
    ASSERT_TRUE(stack->takeNextScheduledEvent(out, index, 64));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(first->eventsSeen, 0);
    EXPECT_EQ(second->eventsSeen, 0);
    EXPECT_EQ(third->eventsSeen, 1);
    // The third player echoed it an octave up; it is the next event due.
    ASSERT_TRUE(stack->takeNextScheduledEvent(out, index, 64));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(noteOf(out), 72);

    third->passEvents = false;
    second->scheduleNoteOn(0, 61, 100, 4);
    // False alone does not mean the queues are drained: here the index is 1, while an empty stack
    // gives -1. A loop that stops at the first false could miss events still due.
    EXPECT_FALSE(stack->takeNextScheduledEvent(out, index, 64)) << "swallowed by a later player";
    EXPECT_EQ(index, 1) << "the caller tells a swallowed event from an empty queue by the index";
}

TEST_F(MidiPlayerTest, ABypassedPlayerIsSkippedAndDropsItsQueueWhenUnbypassed)
{
    Testing::SchedulingMidiPlayer* player = addPlayer("P", 0);
    player->scheduleNoteOn(0, 60, 100, 2);
    player->setParameter(0, 0.0f);
    ASSERT_TRUE(player->isBypassed());

    bool pending = true;
    EXPECT_TRUE(stack->processEvent(noteOnAt(64, 0), 0, &pending));
    EXPECT_EQ(player->eventsSeen, 0);
    EXPECT_FALSE(pending) << "a bypassed player's queue does not count";
    VstMidiEvent out{};
    int index = -1;
    EXPECT_FALSE(stack->takeNextScheduledEvent(out, index, 64));
    EXPECT_EQ(player->getNumEvents(), 1u) << "kept, neither taken nor dropped";

    player->setParameter(0, 1.0f);
    EXPECT_TRUE(player->isClearPending());
    EXPECT_EQ(player->getNumEvents(), 1u) << "the UI thread never empties the queue itself";
    // The take call does the deferred clear before it looks for due events, so note 60 at frame 2
    // is dropped rather than returned.
    EXPECT_FALSE(stack->takeNextScheduledEvent(out, index, 64));
    EXPECT_EQ(player->getNumEvents(), 0u);
    EXPECT_FALSE(player->isClearPending());
}
