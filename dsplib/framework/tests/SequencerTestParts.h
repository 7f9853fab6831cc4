#pragma once

// The parts a step sequencer's tests put behind it: an instrument that writes down the
// MIDI it gets with the sample it takes effect at, and answers the control-target query
// so that it also writes down what the sequencer sends a control target.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "dsplib/core/kxDSP.h"
#include "dsplib/framework/patch/Q7MidiRecord.h"
#include "dsplib/framework/registry/LibraryPatchDSPs.h"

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
    float value;   ///< the first float, or the byte
    float second;  ///< the second float of "Clck"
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

} // namespace SequencerTest
