/*
 * Drives an instance block by block and checks both sides of the exchange: what the engine
 * receives as MIDI, time info, audio and bypass calls, and what comes back to the host in its
 * buffers. Most tests go through prepare(), which creates the instance, attaches the play head and
 * prepares it, so engine flags and abilities that creation reads have to be set before. Several
 * tests count allocations around processBlock(), because the block path must make none. The last
 * tests leave the engine out and exercise the event list on its own.
 */
#include "host/tests/HostTestSupport.h"
#include "tests/support/BlockAllocationCounter.h"
#include "tests/support/RecordingAlertSink.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace HostTest {
namespace {

using testing::ElementsAre;

// A play head whose position the test sets block by block.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    // The answer is always a filled position; a field the test has not set is empty inside it.
    // Values stay from block to block until the test changes them.
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    PositionInfo position;
};

VstMidiEvent midiEvent(int32_t deltaFrames, uint8_t status, uint8_t data1, uint8_t data2)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

// Keeps the instance, play head and MIDI buffer in members so that state carries over between
// blocks. The instance is made in prepare() or by the test itself, not in a set-up step, which
// leaves room to configure the engine first.
class HostProcessingTest : public HostAdapterTest
{
protected:
    void prepare(int blockSize = 64, bool wantsMidi = true)
    {
        if (wantsMidi)
            engine.abilities.insert("receiveVstMidiEvent");
        instance = create(blockSize);
        ASSERT_NE(instance, nullptr);
        instance->setPlayHead(&playHead);
        instance->prepareToPlay(44100.0, blockSize);
    }

    // Sends a silent buffer that is thrown away afterwards, for tests that look only at MIDI or
    // time info. The midi member is passed by reference and then holds whatever the block left in
    // it; it is not cleared for the next call.
    void processBlock(int numSamples, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer(numChannels, numSamples);
        buffer.clear();
        instance->processBlock(buffer, midi);
    }

    std::unique_ptr<juce::ZNTVSTPluginInstance> instance;
    TestPlayHead playHead;
    juce::MidiBuffer midi;
};

TEST_F(HostProcessingTest, HostMidiReachesTheEngineInsideTheBlock)
{
    prepare();
    struct Case
    {
        const char* reason;
        int position;
        int32_t expectedOffset;
    };
    const Case cases[] = {
        {"the first frame", 0, 0},
        {"inside the block", 10, 10},
        {"the last frame", 63, 63},
        {"one past the end belongs to the last frame", 64, 63},
        {"before the block belongs to the first frame", -5, 0},
    };
    for (const Case& c : cases)
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), c.position);

    processBlock(64);

    ASSERT_EQ(engine.receivedEvents.size(), std::size(cases));
    // The buffer keeps events in time order; the clamped ones follow it.
    std::vector<int32_t> offsets;
    for (const ReceivedEvent& event : engine.receivedEvents)
        offsets.push_back(event.deltaFrames);
    // Sorted by time the positions are -5, 0, 10, 63 and 64; held to frames 0 to 63 of the block
    // they become 0, 0, 10, 63, 63. Nothing is dropped for lying outside.
    EXPECT_THAT(offsets, ElementsAre(0, 0, 10, 63, 63));
    EXPECT_EQ(engine.receivedEvents[0].bytes[0], 0x90);
}

TEST_F(HostProcessingTest, EngineMidiOutputReplacesTheHostsMidiAtTheEndOfTheBlock)
{
    prepare();
    engine.eventsToSend = {midiEvent(5, 0x90, 64, 100), midiEvent(9, 0x80, 64, 0)};
    // The host's own controller at frame 3 must be missing from the result: the buffer is
    // replaced, not merged.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 3);

    processBlock(64);

    std::vector<std::pair<int, int>> received;
    for (const auto metadata : midi)
        received.push_back({metadata.samplePosition, metadata.data[0]});
    EXPECT_THAT(received, ElementsAre(std::make_pair(5, 0x90), std::make_pair(9, 0x80)));
}

