#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/patch/samples/SampleMetadata.h"

namespace Fenn::Q7M {

/**
    A sample's pitch track, the metadata item of kind "PitA": one (period, confidence)
    pair for every 256 frames, the period in frames at the sample's own rate. A negative
    confidence (its sign bit set) marks a jump between that entry and the next, across
    which lookups do not interpolate.

    Read from a stored payload (frames / 256 + 2 entries of two 32-bit floats, in the
    writer's byte order) or computed from the sample's audio with the period detector.
    Both constructors allocate; run them off the audio thread. Lookups allocate nothing.
*/
class PitchAnalysis : public SampleMetadata
{
public:
    /** One entry of the track. */
    struct Entry
    {
        float period;
        float confidence;
    };

    /** Entries cover this many frames each. */
    static constexpr int framesPerEntry = 256;

    /**
        The track of a stored payload of size bytes, for a sample of frames frames. It
        holds entries only when size / 8 is frames / 256 + 2; swap reverses the bytes of
        every 32-bit word (a payload written in the other byte order).
    */
    PitchAnalysis(const void* payload, std::int32_t size, bool swap, std::unique_ptr<SampleMetadata> next,
                  std::int32_t frames);

    /** The track computed from frames mono samples at sampleRate; no entries for a rate
        that is not a positive number. */
    PitchAnalysis(const float* samples, std::int32_t frames, std::unique_ptr<SampleMetadata> next, float sampleRate);

    ~PitchAnalysis() override;

    /** Whether the item holds a track (a stored one of the wrong size does not). */
    bool hasData() const noexcept { return entries != nullptr; }

    /** The period at a frame position, interpolated between entries unless the entry
        marks a jump; positions outside the track read entry 0 as it stands. */
    float periodAt(double position) const noexcept;

    /** The confidence (its magnitude) of the entry holding a frame position; positions
        outside the track read entry 0. */
    float confidenceAt(double position) const noexcept;

    /** Kind "PitA", 8 bytes per entry: the entries in the stored form. */
    const void* getData(std::int32_t* kind, std::int32_t* size) const override;

    /** Entries minus 1 (the last entry index); -1 without a track. */
    std::int32_t getIntervalCount() const noexcept { return intervalCount; }
    const Entry* getEntries() const noexcept { return entries.get(); }

private:
    void compute(const float* samples, std::int32_t frames, float sampleRate);
    /** Both return the index of the last entry they computed. */
    std::int32_t computeLowRate(const float* samples, std::int32_t frames, float sampleRate);
    std::int32_t computeNormalRate(const float* samples, std::int32_t frames, float sampleRate);
    /** Flips the confidence of the entry before i when the period jumps from it to i. */
    void markJump(std::int32_t i) noexcept;
    /** Whether entry i's period lies well below both neighbours, or above both by ratio. */
    bool standsOut(std::int32_t i, float ratio) const noexcept;

    std::unique_ptr<Entry[]> entries;
    std::int32_t intervalCount = -1;
};

} // namespace Fenn::Q7M
