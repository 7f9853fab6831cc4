#pragma once

// A note generator's handler for tests: records every note with its absolute sample time.

#include <cstdint>
#include <vector>

#include "dsplib/instruments/shared/MidiProcessorHandler.h"

namespace InstrumentTests {

/** Records every note with its absolute sample time; hands out a stream snapshot when given one. */
struct CaptureHandler : Fenn::Q7M::Midi::MidiProcessorHandler
{
    struct Note
    {
        bool on;
        std::int32_t note;
        std::int32_t velocity;
        std::int64_t time;
    };

    void noteOn(std::int32_t note, std::int32_t velocity, std::int64_t offset) noexcept override
    {
        notes.push_back({true, note, velocity, blockStart + offset});
    }
    void noteOff(std::int32_t note, std::int64_t offset) noexcept override
    {
        notes.push_back({false, note, 0, blockStart + offset});
    }
    const Fenn::Q7M::Q7StreamSnapshot* getStreamInfo() const noexcept override
    {
        return withSnapshot ? &snapshot : nullptr;
    }

    std::vector<Note> ons() const
    {
        std::vector<Note> r;
        for (const Note& n : notes)
            if (n.on)
                r.push_back(n);
        return r;
    }

    std::vector<Note> notes;
    std::int64_t blockStart = 0;
    Fenn::Q7M::Q7StreamSnapshot snapshot;
    bool withSnapshot = false;
};

} // namespace InstrumentTests
