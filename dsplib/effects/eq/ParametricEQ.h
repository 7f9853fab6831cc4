#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/effects/shared/EQBand.h"
#include "dsplib/effects/shared/EQGain.h"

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
class ParametricEQ : public Q7Effect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        LowCutFreq = 0,
        LowCutType,    ///< slope: 6, 12, 18 or 24 dB per octave
        LowCutIn,
        LowFreq,
        LowGain,       ///< +-12 dB as a shelf, +-18 dB as a bell
        LowQ,          ///< 0.4..2 as a shelf, 0.4..10 as a bell
        LowType,       ///< Shelf or Bell
        LowIn,
        LowMidFreq,    ///< 40..8000 Hz (40..16000 Hz in three-band mode)
        LowMidGain,
        LowMidQ,
        LowMidIn,
        HighMidFreq,
        HighMidGain,
        HighMidQ,
        HighMidIn,
        HighFreq,
        HighGain,
        HighQ,
        HighType,
        HighIn,
        HighCutFreq,
        HighCutType,
        HighCutIn,
        Gain,          ///< output gain, +-20 dB
        NumParameters
    };

    /** Keyed data: setData enters three-band mode; 26 reads or sets the curve's point
        count; 27 computes the response curve in dB. */
    static constexpr std::uint32_t threeBandModeKey = 1089;
    static constexpr std::uint32_t curvePointsKey = 26;
    static constexpr std::uint32_t responseCurveKey = 27;
    static constexpr std::uint32_t patchResponseCurveKey = 28;
    static constexpr std::int32_t maxCurvePoints = 512;

    ParametricEQ(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ParametricEQ() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void setParameter(std::int64_t index, float value) override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** A section has a design waiting or a glide running. */
    bool isChanging() const noexcept;

private:
    enum Section
    {
        LowCut1 = 0,
        LowCut2,
        LowBand,
        LowMidBand,
        HighMidBand,
        HighBand,
        HighCut1,
        HighCut2,
        NumSections
    };

    void designCut(bool high) noexcept;
    void designShelfOrBell(bool high) noexcept;
    void designBell(Section section, std::int32_t first) noexcept;
    float normalisedFrequency(float hz) const noexcept { return 2.0f * hz / sampleRate; }
    std::int32_t computeResponse(std::int32_t points) noexcept;
    float meterRead(int side) noexcept;

    // Copies of the descriptors whose type follows the band type (and three-band mode).
    kxParameterInfo lowGainInfo;
    kxParameterInfo lowQInfo;
    kxParameterInfo lowMidFreqInfo;
    kxParameterInfo highGainInfo;
    kxParameterInfo highQInfo;
    bool threeBandMode = false;

    EQGain outputGain;
    EQBand bands[NumSections];

    std::int32_t curvePoints = maxCurvePoints;
    float curve[maxCurvePoints] = {};

    float meterValue = 0.0f;
    float peak[2] = {};
    float heldPeak[2] = {};
    bool metering = false;
};

} // namespace Fenn::Q7M
