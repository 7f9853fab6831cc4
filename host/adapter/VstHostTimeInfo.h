#pragma once

#include "platform/vst2/Vst2Abi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace juce {

// The host's transport in VST2 form: one record per hosting instance, filled before
// each block from the host's play head and handed to the engine by address. An item
// the host stops giving keeps its last value and loses its valid flag.
//
// Threads: reset in prepareToPlay, updated and read on the audio thread. The engine
// also asks for the transport on other threads (a beat clock starting while a preset
// loads): they read a copy of the record as the last block or reset left it, published
// word by word behind a version count, so that no thread reads the record while the
// audio thread writes it and the audio thread never waits.
class VstHostTimeInfo
{
public:
    VstHostTimeInfo() noexcept { reset(44100.0); }

    /** Starts a new stream: 120 bpm in 4/4 at position 0, nanoseconds and automation flagged. */
    void reset(double sampleRate) noexcept;

    /** A block's update: writes what the host's position gives (missing items keep their
        values and lose their flags; no position keeps them all), stamps the system time
        (monotonic clock) into the nanoseconds field and publishes the record once. */
    void update(const AudioPlayHead::PositionInfo* position) noexcept;

    /** VST2 SMPTE code of a host frame rate, or -1 for a base rate VST2 has no code for. */
    static int smpteFrameRateCode(const AudioPlayHead::FrameRate& rate) noexcept;

    /** The record the engine reads on the audio thread. */
    VstTimeInfo* get() noexcept { return &info; }
    const VstTimeInfo& record() const noexcept { return info; }

    /** The record as the last update, stamp or reset left it, for any thread; never waits on the audio thread. */
    void copyPublished(VstTimeInfo& target) const noexcept;

private:
    void setFlag(int32_t flag, bool on) noexcept;
    void take(const AudioPlayHead::PositionInfo& position) noexcept;
    void stampSystemTime() noexcept;
    void publish() noexcept;

    // A present item is written and flagged; a missing one keeps its value and loses the flag.
    template <typename Value, typename Write>
    void takeItem(const Optional<Value>& item, int32_t flag, Write&& write) noexcept
    {
        if (item)
            write(*item);
        setFlag(flag, item.hasValue());
    }

    VstTimeInfo info{};

    static constexpr size_t publishedWords = (sizeof(VstTimeInfo) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    std::array<std::atomic<uint64_t>, publishedWords> published{};
    std::atomic<uint32_t> publishedVersion{0}; // odd while a copy is being written
};

} // namespace juce
