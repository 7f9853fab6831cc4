// The sample-stamped synth template: stamped queues dispatched at their sample, voice
// allocation with polyphony, legato, fall-back and repeated notes, the listener's voice
// budget, immediate steals with their residual, and the parameter-block handshake.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;
using TestSupport::AllocationCounter;
using TestSupport::VoiceBudgetListener;

namespace {

/** A voice that adds a constant while it lives and counts what the synth tells it. */
class TestVoice : public Q7VyxSynthVoiceBase
{
public:
    // A negative remaining means the voice sounds until it is told to end. Start and retrigger
    // both set it, so a voice that was already fading plays on in full.
    void start(const Q7MidiRecord& e) noexcept override
    {
        ++starts;
        key = e.data1;
        remaining = -1;
    }
    void retrigger(const Q7MidiRecord& e) noexcept override
    {
        ++retriggers;
        key = e.data1;
        remaining = -1;
    }
    // Leaves remaining alone: a legato move changes the key of a sounding voice and does not
    // revive one that is ending.
    void legato(const Q7MidiRecord& e) noexcept override
    {
        ++legatos;
        key = e.data1;
    }
    void glideTo(const Q7MidiRecord& e) noexcept override
    {
        ++glides;
        key = e.data1;
    }
    // The voice sounds for 8 more samples, short enough for a test to see the end within one
    // block. A fast release leaves 2.
    void release(const Q7MidiRecord&) noexcept override
    {
        ++releases;
        remaining = 8;
    }
    void fastRelease() noexcept override
    {
        ++fastReleases;
        remaining = 2;
    }
    // Only counted: after this call the synth itself must stop rendering the voice.
    void stopNow() noexcept override { ++stops; }
    // Adds to the buffers, as several voices share them, and returns false once the voice has
    // ended. Zero is checked before writing, so with remaining at 8 it writes 8 samples and
    // reports the end at the ninth. If the block ends right after the eighth, the next call
    // reports it without writing.
    bool render(float* left, float* right, std::int64_t frames) noexcept override
    {
        for (std::int64_t i = 0; i < frames; ++i)
        {
            if (remaining == 0)
                return false;
            left[i] += amplitude;
            right[i] += amplitude;
            // The synth takes over this last value when it cuts a voice off, and lets it decay
            // instead of clicking.
            lastOutputLeft = lastOutputRight = amplitude;
            if (remaining > 0)
                --remaining;
        }
        return true;
    }
    float level() const noexcept override { return loudness; }

    int starts = 0, retriggers = 0, legatos = 0, glides = 0, releases = 0, fastReleases = 0, stops = 0;
    int key = -1;
    int remaining = -1;
    float amplitude = 1.0f;
    // Kept apart from amplitude, so a test can choose which voice counts as the quietest without
    // changing the output.
    float loudness = 1.0f;
};

const kxParameterTypePercent valueType;
const kxParameterInfo testParameters[] = {{"Value", "Value", &valueType, nullptr, 0, 0, 0.0f, 0}};

/** Four test voices, cost 10; records the hooks in order with the frames rendered before. */
class TestVyxSynth : public Q7VyxSynth<4, 0>
{
public:
    static constexpr std::int32_t cost = 10;

    explicit TestVyxSynth(kxStreamInfo* info) : Q7VyxSynth<4, 0>(nullptr, info, cost)
    {
        // The synth receives pointers to voices that are members of this class. They exist by the
        // time the constructor body runs and live as long as the object, which must not be moved.
        for (std::int32_t i = 0; i < 4; ++i)
            installVoice(i, &voices[static_cast<std::size_t>(i)]);
        initParameters(testParameters, 1, 1);
    }

    void parameterChanged(std::int64_t, float) override { ++parameterChanges; }
    // Only logs and does not call the base. Sustain and all-notes-off still work in the tests
    // below, so they do not depend on this hook.
    void controlChange(const Q7MidiRecord& r) override { log('C', r.data1); }
    void pitchBend(const Q7MidiRecord&) override { log('P', 0); }
    void noteOn(const Q7MidiRecord& e) noexcept override
    {
        log('N', e.data1);
        Q7VyxSynth<4, 0>::noteOn(e);
    }
    bool renderVoices(float** inputs, float** outputs, std::int64_t frames, std::int64_t offset) noexcept override
    {
        // Events are handled between calls to this method, so the running total tells a logged
        // hook at which sample it was called.
        rendered += frames;
        return Q7VyxSynth<4, 0>::renderVoices(inputs, outputs, frames, offset);
    }

