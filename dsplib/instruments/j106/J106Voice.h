#pragma once

#include <cstdint>

#include "dsplib/patch/synth/Q7VyxSynthVoiceBase.h"
#include "dsplib/instruments/j106/J106Envelope.h"

namespace Fenn::Q7M {

class J106;

/**
    One note of the J106: four oscillator lanes (band-limited saw, pulse and sub-octave
    square), noise, a two-stage saturating state-variable low-pass run twice per sample,
    two envelopes, a gate, a delayed LFO fade-in, portamento and the VCA. Everything not
    its own (settings, LFO, noise, envelope buffers) it reads from its instrument.

    Threads: the instrument's rendering thread.
*/
class J106Voice : public Q7VyxSynthVoiceBase
{
public:
    J106Voice() noexcept = default;

    void setInstrument(J106* owner) noexcept { instrument = owner; }

    void start(const Q7MidiRecord& record) noexcept override;
    void retrigger(const Q7MidiRecord& record) noexcept override;
    void legato(const Q7MidiRecord& record) noexcept override;
    void glideTo(const Q7MidiRecord& record) noexcept override { legato(record); }
    void release(const Q7MidiRecord& record) noexcept override;
    void fastRelease() noexcept override;
    bool render(float* left, float* right, std::int64_t frames) noexcept override;
    float level() const noexcept override { return loudness; }

    /** A live envelope time change: stage of envelope which (0 or 1) gets length samples. */
    void setEnvelopeStage(std::int32_t which, J106Envelope::Stage stage, std::int64_t length) noexcept;
    void setEnvelopeSustain(std::int32_t which, float level) noexcept;
    /** A live LFO delay change: a running countdown moves by the difference. */
    void setLfoDelay(std::int32_t samples) noexcept;
    void setLfoRamp(std::int32_t samples) noexcept;

    // What tests read.
    float getBaseFrequency() const noexcept { return baseFrequency; }
    float getSawPhase(std::int32_t lane) const noexcept { return sawPhase[lane]; }
    float getPulsePhase(std::int32_t lane) const noexcept { return pulsePhase[lane]; }
    float getSubPhase(std::int32_t lane) const noexcept { return subPhase[lane]; }
    float getLastCutoffHz() const noexcept { return lastCutoffHz; }
    float getGateLevel() const noexcept { return static_cast<float>(gateLevel); }
    std::int32_t getNote() const noexcept { return note; }

private:
    /** Key, velocity and base frequency of a note; the instrument's last note. */
    void takeNote(const Q7MidiRecord& record) noexcept;
    void setupGlide(bool allowed) noexcept;
    void loadLfoFade() noexcept;
    void controlUpdate() noexcept;
    bool isFinished() const noexcept;

    J106* instrument = nullptr;
    std::int32_t note = 0;
    float velocity = 0.0f;
    float loudness = 0.0f;
    float sawPhase[4] = {};
    float pulsePhase[4] = {};
    float subPhase[4] = {};
    J106Envelope envelope1;
    J106Envelope envelope2;
    float fadeGain = 1.0f;
    float fadeIncrement = 0.0f;
    std::int32_t delayLength = 0;
    std::int32_t rampLength = 0;
    std::int32_t delayCountdown = 0;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float bandPass = 0.0f;
    float drive = 1.0f;
    float driveTarget = 1.0f;
    bool driveSmoothing = false;
    float smoothed[4] = {};
    float targets[4] = {};
    float smoothing[4] = {};
    bool cutoffSmoothing = false;
    float glideOffset = 0.0f;
    float glideRatio = 1.0f;
    float glideOffsetIncrement = 0.0f;
    float glideRatioIncrement = 0.0f;
    std::int32_t glideRemaining = -1;
    double gateLevel = 1.0;
    double gateFactor = 1.0;
    std::int32_t controlCounter = 1;
    float baseFrequency = 440.0f;
    float lastCutoffHz = 0.0f;
};

} // namespace Fenn::Q7M
