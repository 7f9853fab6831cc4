#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

class Sample;

/**
    A key and velocity range of a sample map and the sample it plays. A region of a map
    holds one reference to its sample and releases it when destroyed; a sample's own
    built-in region holds none. Regions form a list: each owns the regions behind it.
*/
struct SampleMapRegion
{
    SampleMapRegion() noexcept = default;
    ~SampleMapRegion();

    SampleMapRegion(const SampleMapRegion&) = delete;
    SampleMapRegion& operator=(const SampleMapRegion&) = delete;

    Sample* sample = nullptr;
    bool holdsReference = false; ///< the region releases sample when destroyed
    std::int32_t rootKey = 60;   ///< MIDI note of the recorded pitch (0: no key tracking)
    float tune = 0.0f;           ///< semitones added to the pitch
    float gain = 1.0f;           ///< linear gain
    std::int32_t reserved = 0;
    std::int8_t lowKey = 0;
    std::int8_t highKey = 127;
    std::int8_t lowVelocity = 0;
    std::int8_t highVelocity = 127;
    std::unique_ptr<SampleMapRegion> next;

    /** Whether key and velocity lie inside the ranges. */
    bool contains(std::int32_t key, std::int32_t velocity) const noexcept
    {
        return lowKey <= key && key <= highKey && lowVelocity <= velocity && velocity <= highVelocity;
    }

    /** The list order: lowKey x 128 + lowVelocity. */
    std::int32_t order() const noexcept { return lowKey * 128 + lowVelocity; }
};

} // namespace Fenn::Q7M
