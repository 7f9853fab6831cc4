#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsplib/core/kxParameterTypeCurves.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    A mono-fed, stereo-out multi-tap delay: the summed input enters one line with its own
    feedback loop (feedback time, low cut, high cut, and an optional modulated pre-delay
    for vibrato or pitch effects), and eight taps read that line at fractions of a master
    time, each with its own switch, level, polarity, pan and state-variable filter (off,
    low-pass, band-pass, high-pass) whose cutoffs follow a master offset and a common
    cutoff LFO.
*/
class FilterTapDelay : public DispatchedEffect
{
public:
    /** The master parameters, in the order hosts see them; eight tap blocks follow. */
    enum Parameter : std::int32_t
    {
        Sync = 0,      ///< times in note divisions of the host tempo
        MasterDelay,   ///< master time 0.05..4 s, or a note division
        Feedback,      ///< of the line's own loop
        FeedbackDelay, ///< the loop's time; "Linked" at the top follows the master time
        LowCut,        ///< 20..1000 Hz in the loop
        HighCut,       ///< 1..20 kHz in the loop; open at the top
        ModMode,       ///< pre-delay modulation: Off, Sine, Square, S&H, Saw or Pitch
        ModRate,       ///< 0..50 Hz
        ModDepth,      ///< up to a second of pre-delay either way; Pitch: -12..+12
        MasterCutoff,  ///< moves every tap's cutoff
        CutoffRate,    ///< cutoff LFO, 0.01..10 Hz
        CutoffDepth,   ///< cutoff LFO depth
        MasterReso,    ///< adds to or takes from every tap's resonance
        Mix,           ///< dry/wet
        NumMasterParameters
    };

    /** The parameters of one tap, from tapParameter(tap, field). */
    enum TapField : std::int32_t
    {
        TapOn = 0, ///< the tap sounds
        TapDelay,  ///< fraction of the master time
        TapLevel,  ///< 0 dB at the centre
        TapPhase,  ///< "+" or "-"
        TapPan,    ///< position in the stereo field
        TapFilter, ///< Off, Lowpass, Bandpass, Highpass
        TapCutoff, ///< 40 Hz..16 kHz
        TapReso,   ///< resonance
        NumTapFields
    };

    enum ModulationMode : std::int32_t
    {
        ModOff = 0,
        ModSine,
        ModSquare,
        ModSampleAndHold,
        ModSaw,
        ModPitch
    };

    static constexpr int numTaps = 8;
    static constexpr std::int32_t NumParameters = NumMasterParameters + numTaps * NumTapFields;

    static constexpr std::int32_t tapParameter(int tap, TapField field) noexcept
    {
        return NumMasterParameters + tap * NumTapFields + field;
    }

    /** The loop's time: an Exp 0.05..4 s whose top reads "Linked" (no unit). */
    class kxParameterTypeFbkDel : public kxParameterTypeExp
    {
    public:
        kxParameterTypeFbkDel();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    FilterTapDelay(kxDSP_Parent* parent, kxStreamInfo* info);
    ~FilterTapDelay() override;

    /** 'Q7zz': the feedback is lowered to 0.9 when above it; answers true. Other keys false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    /** With kxTempoChanged and Sync on: the master time (and what follows it) again. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    float masterTime() const noexcept { return master; }
    float feedbackTarget() const noexcept { return feedback.target; }
    std::int32_t feedbackDelayTarget() const noexcept { return loopDelayTarget; }
    /** A tap's damping q (0.05 is the strongest resonance, 1 none). */
    float tapDamping(int tap) const noexcept { return taps[static_cast<std::size_t>(tap)].damping; }
    std::int32_t tapDelayTarget(int tap) const noexcept { return taps[static_cast<std::size_t>(tap)].targetDelay; }
    float tapGainTarget(int tap) const noexcept { return taps[static_cast<std::size_t>(tap)].gain.target; }

private:
    void applyParameter(std::int64_t index, float value) override;
    /** A listener hears of a value once the delay has taken it up. */
    Announce announcement(std::int64_t, float) override { return Announce::AfterApplying; }

    struct Tap
    {
        std::int32_t targetType = 0;
        std::int32_t type = 0;
        std::int32_t targetDelay = 0;
        std::int32_t delay = 0;
        std::int32_t previousDelay = 0;
        float coefficient = 0.0f; ///< f of the filter, before the cutoff LFO
        float damping = 1.0f;     ///< q
        BlockSmoothedValue gain;  ///< signed
        BlockSmoothedValue pan;
        BlockSmoothedValue crossfade;
        float low = 0.0f;
        float band = 0.0f;
        float previousInput = 0.0f;
        bool idle = false;
    };

    void updateMasterTime() noexcept;
    void updateLoopDelay() noexcept;
    float syncedTime(double beats) const noexcept;
    void updateTapLevel(int tap) noexcept;
    void updateTapCutoff(int tap) noexcept;
    void updateTapReso(int tap) noexcept;
    void resetTap(Tap& tap) noexcept;
    float readModulation(float position) const noexcept;
    template <int Mode>
    void runLine(const float* inL, const float* inR, float* outL, float* outR, std::int64_t n) noexcept;
    void mixTap(Tap& tap, float* outL, float* outR, std::int64_t n, std::int32_t start) noexcept;

    std::unique_ptr<float[]> line;
    std::int32_t lineLength = 0;
    std::int32_t lineCapacity = 0;
    std::int32_t writeIndex = 0;
    std::int32_t loopDelayTarget = 0;
    std::int32_t loopDelay = 0;
    std::int32_t loopPreviousDelay = 0;
    BlockSmoothedValue loopCrossfade;
    BlockSmoothedValue feedback;
    BlockSmoothedValue startFade;
    BlockSmoothedValue dry;
    BlockSmoothedValue modDepth;
    float lowCutCoefficient = 0.0f;
    float highCutCoefficient = 1.0f;
    float highState = 0.0f;
    float lowState = 0.0f;

    std::unique_ptr<float[]> modBuffer;
    std::int32_t modLength = 0;
    std::int32_t modCapacity = 0;
    std::int32_t modIndex = 0;
    std::int32_t mode = ModOff;
    float lfoPhase = 0.0f;
    float lfoStep = 0.0f;
    float holdPrevious = 0.0f;
    float holdNext = 0.0f;
    float pitchAccumulator = 0.0f;
    std::int32_t halfWindow = 0;
    float pitchOffset = 0.0f; ///< c1
    float pitchSwing = 0.0f;  ///< c2

    float cutoffPhase = 0.0f;
    float cutoffStep = 0.0f;
    float cutoffDepth = 0.0f;
    float cutoffFactor = 1.0f;

    float master = 0.0f;
    bool sync = true;
    float wetLaw = 0.0f;
    float cutoffOffset = 0.0f;
    float resonanceFactor = 1.0f;

    std::array<Tap, numTaps> taps;
    SwitchedDescriptor masterInfo;
    SwitchedDescriptor loopInfo;
    SwitchedDescriptor depthInfo;
};

} // namespace Fenn::Q7M