    void setPolyphony(std::int32_t n) { polyphony = n; }
    void setRepeatedNotes(std::int32_t mode) { repeatedNoteMode = mode; }
    // Finds released voices too, as long as they are not done. With no match it returns the first
    // voice, so a test has to know that the key is in use.
    TestVoice& voiceOf(std::int32_t key)
    {
        for (auto& v : voices)
            if (v.key == key && !v.done)
                return v;
        return voices[0];
    }
    TestVoice* activeOn(std::int32_t key)
    {
        for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
        {
            auto* v = static_cast<TestVoice*>(getActiveVoice(i));
            if (v->key == key && !v->released)
                return v;
        }
        return nullptr;
    }

    struct Entry
    {
        char what;
        int value;
        std::int64_t renderedBefore;
    };
    void log(char what, int value)
    {
        // A fixed array, since the hooks run while allocations are counted; entries beyond 32 are
        // dropped.
        if (logCount < entries.size())
            entries[logCount++] = {what, value, rendered};
    }

    std::array<TestVoice, 4> voices{};
    std::array<Entry, 32> entries{};
    std::size_t logCount = 0;
    std::int64_t rendered = 0;
    int parameterChanges = 0;
};

// Builds a record in the patch's own form: type 0x10 is a note-on, 0x20 a note-off, 0x30 pitch and
// 0x40 a controller. The stamp counts samples from the start of the next block.
Q7MidiRecord midi(std::uint8_t type, std::uint8_t d1, std::uint8_t d2, std::int32_t stamp = 0)
{
    Q7MidiRecord r;
    r.type = type;
    r.data1 = d1;
    r.data2 = d2;
    r.time = stamp;
    return r;
}

struct Q7VyxSynthTest : ::testing::Test
{
    Q7VyxSynthTest()
    {
        // The rate is set before the synth receives the stream, because its residual decay is
        // worked out from it.
        stream.setSampleRate(44100.0f);
        synth.setStreamInfo(&stream);
        synth.setListener(budget);
    }

    // Queuing an event must not allocate, as it can happen on the audio thread; the sum is checked
    // by the tests.
    bool send(const Q7MidiRecord& r)
    {
        AllocationCounter counter;
        const bool taken = synth.midiEvent(&r);
        allocations += counter.allocations();
        return taken;
    }
    bool note(std::uint8_t key, std::int32_t stamp = 0) { return send(midi(0x10, key, 100, stamp)); }
    bool off(std::uint8_t key, std::int32_t stamp = 0) { return send(midi(0x20, key, 0, stamp)); }

    /** One block into cleared buffers, then the host's voice housekeeping. */
    void block(std::int64_t frames)
    {
        // The voices add to what is there, so the buffers are cleared first. A block may be at
        // most 256 frames, the size of the buffers.
        for (auto& channel : out)
            std::fill(channel.begin(), channel.end(), 0.0f);
        float* outputs[2] = {out[0].data(), out[1].data()};
        AllocationCounter counter;
        // Set beforehand, so a test can tell whether process() withdrew the silent flag because
        // something was rendered.
        flags = kxProcessOutputSilent;
        synth.process(nullptr, outputs, frames, &flags, 0);
        synth.processVoiceEvents();
        allocations += counter.allocations();
    }

    // Declared before synth, which is constructed with its address.
    kxStreamInfo stream;
    TestVyxSynth synth{&stream};
    VoiceBudgetListener* budget = new VoiceBudgetListener;
    std::array<std::vector<float>, 2> out{std::vector<float>(256), std::vector<float>(256)};
    std::uint64_t flags = 0;
    std::size_t allocations = 0;
};

} // namespace

TEST_F(Q7VyxSynthTest, ANoteStampedBeyondTheBlockStartsAtItsSampleInTheNextBlock)
{
    synth.setPolyphony(4);
    // Stamp 100 lies 36 samples into the second block: 100 - 64 = 36. The event stays queued
    // through the first block with its stamp moved along, and 64 - 36 = 28 samples have passed
    // since the note when the second ends.
    ASSERT_TRUE(note(60, 100));
    block(64);
    EXPECT_EQ(synth.voices[0].starts, 0);
    EXPECT_EQ(out[0][63], 0.0f);
    EXPECT_EQ(synth.getQueuedEvents(0), 1u);
    EXPECT_EQ(flags & kxProcessOutputSilent, kxProcessOutputSilent) << "nothing rendered";
    block(64);
    EXPECT_EQ(out[0][35], 0.0f) << "36 samples of the next block pass first";
    EXPECT_EQ(out[0][36], 1.0f);
    EXPECT_EQ(flags & kxProcessOutputSilent, 0u);
    EXPECT_EQ(synth.getSamplesSinceNoteOn(), 64 - 36);
    EXPECT_EQ(allocations, 0u);
}

