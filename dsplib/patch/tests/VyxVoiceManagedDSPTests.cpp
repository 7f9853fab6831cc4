// The voice-managed base of the library's sample-stamped instruments: MIDI acting at
// its stamp inside the block, the voice-event ring, voice identifiers, stealing by gain
// and the declick residual.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/synth/VyxVoiceManagedDSP.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;
using TestSupport::Q7PatchBench;
using TestSupport::VoiceBudgetListener;

namespace {

/**
    "VyxTestInstrument": renders nothing but logs each piece it is asked to render (with
    the stream position it sees) and each record that reaches midiEvent (with the frames
    rendered before it). Records stamped in the future are queued in arrival order. With
    dispatchNotes, its midiEvent first hands every record to dispatchNoteEvent, as the
    instruments do, and logs the notes that reach handleNoteOn and handleNoteOff.
*/
class VyxTestInstrument : public VyxVoiceManagedDSP
{
public:
    // One call of renderVoices: its length, its offset in the block and the song position seen at
    // its start.
    struct Piece
    {
        std::int64_t frames;
        std::int64_t offset;
        double position;
    };
    // One record that got through midiEvent. renderedBefore is the instrument's own frame clock at
    // that moment, which shows where between the samples the record took effect.
    struct Event
    {
        std::uint8_t type;
        std::uint8_t key;
        std::int32_t stamp;
        std::int64_t renderedBefore;
    };

    VyxTestInstrument(kxDSP_Parent* parent_, kxStreamInfo* info) : VyxVoiceManagedDSP(parent_, info)
    {
        attachVoiceManager(Q7Patch::getPatch(parent_));
    }

    // The order of the steps counts. Notes go to the shared dispatcher first if asked for, then
    // records with a future stamp are queued, and just what is left is logged as acting now.
    bool midiEvent(const void* event) override
    {
        Q7MidiRecord record;
        // The event arrives as untyped bytes; copying them makes no demand on their alignment and
        // gives a record that can be passed on.
        std::memcpy(&record, event, sizeof record);
        if (dispatchNotes && dispatchNoteEvent(record))
            return true;
        // A queued record comes back through this same method when it is due. The first test keeps
        // it from being queued a second time.
        if (!isDispatchingQueuedEvent() && record.time > 0)
            return insertMidiEvent(record.time, &record, 20);
        // The logs are fixed arrays with a bounds check, since this runs inside the block, where
        // the tests count allocations. Once an array is full, further entries are left out.
        if (eventCount < events.size())
            events[eventCount++] = {record.type, record.data1, record.time, rendered};
        return true;
    }

    // Writes no audio. It adds up the frames, and that sum is the clock which events and notes are
    // logged against.
    void renderVoices(float**, float**, std::int64_t frames, std::uint64_t*, std::int64_t offset) noexcept override
    {
        if (pieceCount < pieces.size())
            pieces[pieceCount++] = {frames, offset, streamInfo ? streamInfo->songPosition : 0.0};
        rendered += frames;
    }

    // Counts and then lets the base do the work, as dropManagedVoice does, so voices really leave
    // the instrument and the held count can be checked as well.
    void stealManagedVoice(Q7Voice* voice, Q7VoiceResidual* pair) noexcept override
    {
        ++steals;
        VyxVoiceManagedDSP::stealManagedVoice(voice, pair);
    }
    void dropManagedVoice(Q7Voice* voice, Q7VoiceResidual* pair) noexcept override
    {
        ++drops;
        VyxVoiceManagedDSP::dropManagedVoice(voice, pair);
    }
    // Keeps the last 64 serials by wrapping the index, while handled itself runs on as the full
    // count.
    void handleVoiceEvent(VyxVoiceEvent& record) noexcept override { handledSerials[handled++ % 64] = record.serial; }
    void handleNoteOn(const Q7MidiRecord& record) noexcept override { logNote(true, record); }
    void handleNoteOff(const Q7MidiRecord& record) noexcept override { logNote(false, record); }

    /** Sets the residual pair as voices taken away at once would leave it. */
    void setResidual(float left, float right) { residual = {left, right}; }

    struct Note
    {
        bool on;
        std::uint8_t type;
        std::uint8_t key;
        std::int64_t renderedBefore;
    };
    void logNote(bool on, const Q7MidiRecord& record) noexcept
    {
        if (noteCount < notes.size())
            notes[noteCount++] = {on, record.type, record.data1, rendered};
    }
    // Off by default, so the tests of the queue see note records arrive in midiEvent and not in
    // the note handlers.
    bool dispatchNotes = false;
    std::array<Note, 16> notes{};
    std::size_t noteCount = 0;

