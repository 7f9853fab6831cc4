#pragma once

#include <cstdint>

#include "dsplib/patch/synth/Q7VyxSynthVoiceBase.h"
#include "dsplib/instruments/sh101/Envelope.h"

namespace Fenn::Q7M::SH101 {

class Sh101;

/**
    One note of the Sh101: saw, pulse and sub-oscillator with band-limited edges, noise,
    a two-stage saturating state-variable low-pass iterated four times per sample, an
    envelope or a gate ramp for the amplifier, glide, and the LFO's pitch and filter
    modulation. Controls, the LFO, the noise and the envelope scratch buffer are the
    instrument's.

    Threads: the instrument's rendering thread.
*/
class Sh101Voice : public Q7VyxSynthVoiceBase
{
public:
    Sh101Voice() noexcept = default;

    void setInstrument(Sh101* owner_) noexcept { owner = owner_; }

    void start(const Q7MidiRecord& record) noexcept override;
    void retrigger(const Q7MidiRecord& record) noexcept override;
    void legato(const Q7MidiRecord& record) noexcept override;
    void glideTo(const Q7MidiRecord& record) noexcept override;
    void release(const Q7MidiRecord& record) noexcept override;
    void fastRelease() noexcept override;
    bool render(float* left, float* right, std::int64_t frames) noexcept override;
    float level() const noexcept override { return loudness; }

    /** The LFO's gate in "Lfo" trigger mode: its second half closes, its wrap opens. */
    void lfoGateOff() noexcept;
    void lfoGateOn() noexcept;
    Envelope& getEnvelope() noexcept { return envelope; }

    // What tests read.
    const Envelope& envelopeState() const noexcept { return envelope; }
    float getFrequency() const noexcept { return frequency; }
    std::int32_t getNote() const noexcept { return note; }
    float rampValue() const noexcept { return rampScale * rampState + rampOffset; }
    float getGlideRatio() const noexcept { return glideRatio; }

private:
    void takePitch(const Q7MidiRecord& record) noexcept;
    void setupGlide(bool allowed) noexcept;
    void gateRiseFromCurrent() noexcept;
    void gateFall() noexcept;
    void controlTick() noexcept;

    Sh101* owner = nullptr;
    std::int32_t controlCountdown = 1;
    std::int32_t note = 0;
    float frequency = 440.0f;
    float sawPhase = 0.0f;
    float pulsePhase = 0.0f;
    float subPhase = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1a = 0.0f;
    float ic2a = 0.0f;
    float ic1b = 0.0f;
    float ic2b = 0.0f;
    float y = 0.0f;
    float smoothed[2] = {};
    float targets[2] = {};
    float smoothingSpeed[2] = {};
    bool smoothingActive = false;
    Envelope envelope;
    float glideSemitones = 0.0f;
    float glideRatio = 1.0f;
    float glideSemitoneStep = 0.0f;
    float glideRatioStep = 0.0f;
    std::int32_t glideCountdown = 0;
    float rampState = 0.0f;
    float rampFactor = 1.0f;
    float rampOffset = 0.0f;
    float rampScale = 1.0f;
    float loudness = 0.0f;
};

} // namespace Fenn::Q7M::SH101
