#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsplib/core/kxParameterTypeFloat.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/MeterHolds.h"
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
class Compressor : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; the last three are hidden. */
    enum Parameter : std::int32_t
    {
        Mode = 0,  ///< detector character: Peak, RMS or Opto (sets Punch and Adapt)
        Knee,      ///< -100 % softest knee, 0 % hard, +100 % overshooting knee
        Threshold, ///< -40..0 dB
        Ratio,     ///< 1:1 .. 100:1
        Attack,    ///< 0.01 ms .. 100 ms
        Release,   ///< 10 ms .. 10 s
        LowSens,   ///< weight of the bass in the detector, -12..+12 dB
        HighSens,  ///< weight of the treble in the detector, -12..+12 dB
        Output,    ///< make-up gain, -20..+20 dB
        Punch,     ///< how fast the envelope falls back after a peak (hidden)
        Adapt,     ///< how far the release floor follows the detector (hidden)
        AdaptRate, ///< how fast that floor moves (hidden)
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

    /** processStereo on each of n frames in place, bit for bit, with the detector's
        state held in registers for the stretch instead of in the object. */
    void processStereoFrames(float* left, float* right, std::int64_t n) noexcept
    {
        DetectorState s = loadState();
        const DetectorSettings c = settings();
        const float target = outputTarget;
        const float step = smoothingStep;
        float smoothed = outputSmoothed;
        GainHold hold = meter;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const Lane envelope = detectStep(s, c, heard(Lane(std::max(left[i] * left[i], right[i] * right[i]))));
            const float g = (opto ? optoGainStep(s, c, envelope * c.thresholdScale)
                                  : gainTowards(s, c, targetGain(c, envelope)))[0];
            smoothed += (target - smoothed) * step;
            hold.hearFurthest(g);
            const float applied = g * target;
            left[i] *= applied;
            right[i] *= applied;
        }
        storeState(s);
        outputSmoothed = smoothed;
        meter = hold;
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
    void applyParameter(std::int64_t index, float value) override;

    void rebuildCurve() noexcept;
    void updateThresholdScale() noexcept;
    void updateSensitivityFlag() noexcept;

    /** One float in a vector register: the detector's choices are masks, not branches
        that noise at the input would mispredict. */
    using Lane = VSimd<float, 1>;

    /** The detector's running state: copied into registers for a block, so that stores
        to the audio buffers never force it back through memory. */
    struct DetectorState
    {
        Lane detector;
        Lane adaptiveFloor;
        Lane envelope;
        Lane gain;
    };

    /** What the detector reads per sample, fixed for a block. */
    struct DetectorSettings
    {
        const float* gainAtExponent;
        const float* stepAtExponent;
        const float* optoAtExponent; ///< per exponent: the blend as c0 + c1 m + c2 m², then 0
        Lane detectorCoefficient;
        Lane adaptAmount;
        Lane adaptCoefficient;
        Lane punchCoefficient;
        Lane thresholdScale;
        Lane attackCoefficient;
        Lane releaseCoefficient;
    };

    DetectorSettings settings() const noexcept
    {
        return {gainAtExponent,
                stepAtExponent,
                optoAtExponent[0],
                Lane::load(&detectorCoefficient),
                Lane::load(&adaptAmount),
                Lane::load(&adaptCoefficient),
                Lane::load(&punchCoefficient),
                Lane::load(&thresholdScale),
                Lane::load(&attackCoefficient),
                Lane::load(&releaseCoefficient)};
    }

    /** The quadratic blend of a level's octave: v = 1 - the mantissa's fraction and
        w = (v² + v) / 2, where v and v / 2 come straight from the mantissa bits, exactly,
        and w = v (v / 2) + v / 2 rounds as (v² + v) / 2 does. */
    static Lane blendWeight(Lane level) noexcept
    {
        const Lane mantissa = level & Lane(std::bit_cast<float>(0x007fffffu));
        const Lane v = Lane(2.0f) - (mantissa | Lane(1.0f));
        const Lane halfV = Lane(1.0f) - (mantissa | Lane(0.5f));
        return v * halfV + halfV;
    }

    /** The tables' index for a level: its exponent. */
    static std::uint32_t exponentOf(Lane level) noexcept { return (bitsOf(level) >> 23) & 0xffu; }

    /** Table gain for a detector level: 1 up to level 2 (the entries below it are 1 and
        a step of 0, and at 2 itself the blend lands on the first entry, 1), then per
        octave a quadratic blend of two neighbouring entries. */
    static Lane tableGain(const DetectorSettings& c, Lane level) noexcept
    {
        const std::uint32_t exponent = exponentOf(level);
        return Lane::load(c.gainAtExponent + exponent) + Lane::load(c.stepAtExponent + exponent) * blendWeight(level);
    }

    /** A key power as the detector takes it: a non-finite key (NaN or infinity from a
        broken buffer) would leave the detector stuck for good, so it counts as silence. */
    template <class V>
    static V heard(V p) noexcept
    {
        return onlyWhere(lessThan(p, V(1e30f)), p);
    }

    /** The detector and envelope for one frame whose key power, as heard, is p; returns the envelope. */
    static Lane detectStep(DetectorState& s, const DetectorSettings& c, Lane p) noexcept
    {
        s.detector += (p - s.detector) * c.detectorCoefficient;
        s.adaptiveFloor += (c.adaptAmount * s.detector + Lane(1e-8f) - s.adaptiveFloor) * c.adaptCoefficient;
        const Lane falling = s.envelope + (s.adaptiveFloor - s.envelope) * c.punchCoefficient;
        // One blend, not the three operations of a masked select: the envelope's loop is short.
        s.envelope = selectBySign(greaterThan(s.detector, s.envelope), s.detector, falling);
        return s.envelope;
    }

    /** The gain the knee asks for at an envelope, seen through the threshold scale. */
    static Lane targetGain(const DetectorSettings& c, Lane envelope) noexcept
    {
        return tableGain(c, envelope * c.thresholdScale);
    }

    /** The gain moving towards its target at the attack or release rate; returns the gain.
        Both rates multiply the distance and its sign picks one (a gain above its target
        attacks), so the choice waits for no compare. Where the distance is a zero of
        either sign both products are that zero, so the sign of a zero picks nothing. */
    static Lane gainTowards(DetectorState& s, const DetectorSettings& c, Lane target) noexcept
    {
        const Lane towards = target - s.gain;
        const Lane attack = towards * c.attackCoefficient;
        const Lane release = towards * c.releaseCoefficient;
        s.gain += selectBySign(towards, attack, release);
        return s.gain;
    }

    /**
        Opto: the knee hears the level already compressed, the scaled envelope times the
        gain, so the table read and the blend sit in the gain's own recursion. The step
        is written to keep that loop short: the distance to the target is the entry
        minus the gain plus the blended step, so the gain is taken away while the level
        is still being read; both rates multiply it, and its sign picks one (a falling
        gain attacks).
    */
    static Lane optoGainStep(DetectorState& s, const DetectorSettings& c, Lane scaledEnvelope) noexcept
    {
        const Lane level = scaledEnvelope * s.gain;
        return optoStepAt(s, c, level, exponentOf(level));
    }

    /** The Opto step with the table entries of the given exponent. The octave's blend is
        read as a quadratic in the mantissa m (1 <= m < 2), so that m and m² go straight
        into the sum with no step between the bits and the table. */
    static Lane optoStepAt(DetectorState& s, const DetectorSettings& c, Lane level, std::uint32_t exponent) noexcept
    {
        const float* entry = c.optoAtExponent + 4 * exponent;
        const Lane m = (level & Lane(std::bit_cast<float>(0x007fffffu))) | Lane(1.0f);
        const Lane towards =
            ((Lane::load(entry) - s.gain) + Lane::load(entry + 1) * m) + Lane::load(entry + 2) * (m * m);
        const Lane attack = towards * c.attackCoefficient;
        const Lane release = towards * c.releaseCoefficient;
        s.gain += selectBySign(towards, attack, release);
        return s.gain;
    }

    /**
        optoGainStep, bit for bit, with the table read taken out of the recursion: the
        octave is guessed from the gain of the frame before last, which moves little in a
        frame, and the entries of that guess are read while the level is still being
        made. A wrong guess (the level crossed an octave) is redone with the right
        entries, so the answer never depends on the guess.
    */
    static Lane optoGainStepGuessed(DetectorState& s, const DetectorSettings& c, Lane scaledEnvelope,
                                    Lane earlierGain) noexcept
    {
        const std::uint32_t guess = exponentOf(scaledEnvelope * earlierGain);
        const Lane level = scaledEnvelope * s.gain;
        DetectorState guessed = s;
        const Lane g = optoStepAt(guessed, c, level, guess);
        if (__builtin_expect(exponentOf(level) != guess, 0)) [[unlikely]]
            return optoStepAt(s, c, level, exponentOf(level));
        s.gain = g;
        return g;
    }

    /** One frame's gain for the owners' per-sample calls, on the stored state: detector,
        knee, gain, the output glide and the meter. */
    float computeGain(float p) noexcept
    {
        DetectorState s = loadState();
        const DetectorSettings c = settings();
        const Lane envelope = detectStep(s, c, heard(Lane(p)));
        const float g =
            (opto ? optoGainStep(s, c, envelope * c.thresholdScale) : gainTowards(s, c, targetGain(c, envelope)))[0];
        storeState(s);
        outputSmoothed += (outputTarget - outputSmoothed) * smoothingStep;
        meter.hearFurthest(g);
        return g;
    }

    DetectorState loadState() const noexcept
    {
        return {Lane::load(&detector), Lane::load(&adaptiveFloor), Lane::load(&envelope), Lane::load(&gain)};
    }
    void storeState(const DetectorState& s) noexcept
    {
        s.detector.store(&detector);
        s.adaptiveFloor.store(&adaptiveFloor);
        s.envelope.store(&envelope);
        s.gain.store(&gain);
    }

    /** The meter after a stretch of gains, as if it had heard them one by one. */
    void hearGains(const float* gains, std::int64_t count) noexcept;

    /** The outputs of a stretch: the inputs times the gains and the output glide. */
    void applyGains(const float* gains, const float* inL, const float* inR, float* outL, float* outR,
                    std::int64_t count) noexcept;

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
    // The knee's gain table read by the level's exponent: the entry above the level's
    // octave and the step down to the entry below it (1 and no step below level 2).
    float gainAtExponent[256] = {};
    float stepAtExponent[256] = {};
    // Opto's form of the same blend, four floats an exponent.
    alignas(16) float optoAtExponent[256][4] = {};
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
