#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

/**
    Keeps the last quarter second of its mono input and, when the host's display asks,
    fills the host's array with an auto-scaled min/max trace of 20 ms (or of one sample
    per point, for more points than 20 ms has samples) that ends at the latest rising
    zero crossing, so a periodic wave stands still on screen. It writes no audio.

    Threads: process on the audio thread writes the history; the trace request comes
    from the display code and reads it without locks (a trace may mix two blocks). The
    history is sized in setStreamInfo.
*/
class Oscilloscope : public Q7Effect
{
public:
    /** The data block of setData key 0. */
    struct TraceRequest
    {
        std::int32_t count;   ///< points wanted; at most maxPoints are filled
        std::int16_t* points; ///< count pairs (minimum, maximum) the scope fills
    };

    static constexpr std::uint32_t keyTrace = 0;
    /** Points one trace holds. */
    static constexpr std::int32_t maxPoints = 1000;

    Oscilloscope(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Oscilloscope() override;

    /** Key 0 with a TraceRequest (its exact size) fills the trace; anything else is refused. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Reads input channels 0 and 1; writes nothing and leaves the flags alone. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    std::int32_t getHistoryLength() const noexcept { return historyLength; }

private:
    void fillTrace(std::int32_t count, std::int16_t* points) noexcept;

    std::unique_ptr<float[]> history; ///< sums of consecutive mono samples
    std::int32_t historyLength = 0;
    std::int32_t writePosition = 0;
    float previous = 0.0f;
    float triggerPosition = 0.0f;   ///< history position of the latest rising zero crossing
    float trace[maxPoints][2] = {}; ///< (min, max) of each point of the last trace
};

static_assert(sizeof(Oscilloscope::TraceRequest) == 16, "the record hosts hand over");

} // namespace Fenn::Q7M
