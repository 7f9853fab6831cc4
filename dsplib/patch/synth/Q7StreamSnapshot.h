#pragma once

#include <cstdint>

#include "dsplib/core/kxStreamInfo.h"

namespace Fenn::Q7M {

/**
    A copy of a host's stream description taken at the start of a block, so that a
    synth's voices read one consistent rate, tempo and position for the whole block. It
    never owns the host's arrays.
*/
struct Q7StreamSnapshot
{
    float sampleRate = 44100.0f;
    float invSampleRate = 1.0f / 44100.0f;
    std::int32_t blockSize = 4096;
    std::int32_t numInputs = 2;
    std::int32_t numOutputs = 2;
    double songPosition = 0.0;
    double barStartPosition = 0.0;
    double beatsPerBar = 4.0;
    double tempo = 120.0;
    double beatsPerSample = 0.0;
    double samplesPerBeat = 0.0;
    bool transportFlag = false;
    bool auxFlag = false;

    void take(const kxStreamInfo& info) noexcept
    {
        sampleRate = info.sampleRate;
        invSampleRate = info.invSampleRate;
        blockSize = info.blockSize;
        numInputs = info.numInputs;
        numOutputs = info.numOutputs;
        songPosition = info.songPosition;
        barStartPosition = info.barStartPosition;
        beatsPerBar = info.beatsPerBar;
        tempo = info.tempo;
        beatsPerSample = info.beatsPerSample;
        samplesPerBeat = info.samplesPerBeat;
        transportFlag = info.transportFlag;
        auxFlag = info.auxFlag;
    }
};

} // namespace Fenn::Q7M