TEST_F(Q7VyxSynthTest, EventsOfOneStampGoInQueueOrderAfterTheSamplesBeforeThem)
{
    synth.setPolyphony(4);
    // The pitch event arrives first but shares stamp 10 with the note. On a tie the note queue is
    // served first, so arrival order counts only within one queue.
    send(midi(0x30, 2, 2, 10)); // pitch first in arrival, but the note queue comes first
    note(60, 10);
    send(midi(0x40, 7, 90, 20));
    block(64);
    ASSERT_EQ(synth.logCount, 3u);
    EXPECT_EQ(synth.entries[0].what, 'N');
    EXPECT_EQ(synth.entries[0].renderedBefore, 10);
    EXPECT_EQ(synth.entries[1].what, 'P');
    EXPECT_EQ(synth.entries[1].renderedBefore, 10);
    EXPECT_EQ(synth.entries[2].what, 'C');
    EXPECT_EQ(synth.entries[2].renderedBefore, 20);
}

TEST_F(Q7VyxSynthTest, ARepeatedControllerIsDroppedUntilTheHostsHousekeeping)
{
    EXPECT_TRUE(send(midi(0x40, 7, 90)));
    EXPECT_TRUE(send(midi(0x40, 7, 90))) << "taken, but dropped";
    EXPECT_EQ(synth.getQueuedEvents(1), 1u);
    // Runs the housekeeping, which forgets the last event, and empties the queue; the count
    // therefore starts from 0 again.
    block(16);
    send(midi(0x40, 7, 90));
    EXPECT_EQ(synth.getQueuedEvents(1), 1u) << "after processVoiceEvents the same event counts again";
    send(midi(0x40, 7, 91));
    EXPECT_EQ(synth.getQueuedEvents(1), 2u);
}

TEST_F(Q7VyxSynthTest, AQueueHoldsOneEventLessThanItsSize)
{
    // Note-offs need no grant, so they fill the queue without involving the listener. A ring of
    // 128 slots keeps one free to tell full from empty. The 128th event still returns true, so the
    // caller does not learn that it was dropped.
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(off(static_cast<std::uint8_t>(i % 128)));
    EXPECT_EQ(synth.getQueuedEvents(0), 127u) << "the 128th is dropped";
}

TEST_F(Q7VyxSynthTest, WithoutAListenerOrItsGrantNoNoteStarts)
{
    kxStreamInfo info;
    TestVyxSynth alone(&info);
    alone.setStreamInfo(&info);
    Q7MidiRecord on = midi(0x10, 60, 100);
    EXPECT_FALSE(alone.midiEvent(&on));
    Q7MidiRecord offRecord = midi(0x20, 60, 0);
    EXPECT_TRUE(alone.midiEvent(&offRecord)) << "a note-off needs no grant";
    EXPECT_EQ(alone.getQueuedEvents(0), 1u);

    // The listener is asked once and refuses, so nothing is queued and no cost is booked.
    budget->grant = false;
    EXPECT_FALSE(note(62));
    EXPECT_EQ(budget->requests.load(), 1);
    EXPECT_EQ(budget->lastRequestIndex.load(), TestVyxSynth::cost) << "the request names the cost";
    EXPECT_EQ(budget->started.load(), 0);
    EXPECT_EQ(synth.getQueuedEvents(0), 0u);
}

TEST_F(Q7VyxSynthTest, RecordTypesOutsideTheSixGroupsAreRefused)
{
    // The upper four bits select the group, from 1 to 6, so 0x6F still passes as 0x60. Raw status
    // bytes such as 0x90 fall outside, and events have to be converted before they get here.
    const std::uint8_t refused[] = {0x00, 0x0F, 0x70, 0x80, 0x90, 0xB0, 0xFF};
    for (std::uint8_t type : refused)
        EXPECT_FALSE(send(midi(type, 60, 100))) << int(type);
    for (std::uint8_t type : {0x20, 0x30, 0x40, 0x50, 0x60, 0x6F})
        EXPECT_TRUE(send(midi(type, 60, 100))) << int(type);
}

