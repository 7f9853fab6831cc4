#pragma once

#include <cstdint>

namespace Fenn::Q7M::SH101 {

/**
    What the Sh101's parameters make of their values, read by the instrument and its voice.
    Plain values: the parameter side writes them while the voice reads them; a change is
    taken at the next read.
*/
struct Sh101Controls
{
    float transposeSemitones = 0.0f;
    float transposeRatio = 1.0f;
    std::int32_t portamentoMode = 1; ///< 0 All, 1 Legato, 2 Off
    float lfoPitchDepth = 0.0f;
    float rangeRatio = 2.0f;
    std::int32_t pwmSource = 1; ///< 0 Env, 1 Manual, 2 Lfo
    float pwManual = 0.0f;
    float pwLfo = 0.0f;
    float pwEnv = 0.0f;
    float sawLevel = 1.0f;
    float pulseLevel = 0.0f;
    float subRatio = 0.5f;
    float subPhaseScale = 2.0f;
    float subPulseWidth = 0.5f;
    float subLevel = 0.0f;
    float noiseLevel = 0.0f;
    float cutoffTarget = 0.94332474f;
    float resonanceTarget = 0.0f;
    float vcfEnvAmount = 0.0f;
    float envelopeWeight = 1.0f;
    float gateWeight = 0.0f;
    std::int32_t vcaEnvTrigger = 1; ///< 0 Lfo, 1 Gate, 2 Gate+Trig
    float attackSeconds = 0.01f;
    float decaySeconds = 0.3f;
    float sustainLevel = 1.0f;
    float releaseSeconds = 0.1f;
    bool holdPressed = false;
    float decimatorFactor = 1.0f;
    float crushLevels = 16777216.0f;
    float crushStep = 1.0f / 16777216.0f;

    // The pitch state of the instrument.
    float glideFromFrequency = 0.0f;
    float glideFromPitch = 0.0f;
    std::int32_t lastNote = 0;
    float pitchScale = 1.0f / 44100.0f; ///< 2^(bend / 12) / sample rate
    float bendSemitones = 0.0f;
    float rawBend = 0.0f;
    float modWheel = 0.0f;
    float gateRiseFactor = 0.5f;
    float gateFallFactor = 0.75f;
    float sampleRate = 44100.0f;
    float period = 1.0f / 44100.0f;
};

} // namespace Fenn::Q7M::SH101
