#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "dsplib/core/kxObserver.h"

namespace TestSupport {

/**
    The voice budget of a test host: the observer a sample-stamped instrument asks
    before each note (event 4), granting every request unless told not to, and
    counting the grants it is told of (event 5), the costs given back (event 6) and
    the resets (event 7), with the sum of the costs in use, and the parameters whose
    description changed (event 3). It also counts the voice
    starts and ends of voice-managed DSPs (events 5 and 6 carry a tag there).

    The counters are atomic: a producer thread's midiEvent and a consumer thread's
    blocks may both report. The DSP owns the listener once attached; keep a pointer.
*/
class VoiceBudgetListener : public Fenn::Q7M::kxObserver
{
public:
    void dspEvent(Fenn::Q7M::kxDSP*, std::int32_t kind, std::int64_t index, void* data, std::size_t size,
                  float) override
    {
        std::int32_t word = 0;
        if (data != nullptr && size >= sizeof word)
            std::memcpy(&word, data, sizeof word);
        switch (kind)
        {
        case Fenn::Q7M::kxEventVoiceRequest:
            requests.fetch_add(1);
            lastRequestIndex.store(index);
            if (grant.load() && data != nullptr && size >= sizeof word)
            {
                const std::int32_t yes = 1;
                std::memcpy(data, &yes, sizeof yes);
            }
            break;
        case Fenn::Q7M::kxEventVoiceStarted:
            started.fetch_add(1);
            inUse.fetch_add(word);
            lastStartedWord.store(word);
            break;
        case Fenn::Q7M::kxEventVoiceEnded:
            ended.fetch_add(1);
            inUse.fetch_sub(word);
            lastEndedWord.store(word);
            break;
        case Fenn::Q7M::kxEventVoicesReset: resets.fetch_add(1); break;
        case Fenn::Q7M::kxEventDescriptorChanged:
            descriptorChanges.fetch_add(1);
            lastDescriptorIndex.store(index);
            break;
        default: break;
        }
    }

    std::atomic<bool> grant{true};                  ///< answer event 4 with 1
    std::atomic<std::int32_t> requests{0};          ///< events 4
    std::atomic<std::int32_t> started{0};           ///< events 5
    std::atomic<std::int32_t> ended{0};             ///< events 6
    std::atomic<std::int32_t> resets{0};            ///< events 7
    std::atomic<std::int32_t> descriptorChanges{0}; ///< events 3 (a parameter's description changed)
    std::atomic<std::int64_t> lastDescriptorIndex{-1};
    std::atomic<std::int64_t> inUse{0}; ///< costs granted less costs given back
    std::atomic<std::int64_t> lastRequestIndex{0};
    std::atomic<std::int32_t> lastStartedWord{0};
    std::atomic<std::int32_t> lastEndedWord{0};
};

} // namespace TestSupport
