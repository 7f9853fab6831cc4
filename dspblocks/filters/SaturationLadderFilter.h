#pragma once

#include <cstdint>

#include "dspblocks/filters/LadderOnePole.h"

namespace Fenn::Q7M {

struct SaturationLadderFilterProbe;

/**
    A one-channel four-stage ladder low-pass with a saturating input, resonance
    feedback taken through a 10 Hz DC blocker, 23 responses mixed from the stage
    outputs (ladderResponses) and six lo-fi or saturation models behind the filter
    (ladderSaturationNames): Resample, Bit Crush, Rectify, Hard Clip, Distort and
    Overdrive. The filter of the saturating-filter effect's "DCF" algorithm, one per
    channel.

    The owner sets cutoff, resonance and drive from its parameters, calls updateModel
    after drive or resonance changes, requests a response and a model at any time and
    calls updateMode once per block before processing: a request acts only there, never
    inside process. setInverseSampleRate resets on a stream change. Nothing allocates.
*/
class SaturationLadderFilter
{
public:
    enum Model : std::int32_t
    {
        Resample = 0, ///< sample and hold at a rate that falls with the drive
        BitCrush = 1, ///< quantises to the float spacing of a large bias
        Rectify = 2,  ///< adds the rectified filter output
        HardClip = 3,
        Distort = 4,
        Overdrive = 5
    };

    /** At 44100 Hz, response LP4 and model Resample requested and neither applied yet. */
    SaturationLadderFilter() noexcept : SaturationLadderFilter(44100.0f) {}

    /** At a sample rate: states cleared, the DC blocker at 10 Hz, the tone filters at 300 and 700 Hz. */
    explicit SaturationLadderFilter(float sampleRate) noexcept;

    /** Stores the sample period, redesigns the DC blocker, clears the filter, tone and
        bias states and makes the next updateMode apply the model again; true. */
    bool setInverseSampleRate(float samplePeriod) noexcept;

    /** Cutoff from the cube of a fraction of the sample rate: cbrt(x) x 1.95, held to 4e-6..0.99. */
    void setCutoff(float x) noexcept;
    /** Cutoff from a fraction of the sample rate: x x 1.95, held to 4e-6..0.99. */
    void setCutoffLinear(float x) noexcept;
    /** x held to 0..1 and scaled by 0.8 becomes (2 - x) x; the feedback is 1.1 times that. */
    void setResonance(float x) noexcept;
    /** 0..1. */
    void setDrive(float x) noexcept;

    /** The response (0..22) to apply at the next updateMode; others are silent. */
    void requestResponse(std::int32_t response) noexcept { responseRequested_ = response; }
    /** The model (0..5) to apply at the next updateMode; others are silent. */
    void requestModel(std::int32_t model) noexcept { modelRequested_ = model; }

    /** Recomputes the gains of the model in use from drive and resonance. */
    void updateModel() noexcept;

    /** Applies a requested model (tone set-up and gains) and response, and flushes
        states below 1e-18 to 0. Once per block, before processing. */
    void updateMode() noexcept;

    /** One sample. */
    float process(float x) noexcept;

    /** The tone high-pass at a frequency given as a fraction of Nyquist. */
    void setToneHighpass(float v) noexcept;
    /** The tone low-pass at a frequency given as a fraction of Nyquist. */
    void setToneLowpass(float v) noexcept;

    std::int32_t responseInUse() const noexcept { return responseInUse_; }
    std::int32_t modelInUse() const noexcept { return modelInUse_; }
    float cutoff() const noexcept { return cutoff_; }
    float resonance() const noexcept { return resonance_; }
    float feedback() const noexcept { return feedback_; }

private:
    friend struct SaturationLadderFilterProbe;

    void applyModelTone() noexcept;
    void clearStates() noexcept;

    std::int32_t responseInUse_ = -1;
    std::int32_t responseRequested_ = 0;
    std::int32_t modelInUse_ = -1;
    std::int32_t modelRequested_ = Resample;
    float cutoff_ = 0.01f;
    float drive_ = 0.0f;
    float sampleRate_ = 44100.0f;
    float samplePeriod_ = 1.0f / 44100.0f;
    float feedback_ = 0.0f;
    float resonance_ = 0.0f;
    float inputGain_ = 0.0f;
    float filteredGain_ = 0.0f; // K: the filter path into the lo-fi stage
    float crushScale_ = 0.0f;   // the filtered signal into the shaper
    float biasTarget1_ = 0.0f, biasTarget2_ = 0.0f;
    float bias1_ = 0.0f, bias2_ = 0.0f;
    bool gliding_ = false;
    float directWeight_ = 0.0f; // W0
    float heldWeight_ = 0.0f;   // W1
    float rectifyGain_ = 0.0f;
    float holdPhase_ = 0.0f, holdIncrement_ = 0.0f, heldSample_ = 0.0f;
    float smoothedCutoff_ = 0.01f;
    float mix_[5] = {}; // ladder input, then stages 1 to 4
    float stages_[4] = {};
    float lastStage4_ = 0.0f;
    float feedbackSignal_ = 0.0f;
    float denormalGuard_ = 1e-10f;
    LadderOnePole dcBlocker_;
    LadderOnePole toneLowpass_;
    LadderOnePole toneHighpass_;
    std::int32_t shaperMask_ = -1; // 0 silences the shaper input, all ones passes it
};

} // namespace Fenn::Q7M