TEST_F(HostProcessingTest, EngineSysexReachesTheHostWholeAndOneTooLargeToHoldIsDroppedAlone)
{
    prepare();
    // A dump of 3000 bytes, one larger than the instance holds between blocks, a note.
    const auto dumpOf = [](size_t size) {
        std::vector<char> dump(size, 0x11);
        dump.front() = static_cast<char>(0xF0);
        dump.back() = static_cast<char>(0xF7);
        return dump;
    };
    std::vector<char> dump = dumpOf(3000);
    // A dump of exactly incomingMidiBytes already does not fit.
    std::vector<char> tooLarge = dumpOf(juce::ZNTVSTPluginInstance::incomingMidiBytes);
    // The event stores only a pointer to the bytes, so the vector is taken by reference and has to
    // outlive the host call.
    const auto sysexEvent = [](std::vector<char>& bytes, int32_t deltaFrames) {
        VstMidiSysexEvent event{};
        event.type = kVstSysExType;
        event.byteSize = sizeof(VstMidiSysexEvent);
        event.deltaFrames = deltaFrames;
        event.dumpBytes = static_cast<int32_t>(bytes.size());
        event.sysexDump = bytes.data();
        return event;
    };
    VstMidiSysexEvent first = sysexEvent(dump, 2);
    VstMidiSysexEvent dropped = sysexEvent(tooLarge, 3);
    VstMidiEvent note = midiEvent(4, 0x90, 60, 100);
    // VstEvents ends in an array of two pointers. The extra member lies directly behind it, so a
    // receiver that walks three events finds the third where events[2] would be.
    struct
    {
        VstEvents header;
        VstEvent* more[1];
    } block{};
    block.header.numEvents = 3;
    block.header.events[0] = reinterpret_cast<VstEvent*>(&first);
    block.header.events[1] = reinterpret_cast<VstEvent*>(&dropped);
    block.more[0] = reinterpret_cast<VstEvent*>(&note);
    // Sent outside a block, so the instance has to hold the events until the next processBlock()
    // hands them to the host.
    engine.callHost(audioMasterProcessEvents, 0, 0, &block);

    processBlock(64);

    std::vector<std::pair<int, std::vector<char>>> received;
    for (const auto metadata : midi)
        received.push_back(
            {metadata.samplePosition, std::vector<char>(metadata.data, metadata.data + metadata.numBytes)});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].first, 2);
    EXPECT_EQ(received[0].second, dump);
    EXPECT_EQ(received[1].first, 4);
    EXPECT_EQ(received[1].second, (std::vector<char>{static_cast<char>(0x90), 60, 100}));
}

TEST_F(HostProcessingTest, WithoutMidiWantedTheEngineGetsNoEventsButItsOutputStillArrives)
{
    prepare(64, false);
    engine.eventsToSend = {midiEvent(1, 0x90, 60, 90)};
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 0);

    processBlock(64);

    EXPECT_TRUE(engine.callsOf(effProcessEvents).empty());
    EXPECT_EQ(midi.getNumEvents(), 1);
}

TEST_F(HostProcessingTest, AMonoHostBufferGivesTheEngineASilentSecondChannel)
{
    prepare();
    juce::AudioBuffer<float> buffer(1, 64);
    for (int i = 0; i < 64; ++i)
        buffer.setSample(0, i, 0.5f);

    instance->processBlock(buffer, midi);

    // The engine has two channels and the host gives one; the missing one is filled with silence,
    // and the engine still works in place.
    EXPECT_EQ(engine.processCalls, 1);
    EXPECT_TRUE(engine.processedInPlace);
    EXPECT_EQ(engine.lastSecondChannelPeak, 0.0f);
    EXPECT_EQ(buffer.getSample(0, 10), 0.5f);
}

