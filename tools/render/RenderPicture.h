#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <string>

namespace Render {

// The picture of a render: the input's and the output's waveforms (amplitude over
// seconds) above their long-term spectra (dB over Hz on a logarithmic axis), every
// panel titled and both axes labelled with units; the output's spectrum shows the
// input's behind it for comparison.
class RenderPicture
{
public:
    static constexpr int width = 1600;
    static constexpr int height = 1000;

    /** Draws the picture; title names what was rendered. */
    static juce::Image draw(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            double sampleRate, const std::string& title);

    /** Writes it as a PNG file; false with a message naming the file. */
    static bool writePng(const juce::Image& picture, const std::string& path, std::string& error);
};

} // namespace Render
