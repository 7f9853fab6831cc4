#pragma once

// The parts a step sequencer's tests put behind it: an instrument that writes down the
// MIDI it gets with the sample it takes effect at, and answers the control-target query
// so that it also writes down what the sequencer sends a control target.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/midi/StepSequencerV2.h"
#include "dsplib/patch/registry/LibraryPatchDSPs.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "tests/support/AllocationCounter.h"

namespace SequencerTest {

using namespace Fenn::Q7M;

/** One MIDI record as it arrived. */
struct Heard
{
    std::int64_t sample; ///< the sample it takes effect at (samples rendered before it)
    std::uint8_t type;
    std::int32_t key;
    std::int32_t velocity;
    float zoneGain; ///< of a note-on record
};

/** One block the sequencer sent its control target. */
struct TargetMessage
{
    std::uint32_t key;
    float value;  ///< the first float, or the byte
    float second; ///< the second float of "Clck"
};

/**
    "SeqTestInstrument": writes down its MIDI and control-target messages in lists
    reserved up front, so the audio thread never allocates for them.
*/
class RecordingInstrument : public kxDSP
{
public:
    RecordingInstrument(kxDSP_Parent* parent, kxStreamInfo* info) : kxDSP(parent, info)
    {
        heard.reserve(8192);
        messages.reserve(16384);
    }

    bool midiEvent(const void* event) override
    {
        Q7MidiRecord record;
        std::memcpy(&record, event, sizeof record);
        if (heard.size() < heard.capacity())
            heard.push_back({rendered, record.type, record.data1, record.data2, record.payload.noteOn.zoneGain});
        return true;
    }

    void process(float**, float**, std::int64_t n, std::uint64_t*, std::int64_t) noexcept override { rendered += n; }

    void* getData(std::uint32_t key, std::size_t* size) override
    {
        if (key != kxFourCC("acct"))
            return kxDSP::getData(key, size);
        if (size)
            *size = sizeof answer;
        return &answer;
    }

    bool setData(std::uint32_t key, const void* data, std::size_t size) override
    {
        TargetMessage m{key, 0.0f, 0.0f};
        if (size == 1)
            m.value = *static_cast<const std::uint8_t*>(data);
        else if (size >= 4)
            std::memcpy(&m.value, data, 4);
        if (size == 8)
            std::memcpy(&m.second, static_cast<const char*>(data) + 4, 4);
        if (messages.size() < messages.capacity())
            messages.push_back(m);
        return false;
    }

    /** Note-ons heard (type 16), in order. */
    std::vector<Heard> noteOns() const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.type == Q7MidiRecord::NoteOn && h.velocity != 0)
                out.push_back(h);
        return out;
    }

    /** Note-offs heard (raw status 0x80), in order. */
    std::vector<Heard> noteOffs() const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.type == 0x80)
                out.push_back(h);
        return out;
    }

    /** Values sent under a key, in order. */
    std::vector<float> valuesOf(const char (&code)[5]) const
    {
        std::vector<float> out;
        for (const TargetMessage& m : messages)
            if (m.key == kxFourCC(code))
                out.push_back(m.value);
        return out;
    }

    std::vector<Heard> heard;
    std::vector<TargetMessage> messages;
    std::int64_t rendered = 0;
    std::int32_t answer = 1;
};

constexpr const char* instrumentType = "SeqTestInstrument";

/** The library's patch DSPs and the test instrument, once per process. */
inline void registerTypes()
{
    Q7Registry& registry = Q7Registry::shared();
    registerLibraryPatchDSPs(registry);
    registry.registerDSP(instrumentType, &Q7Registry::create<RecordingInstrument>, Q7Registry::Instrument);
}

/** A menu item's normalised value. */
inline float item(int index, int count)
{
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

/**
    A patch of a switched-on sequencer (part 0) and a recording instrument behind it
    (part 1), which the sequencer has found as its control target.
*/
class SequencerPatch
{
public:
    using Seq = StepSequencerV2;

    SequencerPatch()
    {
        registerTypes();
        EXPECT_TRUE(bench.insertPart(0, "StepSequencerV2"));
        EXPECT_TRUE(bench.insertPart(1, instrumentType));
        run(1);
        bench.idle();
        EXPECT_EQ(bench.patch().getPartChildren(0), 1);
        set(Seq::SeqOn, 1.0f);
        run(1); // switching on resets the sequence at the next block
    }

    Seq& seq() { return bench.part<Seq>(0); }
    RecordingInstrument& instrument() { return bench.part<RecordingInstrument>(1); }
    void set(std::int32_t index, float value) { seq().setParameter(index, value); }
    void setStep(std::int32_t lane, std::int32_t step, float value) { set(lane + step, value); }
    float stepValue(std::int32_t lane, std::int32_t step) { return seq().getParameter(lane + step); }

    /** Blocks of the patch; nothing in them may allocate. */
    void run(std::int32_t blocks)
    {
        const auto result = bench.run(blocks);
        EXPECT_EQ(result.allocations, 0u);
    }

    void key(std::uint8_t note, bool on = true, std::uint8_t velocity = 100)
    {
        bench.sendMidi({static_cast<std::uint8_t>(on ? 0x90 : 0x80), note, velocity});
    }

    void controller(std::uint8_t number, std::uint8_t value) { bench.sendMidi({0xB0, number, value}); }

    static std::vector<std::int32_t> keysOf(const std::vector<Heard>& heard, std::size_t count)
    {
        std::vector<std::int32_t> keys;
        for (std::size_t i = 0; i < heard.size() && i < count; ++i)
            keys.push_back(heard[i].key);
        return keys;
    }

    TestSupport::Q7PatchBench bench;
};

} // namespace SequencerTest