    std::array<Piece, 16> pieces{};
    std::size_t pieceCount = 0;
    std::array<Event, 16> events{};
    std::size_t eventCount = 0;
    std::int64_t rendered = 0;
    int steals = 0;
    int drops = 0;
    std::array<std::int32_t, 64> handledSerials{};
    int handled = 0;
};

constexpr const char* instrumentType = "VyxTestInstrument";

// The velocity is 100 because a note-on of velocity 0 would be handled as a note-off; tests that
// want that case set data2 afterwards.
Q7MidiRecord record(std::uint8_t type, std::uint8_t key, std::int32_t time = 0)
{
    Q7MidiRecord r;
    r.type = type;
    r.data1 = key;
    r.data2 = 100;
    r.time = time;
    return r;
}

struct VyxVoiceManagedTest : ::testing::Test
{
    VyxVoiceManagedTest()
    {
        // The bench creates parts by their type name, so the type has to be registered before
        // insertPart.
        Q7Registry::shared().registerDSP(instrumentType, &Q7Registry::create<VyxTestInstrument>,
                                         Q7Registry::Instrument);
        bench.insertPart(0, instrumentType);
        bench.run(1);
        // The run above has already made the instrument render. Clearing the log and the clock
        // lets each test count pieces and frames from 0.
        dsp().pieceCount = 0;
        dsp().rendered = 0;
        for (auto& channel : buffers)
            channel.fill(0.0f);
    }

    VyxTestInstrument& dsp() { return bench.part<VyxTestInstrument>(0); }
    bool send(const Q7MidiRecord& r) { return dsp().midiEvent(&r); }

    /** One block of the instrument itself, under the allocation counter. */
    void block(std::int64_t frames)
    {
        float* outputs[2] = {buffers[0].data(), buffers[1].data()};
        // Created right before process, so that only allocations made during the block are added
        // to the total.
        AllocationCounter counter;
        dsp().process(nullptr, outputs, frames, nullptr, 0);
        allocations += counter.allocations();
    }

    Q7PatchBench bench;
    std::array<std::array<float, 256>, 2> buffers{};
    std::size_t allocations = 0;
};

} // namespace

