#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/testing/Q7PatchBench.h"
#include "dsplib/patch/testing/VoiceBudgetListener.h"

namespace TestSupport {

/** Stereo audio an instrument rendered. */
struct Q7StereoRun
{
    std::vector<float> left;
    std::vector<float> right;
};

/**
    An instrument of the library played as its patch plays it: made by type name in a
    patch part on a Q7PatchBench (so its voices come from the bench's pool), with a
    granting VoiceBudgetListener attached, fed the library's MIDI records straight into
    its midiEvent and rendered through its own process into cleared stereo buffers.
    The allocation counter is armed around every record and every block.

        Q7InstrumentBench bench("FMSynth", settings);
        bench.noteOn(69, 100);
        auto run = bench.render(4410);
        EXPECT_EQ(Q7InstrumentBench::strongestTone(run.left, 440.0, 44100.0), 440.0);
        EXPECT_EQ(bench.allocations(), 0u);

    The type must be registered with the shared registry before the bench is built.
*/
class Q7InstrumentBench
{
public:
    explicit Q7InstrumentBench(const std::string& type, const Q7PatchBenchSettings& settings = Q7PatchBenchSettings());

    Q7InstrumentBench(const Q7InstrumentBench&) = delete;
    Q7InstrumentBench& operator=(const Q7InstrumentBench&) = delete;

    /** The instrument (the test knows its class). */
    Fenn::Q7M::kxDSP& instrument() { return *dsp_; }
    template <class T>
    T& as()
    {
        return *static_cast<T*>(dsp_);
    }
    /** The observer the instrument owns: it grants voices and counts their events. */
    VoiceBudgetListener& listener() { return *listener_; }
    Q7PatchBench& host() { return host_; }

    /** A note-on record (0x10) as the patch makes it. */
    static Fenn::Q7M::Q7MidiRecord noteOnRecord(std::int32_t key, std::int32_t velocity, std::int32_t transposition = 0,
                                                float tuneOffset = 0.0f, float gain = 1.0f);
    /** A record of a type with its two data bytes and no payload. */
    static Fenn::Q7M::Q7MidiRecord record(std::uint8_t type, std::uint8_t data1, std::uint8_t data2 = 0);

    /** Hands the record to the instrument's midiEvent; answers its answer. */
    bool send(const Fenn::Q7M::Q7MidiRecord& record);
    bool noteOn(std::int32_t key, std::int32_t velocity) { return send(noteOnRecord(key, velocity)); }
    /** The patch's note-off record (0x20). */
    bool noteOff(std::int32_t key)
    {
        return send(record(Fenn::Q7M::Q7MidiRecord::NoteOff, static_cast<std::uint8_t>(key)));
    }
    /** The patch's controller record (0x40). */
    bool controller(std::int32_t number, std::int32_t value);
    /** The patch's pitch-bend record (0x30): bend -1..1 over the two ranges in semitones. */
    bool pitchBend(float bend, std::int32_t rangeUp, std::int32_t rangeDown, float tuningOffset = 0.0f);

    /**
        Renders frames in blocks of at most the stream's block size: each block's buffers
        are cleared, the flags word starts with kxProcessOutputSilent, and the
        instrument's process adds its voices. lastFlags() is the last block's word.
    */
    Q7StereoRun render(std::int64_t frames);

    /** The flags word the last block left. */
    std::uint64_t lastFlags() const { return lastFlags_; }
    /** Allocations counted inside send and render so far. */
    std::size_t allocations() const { return allocations_; }
    float sampleRate() const { return host_.settings().sampleRate; }

    /**
        The tone measure: among frequency x 2^(k/24) for k = -span..span (quarter tones
        around it), the one whose sinusoid is strongest in the signal.
    */
    static double strongestTone(const std::vector<float>& signal, double frequency, double sampleRate,
                                std::int32_t span = 2);

private:
    Q7PatchBench host_;
    Fenn::Q7M::kxDSP* dsp_ = nullptr;
    VoiceBudgetListener* listener_ = nullptr;
    std::vector<float> left_;
    std::vector<float> right_;
    std::uint64_t lastFlags_ = 0;
    std::size_t allocations_ = 0;
};

} // namespace TestSupport
