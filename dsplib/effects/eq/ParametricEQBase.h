#pragma once

#include <cstddef>
#include <cstdint>

#include "dspblocks/filters/EQBand.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/EQGain.h"

namespace Fenn::Q7M {

/**
    What the stereo and the five-channel parametric equalisers share: the 25 parameters
    and their mapping onto an output gain and eight sections (a low cut in two stages, a
    low shelf or bell, two bells, a high shelf or bell, a high cut in two stages), the
    stream set-up that applies every design at once, the response curve for a display
    (keys 26 and 27), and the gain and Q descriptors whose ranges follow the band type.
    Each equaliser adds its own processing and keys.
*/
class ParametricEQBase : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        LowCutFreq = 0,
        LowCutType, ///< slope: 6, 12, 18 or 24 dB per octave
        LowCutIn,
        LowFreq,
        LowGain, ///< +-12 dB as a shelf, +-18 dB as a bell
        LowQ,    ///< 0.4..2 as a shelf, 0.4..10 as a bell
        LowType, ///< Shelf or Bell
        LowIn,
        LowMidFreq, ///< 40..8000 Hz (40..16000 Hz in the stereo one's three-band mode)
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
        Gain, ///< output gain, +-20 dB
        NumParameters
    };

    /** Keyed data: 26 reads or sets the curve's point count; 27 computes the response
        curve in dB. */
    static constexpr std::uint32_t curvePointsKey = 26;
    static constexpr std::uint32_t responseCurveKey = 27;
    static constexpr std::int32_t maxCurvePoints = 512;

    ~ParametricEQBase() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** A section has a design waiting or a glide running. */
    bool isChanging() const noexcept;

    /** Whether a parameter is one of the six section switches. */
    static bool isSwitch(std::int64_t index) noexcept;

    /** The NumParameters descriptors with "Off|On" switches; another equaliser copies
        them and swaps the switch type. */
    static const kxParameterInfo* offOnDescriptors() noexcept;

protected:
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

    /**
        table holds the NumParameters descriptors; announceTypeChanges: after a Shelf/Bell
        change the gain and Q of that band are announced again, so that a listener
        re-reads their texts.
    */
    ParametricEQBase(kxDSP_Parent* parent, kxStreamInfo* info, const kxParameterInfo* table, bool announceTypeChanges);

    /** Gives LowMidFreq another range and maps its stored value through it at once. */
    void setLowMidFrequencyType(const kxParameterType* type);

    /**
        The silence tail at the start of process. Answers true when the input is flagged
        silent and the tail is spent: kxProcessOutputSilent is then set, and the block
        need only be processed while a section is changing. Otherwise the tail restarts
        (input not silent) or shrinks by numSamples.
    */
    bool tailHasEnded(std::uint64_t& flags, std::int64_t numSamples) noexcept;

    EQGain outputGain;
    EQBand bands[NumSections];

private:
    void applyParameter(std::int64_t index, float value) override;
    /** A listener hears of a value once its section is designed. */
    Announce announcement(std::int64_t, float) override { return Announce::AfterApplying; }

    void designCut(bool high) noexcept;
    void designShelfOrBell(bool high) noexcept;
    void designBell(Section section, std::int32_t first) noexcept;
    float normalisedFrequency(float hz) const noexcept { return 2.0f * hz / sampleRate; }

    // The last value a section's frequency or Q took through its curve: a gain that
    // moves every block leaves them where they were, and their curves cost an exp.
    struct MappedValue
    {
        std::uint32_t normalisedBits = 0xffffffffu; // a NaN no setting stores
        const kxParameterType* type = nullptr;
        float value = 0.0f;
    };
    static float mapped(MappedValue& memo, const kxParameterType& type, float normalised) noexcept;
    void computeResponse(std::int32_t points) noexcept;

    // Copies of the descriptors whose type follows the band type (or a mode).
    kxParameterInfo lowGainInfo;
    kxParameterInfo lowQInfo;
    kxParameterInfo lowMidFreqInfo;
    kxParameterInfo highGainInfo;
    kxParameterInfo highQInfo;
    bool announceTypeChanges;

    MappedValue frequencies[NumSections];
    MappedValue qualities[NumSections];

    std::int32_t curvePoints = maxCurvePoints;
    float curve[maxCurvePoints] = {};
};

} // namespace Fenn::Q7M