TEST_F(VyxVoiceManagedTest, EventsOfOneStampRunInArrivalOrderAfterTheSamplesBeforeIt)
{
    // Two records share stamp 10, so the block is cut once and not twice: 10 frames, both events,
    // then 64 - 10 = 54 frames.
    send(record(0x10, 60, 10));
    send(record(0x20, 61, 10));
    block(64);
    ASSERT_EQ(dsp().pieceCount, 2u);
    EXPECT_EQ(dsp().pieces[0].frames, 10);
    EXPECT_EQ(dsp().pieces[0].offset, 0);
    EXPECT_EQ(dsp().pieces[1].frames, 54);
    EXPECT_EQ(dsp().pieces[1].offset, 10);
    ASSERT_EQ(dsp().eventCount, 2u);
    EXPECT_EQ(dsp().events[0].key, 60) << "arrival order";
    EXPECT_EQ(dsp().events[1].key, 61);
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(dsp().events[i].renderedBefore, 10) << "after samples 0..9, before sample 10";
        EXPECT_EQ(dsp().events[i].stamp, 0) << "a dispatched record arrives with its stamp cleared";
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_F(VyxVoiceManagedTest, InsertedEventsAreOrderedByTimeAndAnEventAtZeroComesBeforeAnySample)
{
    VyxTestInstrument& d = dsp();
    const Q7MidiRecord late = record(0x10, 70);
    const Q7MidiRecord early = record(0x10, 71);
    // Its own stamp of 77 must not matter: the time given to the queue call decides, and the
    // record arrives with stamp 0.
    const Q7MidiRecord first = record(0x10, 72, 77);
    d.insertMidiEvent(30, &late, 20);
    d.insertMidiEvent(5, &early, 20);
    // The queue now reads 5, 30, 0. Only its front is looked at, so the entry for 0 waits behind
    // 30 and is delivered right after it, with no frames rendered in between.
    d.queueMidiEvent(0, &first, 20);
    ASSERT_EQ(d.getQueuedMidiCount(), 3);
    EXPECT_EQ(d.nextEventTime(), 5) << "queueMidiEvent appends without ordering";
    block(64);
    ASSERT_EQ(d.eventCount, 3u);
    EXPECT_EQ(d.events[0].key, 71);
    EXPECT_EQ(d.events[0].renderedBefore, 5);
    EXPECT_EQ(d.events[1].key, 70);
    EXPECT_EQ(d.events[1].renderedBefore, 30);
    EXPECT_EQ(d.events[2].key, 72) << "a time behind the rendered part is dispatched at once";
    EXPECT_EQ(d.events[2].renderedBefore, 30);
    EXPECT_EQ(d.events[2].stamp, 0);
}

TEST_F(VyxVoiceManagedTest, AnEventBeyondTheBlockStaysQueuedWithItsTimeCountedFromTheNextBlock)
{
    // Stamp 100 is outside a block of 64. Once the block is done the waiting time is lowered by
    // its length, 100 - 64 = 36, and the event runs at frame 36 of the next one.
    send(record(0x10, 60, 100));
    block(64);
    ASSERT_EQ(dsp().pieceCount, 1u) << "the whole block in one call";
    EXPECT_EQ(dsp().pieces[0].frames, 64);
    EXPECT_EQ(dsp().eventCount, 0u);
    ASSERT_EQ(dsp().getQueuedMidiCount(), 1);
    EXPECT_EQ(dsp().nextEventTime(), 36);
    block(64);
    ASSERT_EQ(dsp().eventCount, 1u);
    EXPECT_EQ(dsp().events[0].renderedBefore, 64 + 36);
}

TEST_F(VyxVoiceManagedTest, AFullMidiRingDropsFurtherEvents)
{
    VyxTestInstrument& d = dsp();
    const Q7MidiRecord r = record(0x10, 60);
    // Fills the ring to its last slot with rising times, so the front stays at 1000.
    for (int i = 0; i < VyxVoiceManagedDSP::midiCapacity; ++i)
        ASSERT_TRUE(d.queueMidiEvent(1000 + i, &r, 20));
    EXPECT_FALSE(d.queueMidiEvent(5000, &r, 20)) << "the 101st";
    // A time ahead of all the others gains nothing: a full ring refuses an insert as it refuses an
    // append.
    EXPECT_FALSE(d.insertMidiEvent(1, &r, 20));
    EXPECT_EQ(d.getQueuedMidiCount(), VyxVoiceManagedDSP::midiCapacity);
    EXPECT_EQ(d.nextEventTime(), 1000) << "the insert did not displace the oldest";
}

TEST_F(VyxVoiceManagedTest, AQueuedNoteOffIsFoundUpToItsTime)
{
    VyxTestInstrument& d = dsp();
    const Q7MidiRecord off = record(0x20, 64);
    d.queueMidiEvent(20, &off, 20);
    // The time is an inclusive bound: an event queued for 20 is found when asked up to 20 but not
    // up to 19.
    EXPECT_TRUE(d.hasQueuedEvent(20, 64));
    EXPECT_FALSE(d.hasQueuedEvent(19, 64)) << "not due yet";
    EXPECT_FALSE(d.hasQueuedEvent(20, 65)) << "another key";
    EXPECT_EQ(VyxVoiceManagedDSP::noEventTime, 99999999);
}

TEST_F(VyxVoiceManagedTest, NoteRecordsReachTheNoteHandlersAsTheInstrumentsShareThem)
{
    struct Case
    {
        Q7MidiRecord sent;
        bool note; // a note record, taken by dispatchNoteEvent
        int notes; // 0 none, 1 a note-on, -1 a note-off
        std::uint8_t typeHandled;
        const char* why;
    };
    // Both silent records must reach handleNoteOff with type 0x80. For the raw one the channel is
    // lost as well: 0x91 becomes 0x80, and not 0x81.
    Q7MidiRecord silent = record(0x10, 62);
    silent.data2 = 0;
    Q7MidiRecord silentRaw = record(0x91, 63);
    silentRaw.data2 = 0;
    // The limit of 127 applies to note-ons alone: key 200 is dropped without reaching a handler,
    // while the note-off with 64 + 128 = 192 goes through with its key unchanged. A dropped note
    // still counts as taken, so the rest of midiEvent does not see it.
    const Case cases[] = {
        {record(0x10, 60), true, 1, 0x10, "the library's note-on"},
        {record(0x93, 61), true, 1, 0x93, "a raw note-on of any channel"},
        {silent, true, -1, 0x80, "a note-on of velocity 0 ends its key as a raw note-off"},
        {silentRaw, true, -1, 0x80, "a raw note-on of velocity 0 too"},
        {record(0x10, 200), true, 0, 0, "a note-on of a key beyond 127 is dropped"},
        {record(0x20, 64), true, -1, 0x20, "the library's note-off stamped now"},
        {record(0x8F, 64 + 128), true, -1, 0x8F, "a raw note-off (here the pedal's, key + 128)"},
        {record(0xB0, 64), false, 0, 0, "a controller is the instrument's own"},
        {record(0x30, 0), false, 0, 0, "so is a bend"},
    };
    VyxTestInstrument& d = dsp();
    d.dispatchNotes = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        d.noteCount = 0;
        d.eventCount = 0;
        EXPECT_TRUE(send(c.sent));
        EXPECT_EQ(d.eventCount, c.note ? 0u : 1u) << "only other records reach the rest of midiEvent";
        ASSERT_EQ(d.noteCount, c.notes == 0 ? 0u : 1u);
        if (c.notes != 0)
        {
            EXPECT_EQ(d.notes[0].on, c.notes > 0);
            EXPECT_EQ(d.notes[0].type, c.typeHandled);
            EXPECT_EQ(d.notes[0].key, c.sent.data1);
        }
    }
}

