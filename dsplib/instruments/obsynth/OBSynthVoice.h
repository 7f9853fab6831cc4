#pragma once

#include <array>
#include <cstdint>

#include "dsplib/patch/synth/Q7VyxSynthVoiceBase.h"
#include "dsplib/instruments/obsynth/OBSynthEnvelope.h"
#include "dsplib/instruments/obsynth/OBSynthLfo.h"
#include "dsplib/instruments/obsynth/OBSynthOscillator.h"

namespace Fenn::Q7M {

class OBSynth;

/**
    One voice of the OBSynth: two oscillators with a sub-oscillator an octave below the
    first and noise, hard sync and cross modulation, a two-stage multimode state-variable
    filter (12 or 24 dB, band-pass cross-fade, saturated band states), three envelopes
    (amplitude, filter, Env3), a voice LFO, glide, a chaotic pitch drift, fixed per-voice
    calibration deviations (slots k and k + 32 share them) and a stereo pan with key
    tracking and unison spread. Its place in a unison stack comes in byte 3 of its event
    and sets its detune.

    Threads: the rendering thread; it reads the instrument's derived values as they are.
*/
class OBSynthVoice : public Q7VyxSynthVoiceBase
{
public:
    /** Cents of four octaves per unit of the unison detune table. */
    static constexpr std::int32_t unisonPositions = 8;
    static const float unisonDetune[unisonPositions];

    void setInstrument(OBSynth* owner_, std::int32_t calibrationIndex_) noexcept
    {
        owner = owner_;
        calibrationIndex = calibrationIndex_;
    }

    void start(const Q7MidiRecord& record) noexcept override;
    void retrigger(const Q7MidiRecord& record) noexcept override { moveTo(record); }
    void legato(const Q7MidiRecord& record) noexcept override { moveTo(record); }
    void glideTo(const Q7MidiRecord& record) noexcept override { moveTo(record); }
    void release(const Q7MidiRecord& record) noexcept override;
    void fastRelease() noexcept override;
    bool render(float* left, float* right, std::int64_t frames) noexcept override;
    float level() const noexcept override;

    /** The instrument changed an envelope's values (0 amplitude, 1 filter, 2 Env3). */
    void refreshEnvelope(std::int32_t e) noexcept { envelopeChanged[static_cast<std::size_t>(e)] = true; }
    void setPressure(float p) noexcept { pressure = p; }
    OBSynthLfo& getLfo() noexcept { return lfo; }
    const OBSynthLfo& getLfo() const noexcept { return lfo; }

    /** The deviation of a calibration row (0..20) for this voice's slot. */
    float deviation(std::int32_t row) const noexcept;

    // What tests read.
    std::int32_t getNote() const noexcept { return note; }
    float getUnisonOffset() const noexcept { return unisonOffset; }
    float getSpreadPosition() const noexcept { return pan; }
    float getPanTarget() const noexcept { return panTarget; }
    /** Osc 1's last phase increment (cycles per processing sample). */
    float getOsc1Increment() const noexcept { return lastIncrement1; }
    const OBSynthEnvelope& getEnvelope(std::int32_t e) const noexcept { return envelopes[static_cast<std::size_t>(e)]; }
    std::int32_t getCalibrationIndex() const noexcept { return calibrationIndex; }
    /** Samples of the running glide still to go (below 0: none). */
    std::int64_t getGlideSamplesLeft() const noexcept { return glideSamplesLeft; }

private:
    void moveTo(const Q7MidiRecord& record) noexcept;
    void takeNote(const Q7MidiRecord& record) noexcept;
    void setUpGlide(bool keyHeld) noexcept;
    void retargetPan(std::int64_t minimumRamp) noexcept;
    void applyEnvelope(std::int32_t e) noexcept;
    void refresh(bool jump) noexcept;
    /** Level, filter and key-pan factors from the note, velocity and their rows. */
    void computeFactors() noexcept;
    /** A new pan spread: the target from the voice's pattern position. */
    void respread() noexcept;
    float velocityScale(float amount) const noexcept;
    float filterSample(float input, float w, float r, float m, float b, float q) noexcept;
    // The render loop's steps, one sample each.
    /** The voice LFO's sample: silent through its delay, then faded in by its ramp. */
    float voiceLfoSample(float voicePressure) noexcept;
    /** The glide's next position and the chaotic drift's next point. */
    void advanceGlideAndDrift() noexcept;
    /** The pitch ratios of the oscillators' modulated exponents. */
    void updateRatios(float exponent1, float exponent2) noexcept;
    /** The frequencies, mixer levels and filter values a step towards their targets. */
    void glideControls(float step) noexcept;
    /** The pan position a step along its ramp. */
    float advancePan() noexcept;
    /** The filter's frequency for a cutoff value (0..1). */
    float cutoffHzOf(float cutoff) noexcept;

    OBSynth* owner = nullptr;
    std::int32_t calibrationIndex = 0;

    std::int32_t note = 60;
    float velocity = 1.0f;
    float keyPosition = 0.5f;
    float pressure = 0.0f;
    float baseFrequency = 440.0f;
    float unisonOffset = 0.0f;

    float glideRatio = 1.0f;
    float glideRatioStep = 0.0f;
    float glideNoteOffset = 0.0f;
    float glideNoteStep = 0.0f;
    std::int64_t glideSamplesLeft = -1;

    float pan = 0.5f;
    float panTarget = 0.5f;
    float panStep = 0.0f;
    std::int64_t panSamplesLeft = 0;
    float panOffset = 0.0f;
    float spreadPattern = 0.0f;
    std::uint32_t factorGeneration = 0;
    std::uint32_t spreadGeneration = 0;

    std::array<OBSynthOscillator, 3> oscillators{};
    float driftX = 1.0f, driftY = 1.0f, driftZ = 1.0f;
    float driftRate = 0.0f;

    std::array<float, 4> mixCurrent{}, mixTarget{};
    std::array<float, 4> filterCurrent{}, filterTarget{}, filterRates{};
    std::array<float, 2> frequencyCurrent{}, frequencyTarget{};
    std::array<float, 4> levelFactors{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> filterFactors{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> filterOffsets{};
    float velocityPitch1 = 0.0f;
    float velocityPitch2 = 0.0f;

    std::array<OBSynthEnvelope, 3> envelopes{};
    std::array<bool, 3> envelopeChanged{};
    OBSynthLfo lfo;
    std::int64_t lfoDelay = 0;
    float lfoRamp = 1.0f;
    float lfoRampStep = 0.0f;

    float smoothedModWheel = 0.0f;
    std::int32_t refreshCountdown = 64;
    float lastIncrement1 = 0.0f;
    float lastExponent1 = 0.0f, lastExponent2 = 0.0f;
    float ratio1 = 1.0f, ratio2 = 1.0f;
    float lastLevel = 0.0f;
    // The two filter stages' states: band and low integrators.
    float band1 = 0.0f, low1 = 0.0f, band2 = 0.0f, low2 = 0.0f;
    float noiseSign = 1.0f;
    // The filter's last coefficients and the cutoff they came from.
    float lastCutoff = -1.0f, cutoffFrequency = 40.0f;
    float coefficientW = -1.0f, coefficientR = -1.0f, coefficientQ = -1.0f;
    float filterG = 0.0f, filterK = 2.0f, filterNorm = 1.0f;
};

} // namespace Fenn::Q7M
