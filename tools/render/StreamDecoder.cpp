/*
 * Puts a forwards-only decoder behind JUCE's random-access read call: a read that jumps or comes
 * up short fails with a reason.
 */
#include "tools/render/StreamDecoder.h"

#include <algorithm>

namespace Render {

StreamDecoder::StreamDecoder(const juce::String& formatName) : juce::AudioFormatReader(nullptr, formatName)
{
    // readSamples relies on this flag: JUCE then takes the int buffers as holding floats, which is
    // what the cast below writes.
    usesFloatingPointData = true;
}

bool StreamDecoder::readSamples(int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    // Nothing here advances framesDecoded; decode has to, or the next consecutive read is refused.
    if (startSampleInFile != framesDecoded)
    {
        problemText = "the decoder reads forwards only";
        return false;
    }
    float* channels[2] = {};
    for (int channel = 0; channel < std::min(numDestChannels, 2); ++channel)
        if (destChannels[channel] != nullptr)
            channels[channel] = reinterpret_cast<float*>(destChannels[channel]) + startOffsetInDestBuffer;
    const int got = decode(channels, std::min(numDestChannels, 2), numSamples);
    if (got < 0)
        return false;
    if (got < numSamples)
    {
        problemText = "the stream ends after " + std::to_string(framesDecoded) + " frames";
        return false;
    }
    return true;
}

} // namespace Render
