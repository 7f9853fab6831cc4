#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace juce {

// The host's transport in VST2 form: one record per hosting instance, filled before
// each block from the host's play head and handed to the engine by address. An item
// the host stops giving keeps its last value and loses its valid flag.
//
// Threads: reset in prepareToPlay, updated and read on the audio thread.
class VstHostTimeInfo
{
public:
    VstHostTimeInfo() noexcept { reset(44100.0); }

    /** Starts a new stream: 120 bpm in 4/4 at position 0, nanoseconds and automation flagged. */
    void reset(double sampleRate) noexcept;

    /** Writes what the host's position gives; missing items keep their values and lose their flags. */
    void update(const AudioPlayHead::PositionInfo& position) noexcept;

    /** Stamps the system time (monotonic clock) into the nanoseconds field. */
    void stampSystemTime() noexcept;

    /** VST2 SMPTE code of a host frame rate, or -1 for a base rate VST2 has no code for. */
    static int smpteFrameRateCode(const AudioPlayHead::FrameRate& rate) noexcept;

    /** The record the engine reads. */
    VstTimeInfo* get() noexcept { return &info; }
    const VstTimeInfo& record() const noexcept { return info; }

private:
    void setFlag(int32_t flag, bool on) noexcept;

    // A present item is written and flagged; a missing one keeps its value and loses the flag.
    template <typename Value, typename Write>
    void takeItem(const Optional<Value>& item, int32_t flag, Write&& write) noexcept
    {
        if (item)
            write(*item);
        setFlag(flag, item.hasValue());
    }

    VstTimeInfo info{};
};

} // namespace juce