TEST_F(HostProcessingTest, TransportStartIsFlaggedAsAChangeForOneBlock)
{
    prepare();
    // A stopped block comes first so that the next one is a real change from stopped to playing.
    // The third block is still playing and so loses the changed flag.
    playHead.position.setIsPlaying(false);
    processBlock(64);
    playHead.position.setIsPlaying(true);
    processBlock(64);
    const int32_t started = engine.lastTime.flags;
    processBlock(64);
    const int32_t running = engine.lastTime.flags;

    EXPECT_EQ(started & (kVstTransportPlaying | kVstTransportChanged), kVstTransportPlaying | kVstTransportChanged);
    EXPECT_EQ(running & (kVstTransportPlaying | kVstTransportChanged), kVstTransportPlaying);
}

TEST_F(HostProcessingTest, AHostThatStopsGivingTempoLeavesTheLastTempoUnflagged)
{
    prepare();
    playHead.position.setBpm(97.0);
    processBlock(64);
    EXPECT_EQ(engine.lastTime.flags & kVstTempoValid, kVstTempoValid);
    // An empty optional means the host gives no tempo. The old 97 stays in the record, and only
    // the cleared flag says that it is no longer current.
    playHead.position.setBpm({});
    processBlock(64);

    EXPECT_EQ(engine.lastTime.tempo, 97.0);
    EXPECT_EQ(engine.lastTime.flags & kVstTempoValid, 0);
}

TEST_F(HostProcessingTest, The25FpsPullDownRateAtTwoSecondsGivesCode11AndOffset3996)
{
    prepare();
    // Pull-down divides the rate by 1.001: 25 becomes about 24.975 frames per second. Two seconds
    // are then 49.95 frames, and at 80 parts per frame that is 3996; without pull-down it would be
    // 4000.
    playHead.position.setFrameRate(juce::AudioPlayHead::FrameRate().withBaseRate(25).withPullDown());
    playHead.position.setTimeInSeconds(2.0);
    processBlock(64);

    EXPECT_EQ(engine.lastTime.smpteFrameRate, 11);
    EXPECT_EQ(engine.lastTime.smpteOffset, 3996);
    EXPECT_EQ(engine.lastTime.flags & kVstSmpteValid, kVstSmpteValid);
}

