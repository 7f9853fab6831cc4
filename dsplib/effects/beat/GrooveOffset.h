#pragma once

#include <cstdint>

namespace Fenn::Q7M {

/**
    A groove (swing) pattern: a timing offset in beats for each sixteenth step of a
    bar, looked up and interpolated at a position in beats. The beat-slicing and
    gating effects add the offset to the time of their next step.
*/
class GrooveOffset
{
public:
    static constexpr int numSteps = 16;

    GrooveOffset() noexcept = default;
    virtual ~GrooveOffset() = default;

    /** The pattern length in sixteenths: trunc(beats x 4 + 0.1), at least 1. */
    void setLength(double beats) noexcept;

    /** Copies a groove record (16 offsets in beats, the 'grve' data); null changes nothing. */
    void setGroove(const float* record) noexcept;

    /**
        The offset in beats at a position in beats, interpolated between the step
        the position falls in and the next one. When pattern is given it receives the
        pattern number, the sixteenth count divided by the length.
    */
    double offsetAt(double positionBeats, std::int64_t* pattern = nullptr) const noexcept;

    std::int32_t length() const noexcept { return length_; }

private:
    std::int32_t length_ = numSteps;
    float offsets_[numSteps] = {};
    float endValue_ = 0.0f; // what step 15 moves towards: step 0's offset
};

} // namespace Fenn::Q7M
