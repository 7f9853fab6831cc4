#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsplib/core/Q7Effect.h"
#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/effects/shared/MeterHolds.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

/**
    The library's stereo compressor: three detector characters ("Peak", "RMS", "Opto"),
    a family of curved knees, key filters that make the detector more or less sensitive
    to bass and treble, and a gain-reduction meter.

    Besides running as an effect it is the shared compressor part of other DSPs: they
    drive it through setParameter and call its per-sample operations (processStereo,
    processStereoKeyed, processSample) from their own sample loops. Everything costly is
    done in setParameter; a sample costs multiplies, a compare and a table read indexed
    by the exponent bits of the detector level.
*/
class Compressor : public Q7Effect
{
public:
    /** Parameters, in the order hosts see them; the last three are hidden. */
    enum Parameter : std::int32_t
    {
        Mode = 0,      ///< detector character: Peak, RMS or Opto (sets Punch and Adapt)
        Knee,          ///< -100 % softest knee, 0 % hard, +100 % overshooting knee
        Threshold,     ///< -40..0 dB
        Ratio,         ///< 1:1 .. 100:1
        Attack,        ///< 0.01 ms .. 100 ms
        Release,       ///< 10 ms .. 10 s
        LowSens,       ///< weight of the bass in the detector, -12..+12 dB
        HighSens,      ///< weight of the treble in the detector, -12..+12 dB
        Output,        ///< make-up gain, -20..+20 dB
        Punch,         ///< how fast the envelope falls back after a peak (hidden)
        Adapt,         ///< how far the release floor follows the detector (hidden)
        AdaptRate,     ///< how fast that floor moves (hidden)
        NumParameters
    };

    static constexpr std::int32_t numMainParameters = 9;
    static constexpr int kneePoints = 17;
    static constexpr int gainTableSize = 32;

    /** The ratio text: "1.0:1" at 0, "2.0:1" at 0.505, "100:1" at 1. */
    class kxParameterTypeCompressorRatio : public kxParameterTypeFloat
    {
    public:
        kxParameterTypeCompressorRatio();
        void valueToText(float value, char* text, std::size_t size) const override;
        float textToNormalised(const char* text, float current) const override;

    protected:
        /** The same ratio under another format, for the ratio types of other dynamics effects. */
        explicit kxParameterTypeCompressorRatio(const char* format);
    };

    Compressor(kxDSP_Parent* parent, kxStreamInfo* info);

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void setParameter(std::int64_t index, float value) override;

    /** 'KNEE' (or 13): the 17 knee-curve values, dB relative to the threshold for inputs
        -18..+30 dB. 'rmet': the gain reduction in dB / 100 (reading decays the meter). */
    void* getData(std::uint32_t key, std::size_t* size) override;

    /** One frame compressed in place; the detector hears the frame itself. */
    void processStereo(float& left, float& right) noexcept
    {
        const float g = computeGain(std::max(left * left, right * right)) * outputTarget;
        left *= g;
        right *= g;
    }

    /** One frame compressed in place by the level of a separate key frame (side chain). */
    void processStereoKeyed(float& left, float& right, float keyLeft, float keyRight) noexcept
    {
        const float g = computeGain(std::max(keyLeft * keyLeft, keyRight * keyRight)) * outputSmoothed;
        left *= g;
        right *= g;
    }

    /** One mono sample compressed by its own level. */
    float processSample(float x) noexcept { return x * computeGain(x * x) * outputTarget; }

    /** Fixes the output gain (linear) for an owner; the Output parameter no longer changes it. */
    void setOutputGain(float gain) noexcept
    {
        outputTarget = gain;
        outputGainFixed = true;
    }

    /** The knee curve, as getData('KNEE') hands it out. */
    const float* kneeCurve() const noexcept { return knee; }

    /** The gain applied to the last frame (1 = no reduction). */
    float currentGain() const noexcept { return gain; }

private:
    void rebuildCurve() noexcept;
    void updateThresholdScale() noexcept;
    void updateSensitivityFlag() noexcept;

    /** The detector's running state: copied into locals for a block, so that stores
        to the audio buffers never force it back through memory. */
    struct DetectorState
    {
        float detector = 0.0f;
        float adaptiveFloor = 0.0f;
        float envelope = 0.0f;
        float gain = 1.0f;
        float outputSmoothed = 1.0f;
        float meterHeld = 1.0f;
    };

    /** What the detector reads per sample, fixed for a block. */
    struct DetectorSettings
    {
        const float* gainTable;
        float detectorCoefficient;
        float adaptAmount;
        float adaptCoefficient;
        float punchCoefficient;
        float thresholdScale;
        float attackCoefficient;
        float releaseCoefficient;
        float outputTarget;
        float smoothingStep;
    };

    DetectorSettings settings() const noexcept
    {
        return {gainTable,         detectorCoefficient, adaptAmount,        adaptCoefficient, punchCoefficient,
                thresholdScale,    attackCoefficient,   releaseCoefficient, outputTarget,     smoothingStep};
    }