TEST(VstHostTimeInfoTest, FrameRatesMapOntoTheVst2Codes)
{
    using FrameRate = juce::AudioPlayHead::FrameRate;
    struct Case
    {
        const char* reason;
        FrameRate rate;
        int expected;
    };
    // Drop and pull-down are separate properties of a rate, so a base of 30 alone leads to four
    // codes. -1 is the function's own answer for a rate without a code and is not written to the
    // record.
    const Case cases[] = {
        {"film", FrameRate().withBaseRate(24), kVstSmpte24fps},
        {"film pulled down", FrameRate().withBaseRate(24).withPullDown(), kVstSmpte239fps},
        {"PAL", FrameRate().withBaseRate(25), kVstSmpte25fps},
        {"PAL pulled down", FrameRate().withBaseRate(25).withPullDown(), kVstSmpte249fps},
        {"30", FrameRate().withBaseRate(30), kVstSmpte30fps},
        {"NTSC", FrameRate().withBaseRate(30).withPullDown(), kVstSmpte2997fps},
        {"30 drop", FrameRate().withBaseRate(30).withDrop(), kVstSmpte30dfps},
        {"NTSC drop", FrameRate().withBaseRate(30).withDrop().withPullDown(), kVstSmpte2997dfps},
        {"60", FrameRate().withBaseRate(60), kVstSmpte60fps},
        {"60 pulled down", FrameRate().withBaseRate(60).withPullDown(), kVstSmpte599fps},
        {"no VST2 code for 50", FrameRate().withBaseRate(50), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(juce::VstHostTimeInfo::smpteFrameRateCode(c.rate), c.expected) << c.reason;

    // A rate without a code writes 0 and leaves the valid flag as it was.
    juce::VstHostTimeInfo time;
    juce::AudioPlayHead::PositionInfo position;
    position.setFrameRate(FrameRate().withBaseRate(50));
    time.update(&position);
    // 0 is also the code for 24 frames per second, so a reader can tell an unknown rate only by
    // the missing valid flag.
    EXPECT_EQ(time.record().smpteFrameRate, 0);
    EXPECT_EQ(time.record().flags & kVstSmpteValid, 0);
}

TEST_F(HostProcessingTest, ABlockAllocatesNothingWith256MidiEventsEachWay)
{
    prepare(512);
    // Keeps the engine's own call list from growing while allocations are counted.
    engine.recording = false;
    engine.eventsToSend.clear();
    for (int i = 0; i < 256; ++i)
        engine.eventsToSend.push_back(midiEvent(i, 0x90, static_cast<uint8_t>(i % 128), 100));
    juce::AudioBuffer<float> floats(2, 512);
    floats.clear();
    playHead.position.setBpm(128.0);
    playHead.position.setIsPlaying(true);

    // The host's own buffer holds its 256 events, as a host's reserved buffer does.
    const auto fillHostMidi = [this] {
        // Runs before the counter is created, so filling is not counted. Positions go from 0 to
        // 510 and stay inside the 512 frames.
        midi.clear();
        for (int i = 0; i < 256; ++i)
            midi.addEvent(juce::MidiMessage::noteOn(1, i % 128, 0.5f), i * 2);
    };
    // Every block counts, the first one after prepareToPlay included.
    for (int block = 0; block < 3; ++block)
    {
        fillHostMidi();
        TestSupport::BlockAllocationCounter counter;
        instance->processBlock(floats, midi);
        EXPECT_EQ(counter.allocations(), 0u) << "block " << block;
        ASSERT_EQ(midi.getNumEvents(), 256);
    }
    EXPECT_EQ(engine.processCalls, 3);
    EXPECT_EQ(engine.receivedEvents.size(), 3u * 256u);
}

TEST_F(HostProcessingTest, DoublePrecisionGoesToTheEnginesDoubleEntry)
{
    engine.effect.flags |= effFlagsCanDoubleReplacing;
    instance = create(64);
    ASSERT_TRUE(instance->supportsDoublePrecisionProcessing());
    // The precision has to be chosen between creation and prepareToPlay(), which passes it to the
    // engine; prepare() leaves no room for that step.
    instance->setProcessingPrecision(juce::AudioProcessor::doublePrecision);
    instance->prepareToPlay(44100.0, 64);
    ASSERT_EQ(engine.callsOf(effSetProcessPrecision).size(), 1u);
    EXPECT_EQ(engine.callsOf(effSetProcessPrecision).front().value, kVstProcessPrecision64);

    juce::AudioBuffer<double> buffer(2, 64);
    buffer.clear();
    engine.recording = false;
    TestSupport::BlockAllocationCounter counter;
    instance->processBlock(buffer, midi);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(engine.doubleProcessCalls, 1);
    EXPECT_EQ(engine.processCalls, 0);
}

TEST_F(HostProcessingTest, AnEngineWithoutReplacingWritesIntoItsOwnOutputsCopiedBack)
{
    engine.effect.flags &= ~effFlagsCanReplacing;
    engine.gain = 2.0f;
    prepare();
    juce::AudioBuffer<float> buffer(2, 64);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            buffer.setSample(channel, i, 0.25f);

    instance->processBlock(buffer, midi);

    EXPECT_EQ(engine.accumulatingProcessCalls, 1);
    EXPECT_FALSE(engine.processedInPlace);
    // 0.25 times the gain of 2. The accumulating entry adds to its outputs, so leftovers or the
    // input in them would give more than 0.5.
    EXPECT_EQ(buffer.getSample(1, 63), 0.5f);
}

TEST_F(HostProcessingTest, BypassReachesAnEngineThatBypassesItselfOnceOnAndOnceOff)
{
    engine.abilities.insert("bypass");
    prepare();
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();

    instance->processBlock(buffer, midi);
    instance->processBlockBypassed(buffer, midi);
    instance->processBlockBypassed(buffer, midi);
    instance->processBlock(buffer, midi);
    // The host switching the parameter itself before a bypassed block sends no repeat.
    bypass->setValue(1.0f);
    instance->processBlockBypassed(buffer, midi);
    instance->processBlock(buffer, midi);

    std::vector<intptr_t> sent;
    for (const DispatchCall& call : engine.callsOf(effSetBypass))
        sent.push_back(call.value);
    // The first bypassed block sends 1, the second nothing, the normal block 0, setValue() 1, the
    // bypassed block after it nothing, and the last block 0.
    EXPECT_THAT(sent, ElementsAre(1, 0, 1, 0));
    EXPECT_EQ(engine.processCalls, 6) << "the engine does its own bypass, so it runs every block";
}

TEST_F(HostProcessingTest, BypassWithoutEngineSupportPassesTheInputAndHoldsTheEnginesMidi)
{
    prepare();
    ASSERT_EQ(instance->getBypassParameter(), nullptr) << "the host supplies its own bypass";
    engine.eventsToSend = {midiEvent(1, 0x90, 60, 90)};
    // With a gain of 0 an engine that ran would wipe out the 0.75 set below.
    engine.gain = 0.0f;
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    buffer.setSample(0, 5, 0.75f);
    midi.addEvent(juce::MidiMessage::noteOn(1, 62, 0.5f), 0);

    instance->processBlockBypassed(buffer, midi);

    EXPECT_EQ(engine.processCalls, 0);
    EXPECT_EQ(buffer.getSample(0, 5), 0.75f);
    EXPECT_EQ(midi.getNumEvents(), 1) << "the host's MIDI is left as it came";
    EXPECT_TRUE(engine.callsOf(effSetBypass).empty());
}

TEST_F(HostProcessingTest, ABlockHoldingASampleThatIsNoFiniteNumberOrBeyondAHundredDecibelsReachesTheHostAsSilence)
{
    TestSupport::RecordingAlertSink alerts;
    prepare();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto fill = [](juce::AudioBuffer<float>& buffer, float value) {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample(channel, i, value);
    };
    // NaN compares unequal to zero, so a NaN left in the buffer is counted too.
    const auto nonZeroSamples = [](const juce::AudioBuffer<float>& buffer) {
        int count = 0;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                count += buffer.getSample(channel, i) != 0.0f ? 1 : 0;
        return count;
    };
    // The alert is delivered by the message loop, which the test has to run itself.
    const auto runMessagesFor = [](std::chrono::milliseconds span) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(span.count()));
    };

    struct Case
    {
        const char* reason;
        float gain;
        int badInSecondChannelAt; // -1: none
        float bad = std::numeric_limits<float>::quiet_NaN();
    };
    // +100 dBFS is an amplitude of 10^(100/20) = 100000. With the fill of 0.25 a gain of 1e6 gives
    // 250000; the last case uses -100100, so the size counts and not the sign. Single bad samples
    // sit in the second channel, which catches a check that looks at the first channel alone.
    const Case cases[] = {
        {"every sample NaN", nan, -1},
        {"every sample infinite", std::numeric_limits<float>::infinity(), -1},
        {"one NaN among finite samples, in the second channel only", 1.0f, 17},
        {"every sample beyond +100 dBFS, though finite", 1.0e6f, -1},
        {"one sample just beyond +100 dBFS, in the second channel only", 1.0f, 40, -1.0e5f * 1.001f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        engine.gain = c.gain;
        juce::AudioBuffer<float> buffer(2, 64);
        fill(buffer, 0.25f);
        if (c.badInSecondChannelAt >= 0)
            buffer.setSample(1, c.badInSecondChannelAt, c.bad);
        TestSupport::BlockAllocationCounter counter;
        instance->processBlock(buffer, midi);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(nonZeroSamples(buffer), 0) << "the whole block is silence";
    }
    engine.gain = 2.0f;
    juce::AudioBuffer<float> finite(2, 64);
    fill(finite, 0.25f);
    instance->processBlock(finite, midi);
    EXPECT_EQ(finite.getSample(0, 0), 0.5f) << "a finite block goes as the engine gave it";
    EXPECT_EQ(finite.getSample(1, 63), 0.5f);
    juce::AudioBuffer<float> loud(2, 64);
    fill(loud, 0.25f);
    // Doubled by the gain this is -98000, just under the limit of 100000.
    loud.setSample(0, 9, -4.9e4f);
    instance->processBlock(loud, midi);
    EXPECT_EQ(loud.getSample(0, 9), -9.8e4f) << "a block within +100 dBFS goes as it is, however loud";
    EXPECT_EQ(alerts.count(), 0u) << "nothing is said on the audio thread";

    // Said from the message thread, once, however many blocks follow and whatever the host prepares.
    for (int look = 0; look < 100 && alerts.count() == 0; ++look)
        runMessagesFor(std::chrono::milliseconds(20));
    // The loop above waits at most 100 times 20 ms, two seconds, and stops at the first alert.
    ASSERT_EQ(alerts.count(), 1u);
    EXPECT_NE(alerts.alerts().front().message.find("silence"), std::string::npos) << alerts.alerts().front().message;
    // Makes the engine give NaN again before and after a fresh prepareToPlay(). Half a second of
    // message loop gives a second alert time to appear, so a count of 1 shows that preparing does
    // not rearm it.
    engine.gain = nan;
    instance->processBlock(finite, midi);
    instance->releaseResources();
    instance->prepareToPlay(44100.0, 64);
    instance->processBlock(finite, midi);
    runMessagesFor(std::chrono::milliseconds(500));
    EXPECT_EQ(alerts.count(), 1u);
}

} // namespace
} // namespace HostTest