TEST_F(Q7VyxSynthTest, MonoLegatoMovesOneVoiceAndFallsBackToTheHeldKey)
{
    // Polyphony stays at its default, which plays one voice. The second note moves that voice by
    // legato() instead of starting another.
    note(60);
    note(64);
    block(16);
    ASSERT_EQ(synth.getActiveVoiceCount(), 1);
    TestVoice& v = synth.voices[0];
    EXPECT_EQ(v.starts, 1);
    EXPECT_EQ(v.legatos, 1);
    EXPECT_EQ(v.key, 64);
    // Key 60 is still held, so the voice glides back to it and is not released. The release comes
    // only with the last key.
    off(64);
    block(16);
    EXPECT_EQ(v.glides, 1);
    EXPECT_EQ(v.key, 60);
    EXPECT_EQ(v.releases, 0);
    off(60);
    block(16);
    EXPECT_EQ(v.releases, 1);
    EXPECT_EQ(budget->inUse.load(), 0) << "the legato grant went back, then the voice's own";
    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
}

TEST_F(Q7VyxSynthTest, APolyphonyLimitFadesTheQuietestVoiceAndPrefersKeysThatAreUp)
{
    struct Case
    {
        bool releaseFirst;
        float quietFirst;
        int faded; // key of the voice expected to fade
        const char* why;
    };
    const Case cases[] = {
        {false, 0.2f, 60, "all keys held: the quietest of all"},
        {false, 0.9f, 62, "all keys held: the other is quieter"},
        {true, 0.9f, 60, "a key that is up goes first, though louder"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // A new stream drops the voices of the previous case. The voice objects remain, so their
        // counters are cleared by hand.
        synth.setStreamInfo(&stream);
        for (auto& v : synth.voices)
            v.fastReleases = 0;
        synth.setPolyphony(2);
        note(60);
        note(62);
        block(8);
        synth.voiceOf(60).loudness = c.quietFirst;
        synth.voiceOf(62).loudness = 0.5f;
        if (c.releaseFirst)
        {
            // With the pedal down, the note-off lifts the key without ending the voice. That gives
            // a sounding voice whose key is up, which is chosen first even at 0.9 against 0.5.
            synth.setSustain(true);
            off(60);
        }
        note(64);
        // One sample only: a fast release lasts two, so the fading voice is still among the three
        // active ones.
        block(1);
        EXPECT_EQ(synth.getActiveVoiceCount(), 3) << "a third voice still starts";
        EXPECT_TRUE(synth.voiceOf(c.faded).released);
        EXPECT_EQ(synth.voiceOf(c.faded).fastReleases, 1);
        synth.setSustain(false);
    }
}

TEST_F(Q7VyxSynthTest, RepeatedNoteModesRetriggerPileUpOrSteal)
{
    struct Case
    {
        TestVyxSynth::RepeatedNoteMode mode;
        int active;
        int retriggers;
        int fastReleases;
    };
    // Retrigger uses the sounding voice again, PileUp adds a second beside it, and Steal adds a
    // second while the first fades. The fade takes two samples, so the block of one still shows
    // both.
    const Case cases[] = {
        {TestVyxSynth::Retrigger, 1, 1, 0},
        {TestVyxSynth::PileUp, 2, 0, 0},
        {TestVyxSynth::Steal, 2, 0, 1},
    };
    for (const Case& c : cases)
    {
        synth.setStreamInfo(&stream);
        for (auto& v : synth.voices)
            v.retriggers = v.fastReleases = 0;
        synth.setPolyphony(4);
        synth.setRepeatedNotes(c.mode);
        note(60);
        note(60);
        block(1);
        EXPECT_EQ(synth.getActiveVoiceCount(), c.active) << "mode " << c.mode;
        EXPECT_EQ(synth.voices[0].retriggers, c.retriggers) << "mode " << c.mode;
        EXPECT_EQ(synth.voices[0].fastReleases, c.fastReleases) << "mode " << c.mode;
    }
}

TEST_F(Q7VyxSynthTest, SustainKeepsAReleasedKeySoundingUntilThePedalLifts)
{
    synth.setPolyphony(4);
    send(midi(0x40, 64, 127));
    block(1); // on equal stamps notes go first: the pedal is down before the note
    note(60);
    off(60);
    block(16);
    TestVoice& v = synth.voiceOf(60);
    EXPECT_FALSE(v.gate);
    EXPECT_EQ(v.releases, 0);
    send(midi(0x40, 64, 0));
    block(16);
    EXPECT_EQ(v.releases, 1);
}

TEST_F(Q7VyxSynthTest, EveryGrantedCostComesBackWhenItsVoiceEnds)
{
    synth.setPolyphony(4);
    for (std::uint8_t key : {60, 62, 64})
        note(key);
    block(8);
    EXPECT_EQ(budget->started.load(), 3);
    EXPECT_EQ(budget->inUse.load(), 3 * TestVyxSynth::cost);
    // All three notes are released together; 8 samples later their costs of 10 each have come
    // back.
    for (std::uint8_t key : {60, 62, 64})
        off(key);
    block(32); // releases last 8 samples
    EXPECT_EQ(budget->ended.load(), 3);
    EXPECT_EQ(budget->inUse.load(), 0);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
}

TEST_F(Q7VyxSynthTest, AGrantedNoteThatFindsNoFreeVoiceGivesItsCostBack)
{
    // A limit above the number of voices means that no voice is faded to make room, so the fifth
    // note finds none free. Its cost was granted when it was queued and has to be returned, which
    // leaves 4 * 10 in use.
    synth.setPolyphony(8); // more than the four voices
    for (std::uint8_t key : {60, 62, 64, 65, 67})
        note(key);
    block(8);
    EXPECT_EQ(synth.getActiveVoiceCount(), 4);
    EXPECT_EQ(budget->started.load(), 5);
    EXPECT_EQ(budget->ended.load(), 1) << "the fifth note is lost, not its cost";
    EXPECT_EQ(budget->inUse.load(), 4 * TestVyxSynth::cost);
}

TEST_F(Q7VyxSynthTest, ANoteOnOfVelocityZeroEndsItsNoteAndAsksForNoVoice)
{
    synth.setPolyphony(4);
    note(60);
    block(8);
    ASSERT_EQ(synth.getActiveVoiceCount(), 1);
    // Handled as a note-off: the listener is not asked, and the held voice is released.
    EXPECT_TRUE(send(midi(0x10, 60, 0, 0)));
    for (int i = 0; i < 4; ++i)
        block(8);
    EXPECT_EQ(budget->started.load(), 1) << "no grant for the velocity-0 note-on";
    EXPECT_EQ(synth.getActiveVoiceCount(), 0) << "it released the held note";
    EXPECT_EQ(budget->inUse.load(), 0);
}

TEST_F(Q7VyxSynthTest, ANewStreamDropsEveryVoiceWithoutGivingCostsBack)
{
    synth.setPolyphony(4);
    note(60);
    // Stamp 500 is far beyond the block, so this note is still in the queue when the stream
    // changes.
    note(62, 500);
    block(8);
    // Compared as a difference, since setting up the fixture may already have caused resets. The
    // listener learns of the lost voices through one reset, not through an end for each.
    const int resets = budget->resets.load();
    synth.setStreamInfo(&stream);
    EXPECT_EQ(budget->resets.load(), resets + 1);
    EXPECT_EQ(budget->ended.load(), 0);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
    EXPECT_EQ(synth.getQueuedEvents(0), 0u) << "queued events go too";
    EXPECT_EQ(synth.getNoteStack().size(), 0);
}

TEST_F(Q7VyxSynthTest, AnImmediateStealLeavesTheVoicesLastOutputInADecayingResidual)
{
    synth.setPolyphony(4);
    note(60);
    block(8);
    off(60);
    synth.voiceOf(60).remaining = -1; // it would ring on
    block(1);
    synth.stealQuietestVoice(3, true);
    EXPECT_EQ(synth.voices[0].stops, 1);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
    // At 44100 Hz the factor is e to the power of -0.0907, about 0.913 per sample. It takes
    // roughly 153 samples to fall from 1 below a millionth, so the block of 256 is long enough to
    // see it stop.
    const float decay = std::exp(-4000.0f / 44100.0f);
    EXPECT_NEAR(synth.getResidualDecay(), 0.913f, 0.001f);
    block(3);
    // The first sample after the steal repeats the voice's last output, and the decay begins with
    // the second, so there is no jump.
    EXPECT_FLOAT_EQ(out[0][0], 1.0f);
    EXPECT_FLOAT_EQ(out[0][1], decay);
    EXPECT_FLOAT_EQ(out[0][2], decay * decay);
    block(256);
    EXPECT_EQ(synth.getResidualLeft(), 0.0f) << "stopped below a millionth";
}

TEST_F(Q7VyxSynthTest, AQuietUrgencyOnlyTakesAVoiceWhoseLastOutputIsWithinItsLimit)
{
    synth.setPolyphony(4);
    note(60);
    block(4);
    off(60);
    synth.voiceOf(60).remaining = -1;
    block(1);
    // An immediate steal at urgency 0 needs the two last outputs together to be within 0.01. They
    // add up to 2, so the voice is left alone.
    synth.stealQuietestVoice(0, true);
    EXPECT_EQ(synth.getActiveVoiceCount(), 1) << "|1| + |1| is above 0.01";
    synth.stealQuietestVoice(0, false);
    EXPECT_TRUE(synth.voices[0].released) << "not immediate: a quick fade";
}

TEST_F(Q7VyxSynthTest, AParameterBlockMutesTheOutputAndAppliesItsValuesTogether)
{
    synth.setPolyphony(4);
    note(60);
    block(16);
    // Opens a parameter block. From here until the closing key, values are collected and the
    // output fades towards silence.
    ASSERT_TRUE(synth.setData(kxFourCC("opbs"), nullptr, 0));
    EXPECT_TRUE(synth.isMuted());
    synth.setParameter(0, 0.75f);
    EXPECT_EQ(synth.parameterChanges, 0);
    EXPECT_EQ(synth.getParameter(0), 0.0f) << "held in the shadow values";
    block(3);
    // The voice still gives 1.0 and the mute multiplies it by 0.89 more at each sample: 0.89,
    // 0.7921, 0.704969. Both channels share the same factor.
    EXPECT_FLOAT_EQ(out[0][0], 0.89f);
    EXPECT_FLOAT_EQ(out[0][1], 0.89f * 0.89f);
    EXPECT_FLOAT_EQ(out[1][2], 0.89f * 0.89f * 0.89f);
    ASSERT_TRUE(synth.setData(kxFourCC("opas"), nullptr, 0));
    EXPECT_FALSE(synth.isMuted());
    EXPECT_EQ(synth.getParameter(0), 0.75f);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0) << "the block starts without voices";
    synth.setParameter(0, 0.5f);
    // The count is 1 after this change, so closing the block applied 0.75 without calling
    // parameterChanged. A synth that derives values in that hook cannot count on it for a block.
    EXPECT_EQ(synth.parameterChanges, 1);
}

