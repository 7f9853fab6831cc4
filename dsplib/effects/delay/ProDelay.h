#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/delay/AllpassDiffuser6.h"
#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/core/kxParameterTypeCurves.h"
#include "dsplib/effects/delay/ClearRequest.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/modulation/DoubleVibrato.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dspblocks/filters/SmoothedOnePole.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    The library's full-featured stereo delay: one or two times (free or tempo-locked),
    three tap layouts (Single with a stereo offset, Dual, Cross as a ping-pong), a digital
    mode that changes time by crossfading and an analog mode that glides it (bending the
    repeats' pitch), and a feedback path with low and high cuts, a resonant peak swept by
    an LFO, saturation, a limiter, an automatic clear when a new phrase starts and a
    six-stage diffusion. The wet signal passes a peaking EQ, a tape-style pitch
    modulation (a DoubleVibrato part), balance, width and low and high cuts. An input
    envelope can modulate the time, the feedback and the mix. A MIDI all-sound-off on the
    first channel or data key 43 clears its memory; so does a change of Mode or TapMode.

    Created by the registry only.
*/
class ProDelay : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mode = 0,        ///< Digital (crossfaded time changes) or Analog (gliding, pitch-bending)
        TapMode,         ///< Single (with a stereo offset), Dual (two times) or Cross (ping-pong)
        Sync,            ///< times in note divisions of the host tempo
        Time,            ///< 1..4000 ms, or a division
        Time2,           ///< Single: stereo offset 0..50 ms; Dual: the right time; Cross: unused
        TapWidth,        ///< how far the taps keep to their sides
        Feedback,        ///< 0..150 %: saturation and limiter hold the top
        FdbkHP,          ///< 20..6000 Hz in the loop
        FdbkLP,          ///< 200 Hz..20 kHz in the loop
        FdbkFilterReso,  ///< resonant peak in the loop
        FdbkResoFreq,    ///< where the peak sits, 100 Hz..10 kHz (the LFO's centre)
        FdbkLFO,         ///< how far the LFO sweeps the peak
        FdbkLFORate,     ///< 10 mHz..5 Hz
        FdbkDist,        ///< saturation of the repeats
        FdbkComp,        ///< limiting of the repeats
        FdbkResetOn,     ///< clear old echoes when a new phrase starts
        FdbkResetThresh, ///< how big a new transient must be
        DiffOn,          ///< diffusion of the repeats
        DiffSize,        ///< 0..100 ms
        DiffDepth,       ///< how much of the loop passes the diffuser
        DiffStereo,      ///< different stage times on the right
        VibratoOn,       ///< tape-style pitch modulation of the wet signal
        VibratoMode,     ///< Wobble, Chorus or Stereo
        VibratoDepth,
        VibratoBalance, ///< fast or slow modulation
        EnvRel,         ///< release of the input envelope, 0.1..20 s
        EnvMax,         ///< ceiling of the envelope
        EnvTimeOn,
        EnvTime, ///< envelope to the time
        EnvFdbkOn,
        EnvFdbk, ///< envelope to the feedback
        EnvMixOn,
        EnvMix, ///< envelope to the mix
        EQOn,
        EQFreq,  ///< 100 Hz..10 kHz
        EQQ,     ///< 0.3..10
        EQGain,  ///< -12..+12 dB
        HP,      ///< low cut of the wet signal
        LP,      ///< high cut of the wet signal
        Balance, ///< of the wet signal
        Width,   ///< of the wet signal
        Mix,     ///< dry and wet both full at the centre
        NumParameters
    };

    enum TapLayout : std::int32_t
    {
        Single = 0,
        Dual = 1,
        Cross = 2
    };

    static constexpr float maxDelaySeconds = 4.0f;

    using ParameterInfo_PD_DelayTime = Delay::kxParameterTypeDelayTime;

    /** The LFO rate 10..5000 mHz, shown in "mHz" below 1 Hz and in "Hz" from there. */
    class kxParameterTypeLFORate : public kxParameterTypeExp
    {
    public:
        kxParameterTypeLFORate();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    ProDelay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~ProDelay() override;

    /** Key 43: clears the memory at the next block, true; other keys false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** 'envF' the envelope, 'omtl'/'omtr' the output meters (each read halves the held
        peak), 'trig' 1 for five reads after an automatic clear: one float each. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Controller 120 on the first channel clears the memory at the next block; every message is taken. */
    bool midiEvent(const void* event) override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** Tap gains being glided to: left line at the left tap, left line at the right tap,
        right line at the left tap, right line at the right tap. */
    float tapGainTarget(int which) const noexcept { return tapGains[which].target; }
    /** Read points being moved to (samples): centre, left tap, right tap; and the diffusion
        compensation. */
    std::int32_t readTarget(int which) const noexcept { return reads[which].target; }
    std::int32_t compensationTarget() const noexcept { return compensation.target; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** One read position: a whole-sample target, digital crossfade ends and an analog glide. */
    struct ReadPoint
    {
        std::int32_t target = 0;
        std::int32_t current = 0;
        std::int32_t previous = 0;
        double glide = 0.0;
        void jump() noexcept
        {
            current = previous = target;
            glide = static_cast<double>(target);
        }
    };

    static constexpr int centreRead = 0;
    static constexpr int leftRead = 1;
    static constexpr int rightRead = 2;

    std::int32_t delaySamples(float normalised) const noexcept;
    void updateModulatedTimes() noexcept;
    void updateTimes() noexcept;
    void designResonance(bool reset) noexcept;
    void designEQ(bool reset) noexcept;
    float readLine(const float* line, std::int32_t length, std::int32_t index, const ReadPoint& point) const noexcept;
    void clearMemory() noexcept;
    void clearState() noexcept;

    // The steps of one frame of process, in the order it takes them.
    [[gnu::always_inline]] inline void advanceGlides(float startFadeStep) noexcept;
    [[gnu::always_inline]] inline void advanceDiffusionFade() noexcept;
    [[gnu::always_inline]] inline void advanceResonanceSweep() noexcept;
    [[gnu::always_inline]] inline void advanceReadPoints() noexcept;
    [[gnu::always_inline]] inline void readTaps(float& centreL, float& centreR, float& wetL, float& wetR) noexcept;
    [[gnu::always_inline]] inline void followEnvelope(float a, float b) noexcept;
    [[gnu::always_inline]] inline void watchForNewPhrase(float a, float b) noexcept;
    [[gnu::always_inline]] inline void advanceClearGates() noexcept;
    [[gnu::always_inline]] inline void feedLoop(float centreL, float centreR, float a, float b, float& xL,
                                                float& xR) const noexcept;
    [[gnu::always_inline]] inline void shapeLoop(float& yL, float& yR) noexcept;
    [[gnu::always_inline]] inline void writeLines(float yL, float yR) noexcept;
    [[gnu::always_inline]] inline void filterWet(float wetL, float wetR) noexcept;
    [[gnu::always_inline]] inline void mixIntoOutputs(float dryL, float dryR, float& outLeft, float& outRight) noexcept;

    // Lines.
    std::unique_ptr<float[]> lineLeft;
    std::unique_ptr<float[]> lineRight;
    std::unique_ptr<float[]> loopLeft;
    std::unique_ptr<float[]> loopRight;
    std::int32_t lineLength = 0;
    std::int32_t loopLength = 0;
    std::int32_t writeIndex = 0;
    std::int32_t loopIndex = 0;
    ReadPoint reads[3];
    ReadPoint compensation;
    float digitalPhase = 0.0f;
    float digitalStep = 0.0f;
    double analogGlide = 0.0;

    // Ramps.
    BlockGlide tapGains[4];
    BlockGlide feedback;
    BlockGlide mix;
    BlockGlide width;
    BlockGlide balanceLeft;
    BlockGlide balanceRight;
    float startFade = 0.0f;

    // Feedback path.
    float loopLowCoefficient = 1.0f;
    float loopLowBlend = 0.0f;
    float loopLowLeft = 0.0f;
    float loopLowRight = 0.0f;
    SmoothedBiquad resonance;
    float resonanceAmount = 1.0f; ///< r = 1 + 3 v²
    double lfoPhase = 0.0;
    double lfoStep = 0.0;
    double lfoDirection = 1.0;
    std::int32_t lfoInterval = 1;
    std::int32_t lfoCountdown = 0;
    float lfoDepth = 0.0f;
    float lastResonanceHz = -1.0f;
    float lastResonanceAmount = -1.0f;
    SmoothedOnePole loopHighpass;
    float drive = 4.0f;
    float limiterScale = 4.0f;
    Compressor limiterLeft;
    Compressor limiterRight;
    AllpassDiffuser6 diffuserLeft;
    AllpassDiffuser6 diffuserRight;
    float diffusionSize = 0.0f; ///< applied, samples
    float diffusionSizeTarget = 0.0f;
    bool diffusionStereo = true;
    bool diffusionStereoTarget = true;
    float diffusionFade = 1.0f;
    float diffusionFadeStep = 0.0f; ///< signed per-sample move while changing
    float diffusionDepth = 0.0f;
    float diffusionOn = 1.0f;

    // Automatic clear.
    SmoothedOnePole detector;
    float detectorPeak = 1.0f;
    float detectorRelease = 0.0f;
    float fastFollower = 0.0f;
    float slowFollower = 0.0f;
    float fastCoefficient = 0.0f;
    float slowCoefficient = 0.0f;
    float thresholdRatio = 3.0f;
    bool autoClear = false;
    std::int64_t feedbackCountdown = 0;
    std::int64_t outputCountdown = 0;
    float feedbackGateTarget = 1.0f;
    float feedbackGate = 1.0f;
    float outputGateTarget = 1.0f;
    float outputGate = 1.0f;
    float feedbackGateCoefficient = 0.0f;
    float outputGateCoefficient = 0.0f;
    float trigger = 0.0f;
    std::int32_t triggerReads = 0;

    // Output.
    SmoothedBiquad equaliser;
    bool equaliserDirty = true;
    float equaliserOn = 1.0f;
    float equaliserA = 1.0f;
    DoubleVibrato vibrato;
    float vibratoOn = 1.0f;
    float dryIntoLeft = 0.0f;
    float dryIntoRight = 0.0f;
    float vibratoIntoRight = 1.0f;
    float outputLowCoefficient = 0.0f;  ///< the HP's one-pole
    float outputHighCoefficient = 1.0f; ///< the LP's one-pole
    float outputLowLeft = 0.0f;
    float outputLowRight = 0.0f;
    float outputHighLeft = 0.0f;
    float outputHighRight = 0.0f;
    float meterLeft = 0.0f;
    float meterRight = 0.0f;
    float dataValue = 0.0f; ///< what getData points at

    // Input envelope.
    float envelopePeak = 0.0f;
    float envelopeSmoothed = 0.0f;
    float envelope = 0.0f;
    float envelopeCeiling = 1.0f;
    float envelopeAttack = 0.0f;
    float envelopeRelease = 0.0f;
    float timeAmount = 0.0f;
    float feedbackAmount = 0.0f;
    float mixAmount = 0.0f;
    float modulatedTime = 0.0f;
    float modulatedTime2 = 0.0f;

    bool analog = true;
    bool sync = false;
    std::int32_t tapMode = Single;
    bool timesDirty = true;
    std::int32_t singleT1 = 0; ///< T1 of the last times update (the auto clear's hold)
    ClearRequest clearRequest;
    float samplesPerBeat = 0.0f;

    SwitchedDescriptor timeInfo;
    kxParameterInfo time2Info;
};

} // namespace Fenn::Q7M