namespace HostTest {
namespace {

TEST(VstEventListTest, GrowsInStepsOf32AndKeepsItsRecords)
{
    juce::VstEventList list;
    list.ensureSize(256);
    // 256 is an exact multiple of 32 and still goes up to 288, so there is spare room beyond the
    // request.
    EXPECT_EQ(list.getNumAllocated(), 288);
    list.ensureSize(1);
    EXPECT_EQ(list.getNumAllocated(), 288) << "never shrinks";
    const uint8_t noteOn[] = {0x90, 60, 100};
    list.addEvent(noteOn, 3, 7);
    list.clear();
    EXPECT_EQ(list.getNumEvents(), 0);
    EXPECT_EQ(list.getEvents()->numEvents, 0);
    EXPECT_EQ(list.getNumAllocated(), 288);
}

TEST(VstEventListTest, ARecordCarriesSysexAndThenMidiAgain)
{
    juce::VstEventList list;
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    list.addEvent(sysex, sizeof(sysex), 3);
    // The list holds generic VstEvent pointers; type decides which of the two layouts a record
    // has, so it is asserted before the other fields are read.
    auto* asSysex = reinterpret_cast<VstMidiSysexEvent*>(list.getEvents()->events[0]);
    ASSERT_EQ(asSysex->type, kVstSysExType);
    EXPECT_EQ(asSysex->byteSize, static_cast<int32_t>(sizeof(VstMidiSysexEvent)));
    EXPECT_EQ(asSysex->dumpBytes, 6);
    EXPECT_EQ(std::memcmp(asSysex->sysexDump, sysex, sizeof(sysex)), 0);
    EXPECT_EQ(asSysex->deltaFrames, 3);

    // The same record reused for a short message drops its copy (the leak check sees it).
    list.clear();
    const uint8_t noteOff[] = {0x80, 60, 0};
    list.addEvent(noteOff, 3, 9);
    auto* asMidi = reinterpret_cast<VstMidiEvent*>(list.getEvents()->events[0]);
    ASSERT_EQ(asMidi->type, kVstMidiType);
    EXPECT_EQ(asMidi->byteSize, static_cast<int32_t>(sizeof(VstMidiEvent)));
    EXPECT_EQ(asMidi->deltaFrames, 9);
    EXPECT_EQ(static_cast<uint8_t>(asMidi->midiData[0]), 0x80);
    EXPECT_EQ(asMidi->flags, 0) << "never marked realtime";

    // Turns the record back to sysex and leaves it so, which makes the list's destruction deal
    // with a held copy as well.
    list.clear();
    list.addEvent(sysex, sizeof(sysex), 0);
}

} // namespace
} // namespace HostTest