    /** Table gain for a detector level: 1 up to level 2, then per octave a quadratic
        blend of two neighbouring entries. Branch-free: both answers are formed and the
        level picks one, so a level near 2 costs no mispredicted branch. */
    static float tableGain(const float* table, float level) noexcept
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(level);
        const std::int32_t octave = static_cast<std::int32_t>((bits >> 23) & 0xffu) - 127;
        const float fraction = static_cast<float>(bits & 0x7fffffu) * (1.0f / 8388608.0f);
        const std::int32_t j = std::max(std::min(octave, gainTableSize - 1) - 1, 0);
        const float v = 1.0f - fraction;
        const float w = (v * v + v) * 0.5f;
        const float blended = table[j + 1] + (table[j] - table[j + 1]) * w;
        return level <= 2.0f ? 1.0f : blended;
    }

    /** The detector and envelope for one frame whose key power is p; returns the envelope. */
    static float detectStep(DetectorState& s, const DetectorSettings& c, float p) noexcept
    {
        // A non-finite key (NaN or infinity from a broken buffer) would leave the
        // detector stuck for good; it counts as silence instead.
        p = p < 1e30f ? p : 0.0f;
        s.detector += (p - s.detector) * c.detectorCoefficient;
        s.adaptiveFloor += (c.adaptAmount * s.detector + 1e-8f - s.adaptiveFloor) * c.adaptCoefficient;
        const float falling = s.envelope + (s.adaptiveFloor - s.envelope) * c.punchCoefficient;
        s.envelope = s.detector > s.envelope ? s.detector : falling;
        return s.envelope;
    }

    /** The gain the knee asks for at an envelope, seen through the threshold scale. */
    template <bool Opto>
    static float targetGain(const DetectorState& s, const DetectorSettings& c, float envelope) noexcept
    {
        // Opto: the detector sees the already compressed level.
        const float scale = Opto ? c.thresholdScale * s.gain : c.thresholdScale;
        return tableGain(c.gainTable, envelope * scale);
    }

    /** The gain moving towards its target, the output glide and the meter; returns the gain. */
    static float gainTowards(DetectorState& s, const DetectorSettings& c, float target) noexcept
    {
        const float k = s.gain > target ? c.attackCoefficient : c.releaseCoefficient;
        s.gain += (target - s.gain) * k;

        s.outputSmoothed += (c.outputTarget - s.outputSmoothed) * c.smoothingStep;
        // The gain-reduction meter keeps the gain furthest from 1.
        s.meterHeld = std::abs(1.0f - s.gain) > std::abs(1.0f - s.meterHeld) ? s.gain : s.meterHeld;
        return s.gain;
    }

    /** The gain for one frame's envelope, the output glide and the meter; returns the gain. */
    template <bool Opto>
    static float gainFromEnvelope(DetectorState& s, const DetectorSettings& c, float envelope) noexcept
    {
        return gainTowards(s, c, targetGain<Opto>(s, c, envelope));
    }

    /** Detector, envelope and gain for one frame whose key power is p; returns the gain. */
    template <bool Opto>
    static float gainStep(DetectorState& s, const DetectorSettings& c, float p) noexcept
    {
        return gainFromEnvelope<Opto>(s, c, detectStep(s, c, p));
    }

    /** One frame's gain for the owners' per-sample calls, on the stored state. */
    float computeGain(float p) noexcept
    {
        DetectorState s = loadState();
        const DetectorSettings c = settings();
        const float g = opto ? gainStep<true>(s, c, p) : gainStep<false>(s, c, p);
        storeState(s);
        return g;
    }

    DetectorState loadState() const noexcept
    {
        return {detector, adaptiveFloor, envelope, gain, outputSmoothed, meter.held};
    }
    void storeState(const DetectorState& s) noexcept
    {
        detector = s.detector;
        adaptiveFloor = s.adaptiveFloor;
        envelope = s.envelope;
        gain = s.gain;
        outputSmoothed = s.outputSmoothed;
        meter.held = s.meterHeld;
    }

    template <bool Keyed, bool Opto>
    void runBlock(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept;

    /** The detector's key for one channel: the input plus a weighted low band and a
        weighted high band, each from a one-pole filter with its own states. */
    float keyOf(float x, float& lowState, float& highState) const noexcept
    {
        const float x1 = x + 1e-8f;
        lowState += lowCoefficient * (x1 - lowState);
        highState += highCoefficient * (x1 - highState);
        return x1 + lowAmount * lowState + highAmount * (x1 - highState);
    }

    bool opto = false;
    bool sensitivityFilters = false;
    float gainTable[gainTableSize] = {};
    float knee[kneePoints] = {};
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
    float lowCoefficient = 0.0f;
    float lowAmount = 0.0f;
    float highLeft = 0.0f;
    float highRight = 0.0f;
    float highCoefficient = 0.0f;
    float highAmount = 0.0f;
    float thresholdScale = 0.0f;
    float detector = 0.0f;
    float detectorCoefficient = 1.0f;
    float envelope = 0.0f;
    float punchCoefficient = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float adaptAmount = 0.0f;
    float adaptCoefficient = 0.0f;
    float adaptiveFloor = 0.0f;
    float gain = 1.0f;
    float outputTarget = 1.0f;
    float outputSmoothed = 1.0f;
    bool outputGainFixed = false;
    GainHold meter;
    float meterValue = 0.0f;
};

} // namespace Fenn::Q7M