TEST_F(VyxVoiceManagedTest, ALibraryNoteOffStampedLaterEndsItsNoteAtItsSample)
{
    VyxTestInstrument& d = dsp();
    d.dispatchNotes = true;
    // The record is taken but kept for later. At frame 24 it comes through midiEvent again with
    // its stamp cleared, and this time it reaches handleNoteOff.
    EXPECT_TRUE(send(record(0x20, 60, 24)));
    EXPECT_EQ(d.noteCount, 0u) << "it waits for its sample";
    EXPECT_TRUE(d.hasQueuedEvent(24, 60));
    block(64);
    ASSERT_EQ(d.noteCount, 1u);
    EXPECT_FALSE(d.notes[0].on);
    EXPECT_EQ(d.notes[0].key, 60);
    EXPECT_EQ(d.notes[0].renderedBefore, 24) << "after samples 0..23, before sample 24";
    EXPECT_EQ(allocations, 0u);
}

TEST_F(VyxVoiceManagedTest, EachPieceSeesTheStreamPositionOfItsFirstSampleAndTheBlockAdvancesTheStream)
{
    kxStreamInfo& stream = bench.stream();
    // The event at 16 cuts the block into 16 and 48 frames. The second piece must see the position
    // moved on by 16 samples, yet after the block the stream stands 64 samples on, so the steps
    // inside the block are not counted twice.
    stream.songPosition = 8.0;
    const double perSample = stream.beatsPerSample;
    ASSERT_GT(perSample, 0.0);
    send(record(0x10, 60, 16));
    block(64);
    ASSERT_EQ(dsp().pieceCount, 2u);
    EXPECT_DOUBLE_EQ(dsp().pieces[0].position, 8.0);
    EXPECT_DOUBLE_EQ(dsp().pieces[1].position, 8.0 + 16 * perSample);
    EXPECT_DOUBLE_EQ(stream.songPosition, 8.0 + 64 * perSample);
}

