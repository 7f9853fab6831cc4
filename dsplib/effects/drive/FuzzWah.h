#pragma once

#include <cstdint>

#include "dspblocks/shaping/AntialiasedClipper.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    A mono fuzz (emphasis, level-tracked drive, antialiased clipper, tone filter, cubic
    soft clip) and a stereo wah (a low-pass, band-pass or high-pass state-variable
    filter swept by a pedal, a tempo-synced LFO or the input's envelope), in either
    order, with a final dry/wet mix. Switching either half off fades it out before its
    states are cleared. In LFO mode the sweep follows the song position, so the same
    bar gives the same filter position.

    Threads: as every library effect.
*/
class FuzzWah : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mix = 0,
        Order, ///< Fuzz>Wah or Wah>Fuzz
        Fuzz,  ///< on/off (fades)
        FuzzMix,
        Drive,  ///< 0..40 dB
        Tone,   ///< 1..10 kHz
        Output, ///< the fuzz's level, -100..0 dB
        Wah,    ///< on/off (fades)
        WahMix,
        Pedal,   ///< the sweep's rest position
        MinFreq, ///< 50..4000 Hz: the sweep's bottom
        MaxFreq, ///< 50..4000 Hz: the sweep's top
        MinReso,
        MaxReso,
        FilterMode, ///< Lowpass, Bandpass or Highpass
        ModMode,    ///< LFO or Env
        ModRate,    ///< a tempo division in LFO mode, the envelope's speed in Env mode
        ModDepth,   ///< -100..+100 %: up to 1.5 times the LFO or envelope, either way
        NumParameters
    };

    /** Items of the FilterMode menu. */
    enum FilterItem : std::int32_t
    {
        Lowpass = 0,
        Bandpass,
        Highpass
    };

    FuzzWah(kxDSP_Parent* parent, kxStreamInfo* info);

    /** Re-applies the parameters, settles every glide, clears the filters and puts the
        wah at the pedal position. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** The LFO's speed follows the tempo. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** 'PTCC' switches the sweep to the envelope. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** ModRate's type follows ModMode. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The wah's frequency coefficient now (about 2 pi f / rate). */
    float wahFrequency() const noexcept { return wah.frequency; }
    bool envelopeSweep() const noexcept { return envelopeMode; }

private:
    void applyParameter(std::int64_t index, float value) override;

    /** The sweep's control, updated every 32 samples. */
    struct WahControl
    {
        float damping = 0.0f;
        float frequency1 = 0.0f; // first smoothing stage of the frequency
        float frequency = 0.0f;
        float compensation = 0.0f; // the band-pass's level compensation, smoothed per sample
        float compensationStep = 0.0f;
        float bandGain = 0.0f;
    };

    /** One channel's state-variable filter. */
    struct WahFilter
    {
        float a = 0.0f, b = 0.0f, previous = 0.0f, smoothed = 0.0f;
    };

    void applyRate() noexcept;
    void applyWahFrequencies() noexcept;
    void setWahAtPedal() noexcept;
    void clearEnvelopeAndLfo() noexcept;
    void clearFuzz() noexcept;
    void settleGlides() noexcept;
    float sweepPosition() noexcept;
    void updateWahControl() noexcept;
    float compensationAt(float position) const noexcept;
    void fuzz(float& left, float& right) noexcept;
    float wahSample(WahFilter& filter, float x) const noexcept;

    SwitchedDescriptor rateInfo;

    BlockSmoothedValue mix, emphasis, bias, tone, fuzzMix, output, wahMix;
    bool fuzzOn = false, fuzzRunning = false, fuzzFirst = true;
    bool wahOn = true, wahRunning = true;
    bool envelopeMode = false;
    std::int32_t filterMode = Bandpass;

    // The fuzz.
    AntialiasedClipper clipper;
    float emphasisLow = 0.0f;
    float level = 0.0f;
    float tone1 = 0.0f, tone2 = 0.0f;
    float dc = 0.0f;
    float emphasisCoefficient = 0.0f;
    float levelCoefficient = 0.0f;

    // The wah and its sweep.
    float minimumFrequency = 0.0f;
    float frequencyLogRatio = 0.0f;
    float minimumDamping = 0.0f, maximumDamping = 0.0f;
    float outputSmoothing = 0.0f;
    float bandLevel = 0.0f;
    float controlBase = 0.0f;
    float controlSmoothing = 0.0f;
    float envelopeDecay = 0.0f;
    float releaseShare = 0.0f;
    double lfoCycles = 1.0;    // per beat
    float lfoIncrement = 0.0f; // per control tick
    float depth = 0.0f;
    float pedal = 0.5f;
    int controlCountdown = 1;
    float detector1 = 0.0f, detector2 = 0.0f, peak = 0.0f;
    float detectorCoefficient = 0.0f;
    float envelope = 0.0f, follower = 0.0f;
    float lfoPhase = 0.0f;
    WahControl wah;
    WahFilter filters[2];
};

} // namespace Fenn::Q7M
