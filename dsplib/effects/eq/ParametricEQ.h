#pragma once

#include <cstdint>

#include "dsplib/effects/eq/ParametricEQBase.h"

namespace Fenn::Q7M {

/**
    The library's stereo parametric equaliser: a low cut, a low band (shelf or bell),
    two bells, a high band (shelf or bell), a high cut and an output gain, each section
    with its own switch. Coefficient changes glide over about 20 ms, so every control
    can move while audio runs; sections that change nothing are skipped, so the
    defaults pass the input bit for bit.

    It also computes its magnitude response for a curve display (getData 27) and keeps
    output peak meters ('omtl', 'omtr').
*/
class ParametricEQ : public ParametricEQBase
{
public:
    /** Keyed data: setData enters three-band mode; 28 is the curve of a patch's own
        values (see getData). */
    static constexpr std::uint32_t threeBandModeKey = 1089;
    static constexpr std::uint32_t patchResponseCurveKey = 28;

    ParametricEQ(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ParametricEQ() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool hasDynamicDescriptor(std::int64_t index) override;

private:
    float meterRead(int side) noexcept;

    bool threeBandMode = false;

    float meterValue = 0.0f;
    float peak[2] = {};
    float heldPeak[2] = {};
    bool metering = false;
};

} // namespace Fenn::Q7M