TEST_F(VyxVoiceManagedTest, TheResidualFadesByItsFactorAndStopsBelowAMillionth)
{
    VyxTestInstrument& d = dsp();
    struct Case
    {
        float start;
        std::int64_t frames;
        std::vector<float> added;
        float left;
        const char* why;
    };
    // The value is added first and multiplied afterwards: 1.0, 0.9 and 0.81 go out and 0.729
    // stays. In the second case 1.0e-6 is still heard once, then 9.0e-7 is under the limit and
    // becomes 0.
    const Case cases[] = {
        {1.0f, 3, {1.0f, 0.9f, 0.81f}, 0.729f, "three samples at 0.9"},
        {1.0e-6f, 1, {1.0e-6f}, 0.0f, "what falls below a millionth is cut to 0"},
        {5.0e-7f, 0, {}, 0.0f, "even without samples"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        float left[4] = {};
        float right[4] = {};
        // The right side gets the negative value, so the cut has to go by magnitude; a plain
        // comparison would clear any negative residual at once.
        d.setResidual(c.start, -c.start);
        d.addDeclickResidual(left, right, c.frames, 0.9f);
        for (std::size_t i = 0; i < c.added.size(); ++i)
        {
            EXPECT_FLOAT_EQ(left[i], c.added[i]);
            EXPECT_FLOAT_EQ(right[i], -c.added[i]);
        }
        EXPECT_FLOAT_EQ(d.getResidual().left, c.left);
        EXPECT_FLOAT_EQ(d.getResidual().right, -c.left);
    }
}

TEST_F(VyxVoiceManagedTest, VoicesGetRollingIdentifiersAndTheObserverHearsOfTaggedStartsAndEnds)
{
    VyxTestInstrument& d = dsp();
    auto* listener = new VoiceBudgetListener;
    d.setListener(listener);
    // The argument is a tag that goes to the observer with the voice's events. Tag 0 means
    // untagged: its start is still reported, its end is not.
    Q7Voice* first = d.startVoice(7);
    Q7Voice* second = d.startVoice(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->voiceId, 0);
    EXPECT_EQ(second->voiceId, 1);
    EXPECT_EQ(first->gain, 1.0f);
    EXPECT_EQ(listener->started.load(), 2);
    EXPECT_EQ(listener->lastStartedWord.load(), 0) << "the tag travels with the event";
    d.dropManagedVoice(second, nullptr);
    EXPECT_EQ(listener->ended.load(), 0) << "untagged voices end silently";
    d.dropManagedVoice(first, nullptr);
    EXPECT_EQ(listener->ended.load(), 1);
    EXPECT_EQ(listener->lastEndedWord.load(), 7);
    // Identifiers 0 and 1 are used, so the loop draws 2 to 63 and the next voice gets 0 again.
    for (int i = 2; i < VyxVoiceManagedDSP::voiceIdCount; ++i)
        d.nextVoiceId();
    Q7Voice* wrapped = d.startVoice(1);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->voiceId, 0) << "identifiers wrap at 64";
    EXPECT_EQ(d.findVoiceById(0), wrapped);
    // Identifier 5 was drawn in the loop but no voice carries it; the search goes through held
    // voices, not through numbers given out.
    EXPECT_EQ(d.findVoiceById(5), nullptr);
}

