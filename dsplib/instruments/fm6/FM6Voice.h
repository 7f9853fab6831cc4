#pragma once

#include <cstdint>

#include "dsplib/patch/samples/SamplePlayer.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/instruments/fm6/FM6Lfo.h"
#include "dsplib/instruments/fm6/FM6Matrix.h"
#include "dsplib/instruments/fm6/FM6Ramp.h"
#include "dsplib/instruments/fm6/FM6VoiceContext.h"
#include "dspblocks/envelopes/SegmentEnvelope.h"

namespace Fenn::Q7M::FM6 {

/**
    One FM6 voice: four sine-like operators as four float lanes with a full 4 x 4 FM
    matrix over the previous sample's outputs, six segment envelopes, two ladder filters
    on buses 1 and 2, and per-bus stereo gains. Control values are computed at note start
    and every 64 samples of the voice's time; everything smoothed glides with a 1 ms step.

    A record of the patch's voice pool, used on the instrument's audio thread only.
*/
class FM6Voice : public Q7Voice
{
public:
    static constexpr std::int32_t Stopped = 0, Released = 1, Sustained = 2, Sounding = 4;

    /** A current and a target vector of four lanes and whether they differ. */
    struct Smoothed4
    {
        alignas(16) float current[4] = {};
        alignas(16) float target[4] = {};
        bool changing = false;

        void snapAll() noexcept;
        /** Lanes within 1e-6 of their target snap; changing stays set while a lane differs. */
        void settle() noexcept;
        void markChanged() noexcept;
    };

    /** Filter state, lane 0 filter 1 on bus 1, lane 1 filter 2 on bus 2. */
    struct Filters
    {
        alignas(16) float cutoffTarget[4];
        alignas(16) float drive[4];
        alignas(16) float resonanceFeedback[4];
        alignas(16) float shapedResonance[4];
        alignas(16) float inputGain[4];
        alignas(16) float cleanGain[4];
        alignas(16) float saturationGain[4];
        alignas(16) float cutoff[4];
        alignas(16) float mix[5][4];
        alignas(16) float stage[4][4];
        alignas(16) float lastStage4[4];
        alignas(16) float feedbackHighPass[4];
        alignas(16) float lastMix[4];
        alignas(16) float lowPassed[4];
        alignas(16) float lastSaturated[4];
        alignas(16) float dcBlocked[4];
        alignas(16) float wet[4];
        float hpA, hpB, lpA, lpB, dcA, dcB;
        bool active;
    };

    // --- Operations of the instrument.
    /** Note start; the instrument has set key, velocity and the sources it owns. */
    void startNote(std::int32_t key, std::int32_t velocity, FM6VoiceContext& context, std::int32_t delay) noexcept;
    /** A legato change of key: pitch and modulation follow, envelopes and phases go on. */
    void legatoChange(std::int32_t key, std::int32_t velocity, FM6VoiceContext& context) noexcept;
    FM6Voice() noexcept { player.ownsSample = true; }
    /** Gives back the voice's reference to its attack sample. */
    ~FM6Voice() override { player.stop(); }

    /** Note-off: every envelope releases; a looping sample fades out over its release. */
    void releaseNote(const FM6VoiceContext& context) noexcept;
    /** A forced stop: a 10 ms fade of the operator envelopes. */
    void cut(const FM6VoiceContext& context) noexcept;
    /** Renders n samples (n <= 64) into the context's bus buffers; false when the voice has ended. */
    bool render(std::int32_t n, FM6VoiceContext& context) noexcept;

    // --- Parts of the above, open to tests.
    /** The control update; without refresh the sources and the matrix are left as they are. */
    void updateControl(FM6VoiceContext& context, bool refresh = true) noexcept;
    void operatorLoop(std::int32_t n, std::int32_t at, FM6VoiceContext& context) noexcept;
    void filterLoop(std::int32_t n, std::int32_t at, FM6VoiceContext& context) noexcept;
    void configureEnvelopes(const FM6VoiceContext& context) noexcept;
    float modulated(const FM6VoiceContext& context, std::int32_t i) const noexcept
    {
        return context.values[i] * modMul[i] + modAdd[i];
    }

    std::int32_t velocity = 0;
    std::int32_t startDelay = 0;
    bool pendingStart = false;
    /** The key went up before the queued start ran: the note releases as it starts. */
    bool releaseAfterStart = false;
    /** A retrigger or legato change due inside the voice's rendering. */
    std::int32_t pendingDelay = 0;
    bool pendingEvent = false;
    bool pendingRetrigger = false;
    std::int32_t pendingKey = 0;
    std::int32_t pendingVelocity = 0;
    float polyPressure = 0.0f;

    float modAdd[FM6Matrix::numTargets];
    float modMul[FM6Matrix::numTargets];
    float sources[FM6Matrix::numSources];
    float amounts[FM6Matrix::numSlots];

    alignas(16) float baseFrequency[4] = {};
    alignas(16) float phase[4] = {};
    Smoothed4 pulseWidth, formant, increment, opLevel, mix1, mix2, mix3;
    alignas(16) float fmRow[4][4] = {};
    alignas(16) float fmShaping[4] = {};
    alignas(16) float fmFilterCoefficient[4] = {};
    alignas(16) float operatorEnabled[4] = {};
    alignas(16) float output[4] = {};
    alignas(16) float fmFilterState[4] = {};
    SegmentEnvelope envelopes[6];
    float fmScaling = 0.5f;
    float fmScalingTarget = 0.5f;
    bool fmScalingChanging = false;
    float glide = 1.0f;
    float glideTarget = 1.0f;
    float glideIncrement = 0.0f;
    std::int64_t glidePeriods = 0;
    float pitchFactor = 1.0f;
    std::int64_t controlCountdown = 64;
    float levelEstimate = 0.0f;

    Filters filters{};
    Smoothed4 leftGains, rightGains;
    FM6Lfo lfos[2];
    FM6Ramp ramps[2];

    /** The attack-sample layer: player, gain ramp and velocity low-pass. */
    SamplePlayer player;
    bool samplePlaying = false;
    float sampleGain = 0.0f;
    float sampleGainTarget = 0.0f;
    float sampleGainIncrement = 0.0f;
    std::int64_t sampleGainRemaining = -1;
    float velocityA = 0.0f;
    float velocityB = 1.0f;
    float velocityState = 0.0f;
    alignas(16) float sampleMix[4] = {};

private:
    void refreshSources(FM6VoiceContext& context, bool stepModulators) noexcept;
    void setupModulators(FM6VoiceContext& context) noexcept;
    void setupFilters(const FM6VoiceContext& context) noexcept;
    void controlFilters(const FM6VoiceContext& context) noexcept;
    void controlGains(const FM6VoiceContext& context) noexcept;
    void setupGlide(FM6VoiceContext& context, bool forced, bool legato) noexcept;
    void setBaseFrequency(std::int32_t key) noexcept;
    void mixIntoBuses(std::int32_t n, std::int32_t at, FM6VoiceContext& context) noexcept;
    void firePending(FM6VoiceContext& context) noexcept;
    void startSample(FM6VoiceContext& context) noexcept;
    float sampleSemitones(const FM6VoiceContext& context) const noexcept;
    void rampSampleGain(float from, std::int64_t samples) noexcept;
    float sampleEstimate() const noexcept;
};

} // namespace Fenn::Q7M::FM6
