#pragma once

#include "tools/render/RenderOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Render {

/**
 * A stereo test signal of the kind, seconds long at the sample rate. The drum pattern
 * follows the tempo (beats per minute); the other kinds ignore it. Every kind is the
 * same on every call: the noise comes from a fixed seed, so renders can be compared.
 */
juce::AudioBuffer<float> testSignal(SignalKind kind, double sampleRate, double seconds, double tempo);

} // namespace Render
