#pragma once

#include "tools/render/OutputFile.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Render {

// The picture of a render: the input's and the output's waveforms (amplitude over
// seconds) above their long-term spectra (dB over Hz on a logarithmic axis), every
// panel titled and both axes labelled with units; the output's spectrum shows the
// input's behind it for comparison.
//
// The signals arrive block by block while the render runs; the picture keeps only
// what it draws (the lowest and highest sample under each pixel column, the running
// sum of each spectrum), so a render of any length takes the same memory.
class RenderPicture
{
public:
    static constexpr int width = 1600;
    static constexpr int height = 1000;

    /** What the picture keeps of one signal. */
    class Trace;

    /** A picture whose time axis spans timelineLength samples (the output's length) at the rate. */
    RenderPicture(std::int64_t timelineLength, double sampleRate);
    ~RenderPicture();

    /** Takes the next frames of the input: the first two channels of block, from sample 0. */
    void addInput(const juce::AudioBuffer<float>& block, int frames);

    /** Takes the next frames of the output: the first two channels of block, from sample 0. */
    void addOutput(const juce::AudioBuffer<float>& block, int frames);

    /** The render ended after frames of the timeline (a tail that ended when quiet): the time axis spans those. */
    void endAt(std::int64_t frames);

    /** Draws what was added; title names what was rendered. */
    juce::Image draw(const std::string& title) const;

    /** Draws whole stereo signals at once; the time axis spans the longer of the two. */
    static juce::Image draw(const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                            double sampleRate, const std::string& title);

    /** Writes it as a PNG file; false with a message naming the file. */
    static bool writePng(const juce::Image& picture, const std::string& path, std::string& error);

    /** Writes it as PNG into an open output file, not committed yet; false with a message naming path. */
    static bool writePng(const juce::Image& picture, OutputFile& file, const std::string& path, std::string& error);

private:
    double sampleRate;
    std::unique_ptr<Trace> input;
    std::unique_ptr<Trace> output;
};

} // namespace Render
