/*
 * Keeps the beat conversion factors current when a setter changes rate or tempo, so advance turns
 * frames into beats with one multiplication.
 */
#include "dsplib/core/kxStreamInfo.h"

namespace Fenn::Q7M {

kxStreamInfo::~kxStreamInfo() = default;

void kxStreamInfo::updateDerived()
{
    // At 48000 Hz and tempo 120, samplesPerBeat becomes 24000; a zero rate or tempo gives zeros,
    // not a division by zero.
    beatsPerSample = sampleRate != 0.0f ? tempo / (static_cast<double>(sampleRate) * 60.0) : 0.0;
    samplesPerBeat = beatsPerSample != 0.0 ? 1.0 / beatsPerSample : 0.0;
}

void kxStreamInfo::setSampleRate(const float& rate)
{
    sampleRate = rate;
    invSampleRate = rate != 0.0f ? 1.0f / rate : 0.0f;
    updateDerived();
}

bool kxStreamInfo::setTempo(double bpm)
{
    if (bpm == tempo)
        return false;
    tempo = bpm;
    updateDerived();
    return true;
}

void kxStreamInfo::advance(std::int32_t numSamples)
{
    songPosition += static_cast<double>(numSamples) * beatsPerSample;
}

} // namespace Fenn::Q7M
