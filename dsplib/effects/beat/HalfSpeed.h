#pragma once

#include <cstdint>
#include <memory>

#include "dspblocks/filters/EQBand.h"
#include "dsplib/core/kxParameterTypeCurves.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    A half-time feel locked to the song: at every loop boundary (a note length of the
    song position) playback restarts from the live input, slowed to 3/4, 1/2 or 1/4
    speed, so each loop period plays the first part of its own input stretched over the
    whole period; a crossfade joins the old and the new playback. A band between a
    high-pass and a low-pass frequency can be slowed while the rest stays live, and the
    effect fades in and out when switched.

    Tempos below 50 BPM are doubled (with the song position) until they reach it, so a
    loop never outlasts the memory. The memory is taken in setStreamInfo; a process call
    longer than the 4096-frame block buffers runs in pieces.
*/
class HalfSpeed : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        On = 0,     ///< fades the effect in or out over the fade times
        LoopLength, ///< "1/16" .. "4 Bars": how often playback restarts from the live input
        Mode,       ///< "*1.5", "*2", "*4": playback at 3/4, 1/2 or 1/4 speed
        FadeInTime, ///< "Hard" 5 ms, "Soft" 20 ms, or a note length
        FadeOutTime,
        Smooth, ///< crossfade at a restart, 1..200 ms
        HPF,    ///< the slowed band's low edge ("Off" at 0)
        LPF,    ///< the slowed band's high edge ("Off" at 1)
        Band,   ///< on: the spectrum outside the band is dropped instead of kept live
        Mix,
        NumParameters
    };

    /** HPF's type: exponential 20 Hz..20 kHz that reads "Off" at 0. */
    class kxParameterTypeFilterHP_withOff : public kxParameterTypeExp
    {
    public:
        kxParameterTypeFilterHP_withOff();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    /** LPF's type: exponential 20 Hz..20 kHz that reads "Off" at 1. */
    class kxParameterTypeFilterLP_withOff : public kxParameterTypeExp
    {
    public:
        kxParameterTypeFilterLP_withOff();
        void valueToText(float value, char* text, std::size_t size) const override;
        void getUnitText(float value, char* text, std::size_t size) const override;
    };

    /** Frames of the block buffers: longer calls are processed in pieces. */
    static constexpr std::int32_t bufferFrames = 4096;
    /** Below this tempo the tempo is doubled until it is reached. */
    static constexpr double minimumTempo = 50.0;

    HalfSpeed(kxDSP_Parent* parent, kxStreamInfo* info);
    ~HalfSpeed() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    /** Doubles tempos below 50 BPM; 0x4 and 0x8 (a transport start) restart at the next block. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** Samples per beat of the effective (doubled) tempo. */
    double effectiveSamplesPerBeat() const noexcept { return samplesPerBeat; }
    /** The tempo after doubling, and how often it was doubled (as a factor). */
    double effectiveTempo() const noexcept { return tempo; }
    double tempoMultiplier() const noexcept { return multiplier; }
    /** Samples behind the live input that the new playback reads. */
    float newReadOffset() const noexcept { return newOffset; }
    /** Samples until the next restart. */
    std::int32_t samplesToBoundary() const noexcept { return countdown; }
    /** Memory samples per channel (the ring uses one more). */
    std::int32_t memoryLength() const noexcept { return length; }

private:
    void applyParameter(std::int64_t index, float value) override;

    std::int32_t timeToBoundary(std::int32_t sampleInBlock) noexcept;
    double songBeats(std::int32_t sampleInBlock) const noexcept;
    float fadeSamples(float normalised) const noexcept;
    void updateBandGains() noexcept;
    void processPiece(const float* inL, const float* inR, float* outL, float* outR, std::int32_t n,
                      std::int32_t firstSample) noexcept;

    std::unique_ptr<float[]> ring[2]; ///< len + 1 slots and two guard slots
    std::int32_t length = 0;          ///< len
    std::int32_t writeIndex = 0;
    std::unique_ptr<float[]> buffers; ///< loop L/R, above-LPF L/R, below-HPF L/R
    float* loopOut[2] = {};
    float* inputAbove[2] = {};
    float* inputBelow[2] = {};

    bool on = false;
    float fadeLevel = 1.0f;
    float fadeRate = 0.0f;
    float fadeInRate = 0.0f;
    float fadeOutRate = 0.0f;
    double samplesPerBeat = 0.0;
    double loopBeats = 4.0;
    float readStep = 0.5f; ///< E
    float newOffset = 0.0f;
    float oldOffset = 0.0f;
    float crossfade = 1.0f;
    float crossfadeRate = 0.0f;
    float loopFadeRate = 0.0f;
    float halfLoopRate = 0.0f;
    std::int32_t countdown = 0;
    bool skip = false;
    bool stopped = false;
    bool transportRestart = false;
    double tempo = 120.0;
    double multiplier = 1.0;
    BlockGlide wet;
    BlockGlide dry;
    BlockGlide lowBand;
    BlockGlide highBand;
    float hpf = 0.0f; ///< the stored normalised values the band gains follow
    float lpf = 1.0f;
    bool bandOnly = false;

    EQBand loopHighPass;
    EQBand loopLowPass;
    EQBand inputHighPass;
    EQBand inputLowPass;
};

} // namespace Fenn::Q7M