TEST_F(Q7VyxSynthTest, AllNotesOffStopsVoicesAtOnce)
{
    synth.setPolyphony(4);
    note(60);
    note(62);
    block(4);
    send(midi(0x40, 123, 0));
    block(4);
    // Two notes use the first two voices. They are stopped rather than released, and their costs
    // come back in the same block.
    EXPECT_EQ(synth.voices[0].stops + synth.voices[1].stops, 2);
    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
    EXPECT_EQ(budget->inUse.load(), 0);
}

TEST_F(Q7VyxSynthTest, FinishedVoicesLeaveAtTheEndOfEachBlockWithoutTheHostsHousekeeping)
{
    synth.setPolyphony(4);
    note(60);
    // The voice sounds for 4 samples and then 8 more, so it ends inside the first block of 16.
    off(60, 4);
    float* outputs[2] = {out[0].data(), out[1].data()};
    for (int b = 0; b < 4; ++b)
        synth.process(nullptr, outputs, 16, nullptr, 0); // no processVoiceEvents, as in a patch
    EXPECT_EQ(synth.getActiveVoiceCount(), 0);
    EXPECT_EQ(budget->inUse.load(), 0);
}

TEST_F(Q7VyxSynthTest, AHostThatLeftItsBuffersUnclearedGetsOnlyTheVoices)
{
    synth.setPolyphony(4);
    note(60);
    std::fill(out[0].begin(), out[0].end(), 7.0f);
    std::fill(out[1].begin(), out[1].end(), 7.0f);
    float* outputs[2] = {out[0].data(), out[1].data()};
    // The clear flag says that the buffers hold old data. Added to the 7.0, the voice would give
    // 8.0; the result 1.0 shows that the old content was discarded. Both flags are withdrawn
    // afterwards, as the buffers now hold sound.
    flags = kxProcessClearOutput | kxProcessOutputSilent;
    synth.process(nullptr, outputs, 8, &flags, 0);
    EXPECT_EQ(out[0][0], 1.0f);
    EXPECT_EQ(out[1][7], 1.0f);
    EXPECT_EQ(out[0][8], 7.0f) << "beyond the block nothing is touched";
    EXPECT_EQ(flags & (kxProcessClearOutput | kxProcessOutputSilent), 0u);
}
