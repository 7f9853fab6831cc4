#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

namespace Render {

// A generated stereo test signal of a kind, produced block by block so that a render
// of any length holds one block of it. The drum pattern follows the tempo (beats per
// minute); the other kinds ignore it. Every kind is the same on every run and at
// every block size: the noise comes from a fixed seed, so renders can be compared.
class SignalGenerator
{
public:
    /** A signal seconds long (at least one sample) at the sample rate. */
    SignalGenerator(SignalKind kind, double sampleRate, double seconds, double tempo);
    ~SignalGenerator();

    /** Samples in the whole signal. */
    std::int64_t length() const noexcept;

    /**
     * Writes the next frames into the first two channels of block, from its sample 0;
     * past the end of the signal they are silence.
     */
    void next(juce::AudioBuffer<float>& block, int frames);

private:
    class Drums;

    SignalKind kind;
    double sampleRate;
    std::int64_t total;
    std::int64_t position = 0;
    std::uint64_t noiseState;
    std::unique_ptr<Drums> drums;
    float drumGain = 1.0f;
};

/** The whole signal at once, for short signals: what SignalGenerator gives block by block. */
juce::AudioBuffer<float> testSignal(SignalKind kind, double sampleRate, double seconds, double tempo);

} // namespace Render