TEST_F(VyxVoiceManagedTest, TheQuietestVoiceIsStolenOnlyBelowTheModesThreshold)
{
    struct Case
    {
        float quietGain;
        bool stealPending;
        bool force;
        int steals;
        int drops;
        const char* why;
    };
    const Case cases[] = {
        {0.02f, false, false, 0, 0, "0.02 is above mode 0's 0.01"},
        {0.005f, false, false, 1, 0, "quiet enough: faded through stealManagedVoice"},
        {0.005f, true, false, 0, 1, "a steal already pending: dropped at once"},
        {0.005f, false, true, 0, 1, "forced: dropped at once"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        VyxTestInstrument& d = dsp();
        // The cases share one instrument, so voices from the case before must go. The counters are
        // cleared after that, so that this clean-up cannot show up in them.
        d.releaseAllVoices();
        d.steals = d.drops = 0;
        Q7Voice* loud = d.startVoice(1);
        Q7Voice* quiet = d.startVoice(1);
        ASSERT_NE(quiet, nullptr);
        loud->gain = 0.5f;
        quiet->gain = c.quietGain;
        quiet->stealPending = c.stealPending;
        quiet->outputLeft = 0.25f;
        d.stealQuietestVoice(0, c.force);
        // Without force, a gain above the threshold leaves the voice alone. Under it a first steal
        // goes through stealManagedVoice, while a pending steal or force leads straight to
        // dropManagedVoice.
        EXPECT_EQ(d.steals, c.steals);
        EXPECT_EQ(d.drops, c.drops);
        // The base's steal also gives the voice back at once here, so either way the count drops
        // by one.
        EXPECT_EQ(d.getHeldVoices(), 2 - c.steals - c.drops);
    }
}

TEST_F(VyxVoiceManagedTest, StealingModesRaiseTheThreshold)
{
    // A gain equal to the threshold is still taken: 0.1 in mode 1 and 0.5 in mode 2, while 0.11
    // and 0.6 stay. In mode 3 even a gain of 50 is no protection.
    const struct
    {
        std::int32_t mode;
        float gain;
        bool stolen;
    } cases[] = {{1, 0.1f, true}, {1, 0.11f, false}, {2, 0.5f, true}, {2, 0.6f, false}, {3, 50.0f, true}};
    for (const auto& c : cases)
    {
        VyxTestInstrument& d = dsp();
        d.releaseAllVoices();
        Q7Voice* v = d.startVoice(1);
        ASSERT_NE(v, nullptr);
        v->gain = c.gain;
        d.stealQuietestVoice(c.mode, false);
        EXPECT_EQ(d.getHeldVoices() == 0, c.stolen) << "mode " << c.mode << " gain " << c.gain;
    }
}

TEST_F(VyxVoiceManagedTest, AVoiceTakenAwayLeavesItsLastOutputInTheResidual)
{
    VyxTestInstrument& d = dsp();
    Q7Voice* v = d.startVoice(1);
    ASSERT_NE(v, nullptr);
    v->gain = 0.001f;
    v->outputLeft = 0.25f;
    v->outputRight = -0.5f;
    // Forced, so the voice is dropped in this call and its last output pair becomes the start of
    // the fade that hides the cut.
    d.stealQuietestVoice(0, true);
    EXPECT_FLOAT_EQ(d.getResidual().left, 0.25f);
    EXPECT_FLOAT_EQ(d.getResidual().right, -0.5f);
    // The pointer is out of date by now: the voice was given back above. A second drop must find
    // that it is no longer held and change nothing, or its output would enter the residual again.
    d.dropManagedVoice(v, nullptr);
    EXPECT_FLOAT_EQ(d.getResidual().left, 0.25f) << "a voice no longer held is left alone";
}

TEST_F(VyxVoiceManagedTest, AFullVoiceEventRingKeepsItsEventsAndDropsTheNewOne)
{
    VyxTestInstrument& d = dsp();
    Q7Voice* v = d.startVoice(1);
    ASSERT_NE(v, nullptr);
    VyxVoiceEvent e;
    e.voice = v;
    // Each event that finds room takes the voice's next serial, which is written back into e, so
    // the loop sees 1 to 64.
    for (int i = 0; i < VyxVoiceManagedDSP::voiceEventCapacity; ++i)
    {
        e.payload[0] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(d.queueVoiceEvent(e, false));
        EXPECT_EQ(e.serial, i + 1) << "serials start at 1";
    }
    // A full ring also blocks new voices, so a caller has to ask here before it starts one.
    EXPECT_FALSE(d.canStartVoice());
    EXPECT_FALSE(d.queueVoiceEvent(e, false)) << "no room: the new event goes, not a pending one";
    EXPECT_EQ(v->eventSerial, 64) << "the dropped event took no serial";
    // Its events have marked the voice, so stealQuietestVoice would now drop it at once and not
    // fade it.
    EXPECT_TRUE(v->stealPending);
    // Hands the events to handleVoiceEvent oldest first and empties the ring, after which voices
    // can start again.
    d.processVoiceEvents();
    ASSERT_EQ(d.handled, 64);
    EXPECT_EQ(d.handledSerials[0], 1);
    EXPECT_EQ(d.handledSerials[63], 64);
    EXPECT_FALSE(d.hasPendingVoiceEvents());
    EXPECT_TRUE(d.canStartVoice());
    // With true the event carries the voice's current serial, 64, and the counter does not move on
    // to 65.
    ASSERT_TRUE(d.queueVoiceEvent(e, true));
    EXPECT_EQ(e.serial, 64) << "reusing the voice's serial";
}

TEST_F(VyxVoiceManagedTest, QuietestByGainIgnoresVoicesAtTheLoudestMark)
{
    VyxTestInstrument& d = dsp();
    float level = 0.0f;
    // With no voices held, the result is null and the level is set to the loudest mark, so a
    // caller that reads only the level finds nothing quiet enough to steal.
    EXPECT_EQ(d.findQuietestByGain(&level), nullptr);
    EXPECT_EQ(level, VyxVoiceManagedDSP::loudestGain);
    Q7Voice* a = d.startVoice(1);
    Q7Voice* b = d.startVoice(1);
    // The search starts from this mark and looks for something lower, so a voice at the mark
    // cannot be chosen, even though it is held.
    a->gain = VyxVoiceManagedDSP::loudestGain;
    b->gain = 0.3f;
    EXPECT_EQ(d.findQuietestByGain(&level), b);
    EXPECT_FLOAT_EQ(level, 0.3f);
}
