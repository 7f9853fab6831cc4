/*
 * Gathers the input and output of a render into two traces and draws them as four panels,
 * waveforms above and average spectra below. addInput and addOutput pass each block to a Trace,
 * which folds it into extremes per column, a peak and a spectrum, so the waveform needs no copy of
 * the samples. draw gives both signals the same time span and decibel scale, which keeps left and
 * right comparable. Blocks have to come in playing order, and endAt, where it is used, before
 * draw. writePng encodes the finished image into an OutputFile.
 */
#include "tools/render/RenderPicture.h"

#include "tools/render/FrequencyLevels.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace Render {

namespace {

const juce::Colour background(0xff14171c);
const juce::Colour panelBackground(0xff1c2028);
const juce::Colour gridColour(0xff323844);
const juce::Colour textColour(0xffd8dce4);
const juce::Colour inputColour(0xff58a6ff);
const juce::Colour outputColour(0xffffa657);

// Space around a panel's plot for its title and axis labels.
constexpr int leftMargin = 74;
constexpr int rightMargin = 16;
constexpr int topMargin = 30;
constexpr int bottomMargin = 48;

// The spectra span this many dB below their top line.
constexpr double decibelSpan = 100.0;
constexpr double lowestFrequency = 20.0;

juce::Font textFont(float size)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), size, juce::Font::plain);
}

/** A tick step of 1, 2 or 5 times a power of ten that gives about count ticks over span. */
double niceStep(double span, int count)
{
    // Rounds the raw step up to the next of 1, 2, 5 or 10 times its power of ten. A span of 2 with
    // 4 ticks gives 0.5, kept as 5 times 0.1; a span of 8 with 10 ticks gives 0.8, which goes up
    // to 1. The span has to be above zero, as its logarithm is taken.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * power)
            return factor * power;
    return 10.0 * power;
}

juce::String numberText(double value, double step)
{
    // A step of 0.5 gives 0.3, rounded up to one decimal, and 0.02 gives 1.7, so two. The 1e-9
    // keeps a power of ten such as 0.01 from getting a third decimal when its logarithm comes out
    // a hair above 2.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return juce::String(value, decimals);
}

juce::String frequencyText(double hertz)
{
    return hertz >= 1000.0 ? juce::String(hertz / 1000.0, 0) + "k" : juce::String(static_cast<int>(hertz));
}

/** Draws a panel's frame, title and axis names, and answers its plot area. */
juce::Rectangle<float> drawPanel(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                                 const juce::String& xName, const juce::String& yName)
{
    g.setColour(panelBackground);
    g.fillRect(area.reduced(4));
    const auto plot =
        juce::Rectangle<int>(area.getX() + leftMargin, area.getY() + topMargin,
                             area.getWidth() - leftMargin - rightMargin, area.getHeight() - topMargin - bottomMargin);
    g.setColour(textColour);
    g.setFont(textFont(17.0f).boldened());
    g.drawText(title, area.getX() + leftMargin, area.getY() + 6, plot.getWidth(), 20, juce::Justification::centredLeft);
    g.setFont(textFont(14.0f));
    g.drawText(xName, plot.getX(), plot.getBottom() + 24, plot.getWidth(), 18, juce::Justification::centred);
    // The axis name is laid out at the origin, then turned a quarter to the left and moved into
    // place. Turned, it reads upwards, so it has to start half its length below the plot's middle
    // to end up centred; that is why its width is measured.
    juce::GlyphArrangement vertical;
    vertical.addLineOfText(textFont(14.0f), yName, 0.0f, 0.0f);
    const float textWidth = vertical.getBoundingBox(0, -1, true).getWidth();
    const float x = static_cast<float>(area.getX() + 22);
    const float y = plot.toFloat().getCentreY() + textWidth / 2.0f;
    vertical.draw(g, juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi).translated(x, y));
    return plot.toFloat();
}

void drawGridLine(juce::Graphics& g, juce::Rectangle<float> plot, bool vertical, float at, const juce::String& label)
{
    g.setColour(gridColour);
    if (vertical)
        g.drawVerticalLine(juce::roundToInt(at), plot.getY(), plot.getBottom());
    else
        g.drawHorizontalLine(juce::roundToInt(at), plot.getX(), plot.getRight());
    g.setColour(textColour);
    g.setFont(textFont(13.0f));
    if (vertical)
        g.drawText(label, juce::roundToInt(at) - 40, juce::roundToInt(plot.getBottom()) + 4, 80, 16,
                   juce::Justification::centredTop);
    else
        g.drawText(label, juce::roundToInt(plot.getX()) - 58, juce::roundToInt(at) - 8, 52, 16,
                   juce::Justification::centredRight);
}

} // namespace

// One signal as the picture shows it, gathered block by block: the lowest and highest
// sample of both channels under each pixel column of its waveform, its peak and its
// long-term spectrum. The columns span the timeline, so the input's silence after it
// ends shows against the output's tail.
class RenderPicture::Trace
{
public:
    /** The plot's width in pixels: the waveform panel (half the picture) less its margins. */
    static constexpr int columns = RenderPicture::width / 2 - leftMargin - rightMargin;

    Trace(std::int64_t timeline, double rate)
        : seconds(static_cast<double>(timeline) / rate), samplesPerColumn(seconds * rate / columns),
          lowest(columns, 0.0f), highest(columns, 0.0f), shown(columns, false), spectrum(2, rate)
    {
    }

    // Blocks have to follow one another without gaps, since only position says where on the
    // timeline a block belongs. Only the first frames samples of a block are read, so a last block
    // may be filled in part.
    void add(const juce::AudioBuffer<float>& block, int frames)
    {
        jassert(block.getNumChannels() >= 2 && frames <= block.getNumSamples());
        if (frames <= 0)
            return;
        const std::int64_t end = position + frames;
        // A column takes the samples from its start up to and including the next column's first.
        for (int column = nextColumn; column < columns; ++column)
        {
            // With 100.5 samples to a column, column 0 takes samples 0 to 100 and column 1 takes
            // 100 to 201; the shared sample makes neighbouring strokes meet. With 0.25 to a
            // column, columns 0 to 3 all take sample 0: the 1 added to last keeps columns from
            // staying empty on a timeline shorter than the plot is wide.
            const auto first = static_cast<std::int64_t>(column * samplesPerColumn);
            if (first >= end)
                break;
            const std::int64_t last = static_cast<std::int64_t>((column + 1) * samplesPerColumn) + 1;
            const std::int64_t from = std::max(first, position);
            const std::int64_t to = std::min(last, end);
            if (from >= to)
                continue;
            const auto columnIndex = static_cast<std::size_t>(column);
            for (int channel = 0; channel < 2; ++channel)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax(
                    block.getReadPointer(channel, static_cast<int>(from - position)), static_cast<int>(to - from));
                // Both start at 0, so a column's range takes in the zero line: samples from 0.2 to
                // 0.5 give 0 to 0.5. A column cut by the block's end gets its rest from the next
                // block through the same min and max.
                lowest[columnIndex] = std::min(lowest[columnIndex], range.getStart());
                highest[columnIndex] = std::max(highest[columnIndex], range.getEnd());
            }
            shown[columnIndex] = true;
        }
        // Passes the columns whose last sample has come, so the next block starts its search after
        // them. The bound has to match last above, or a column cut by the block's end would lose
        // samples.
        while (nextColumn < columns && static_cast<std::int64_t>((nextColumn + 1) * samplesPerColumn) + 1 <= end)
            ++nextColumn;
        for (int channel = 0; channel < 2; ++channel)
            peak = std::max(peak, block.getMagnitude(channel, 0, frames));
        spectrum.add(block, frames);
        position = end;
    }

    /** Shows only the first frames of the timeline (a tail that ended before its longest). */
    void endAt(std::int64_t frames, double rate) noexcept { shownSeconds = std::min(seconds, frames / rate); }

    // Has to stay declared before samplesPerColumn and shownSeconds, which are computed from it:
    // members are initialised in the order of their declaration.
    const double seconds;
    const double samplesPerColumn;
    double shownSeconds = seconds; ///< what the time axis spans
    std::vector<float> lowest;
    std::vector<float> highest;
    std::vector<bool> shown; ///< whether any sample fell under the column
    float peak = 0.0f;
    Spectrum::Average spectrum;

private:
    std::int64_t position = 0;
    int nextColumn = 0;
};

namespace {

void drawWaveform(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                  const RenderPicture::Trace& trace, juce::Colour colour)
{
    const auto plot = drawPanel(g, area, title, "time (s)", "amplitude");
    // Full scale, or the signal's own peak when it goes beyond it.
    const float peak = std::max(1.0f, trace.peak);
    const auto yOf = [&](float value) { return plot.getCentreY() - value / peak * plot.getHeight() / 2.0f; };

    const double amplitudeStep = niceStep(2.0 * peak, 4);
    // Starts at a multiple of the step, so that one line falls on 0: a peak of 1 gives -1, -0.5,
    // 0, 0.5 and 1, a peak of 1.3 gives -1, 0 and 1. The 1e-9 saves the last line when repeated
    // adding ends slightly above the peak.
    for (double value = -std::floor(peak / amplitudeStep) * amplitudeStep; value <= peak + 1e-9; value += amplitudeStep)
        drawGridLine(g, plot, false, yOf(static_cast<float>(value)), numberText(value, amplitudeStep));
    const double seconds = trace.shownSeconds > 0.0 ? trace.shownSeconds : trace.seconds;
    const double timeStep = niceStep(seconds, 10);
    for (double time = 0.0; time <= seconds + 1e-9; time += timeStep)
        drawGridLine(g, plot, true, plot.getX() + static_cast<float>(time / seconds) * plot.getWidth(),
                     numberText(time, timeStep));

    // Each pixel column shows the lowest and highest sample of both channels within it.
    g.setColour(colour);
    jassert(static_cast<int>(plot.getWidth()) == RenderPicture::Trace::columns);
    // A timeline shown in part stretches its first columns over the plot.
    const double shownPart = trace.seconds > 0.0 ? seconds / trace.seconds : 1.0;
    for (int pixel = 0; pixel < RenderPicture::Trace::columns; ++pixel)
    {
        // When 9 s of a 12 s timeline are shown, shownPart is 0.75 and pixel 100 reads column 75,
        // so some columns are drawn twice. The min keeps the index within the arrays.
        const auto at =
            static_cast<std::size_t>(std::min(static_cast<int>(pixel * shownPart), RenderPicture::Trace::columns - 1));
        if (!trace.shown[at])
            continue;
        const float x = plot.getX() + static_cast<float>(pixel) + 0.5f;
        // At least one pixel tall, so that silence, where both ends fall on the same height, still
        // draws a line.
        g.drawLine(x, yOf(trace.highest[at]), x, std::max(yOf(trace.lowest[at]), yOf(trace.highest[at]) + 1.0f), 1.0f);
    }
}

/** The curve of a spectrum over the plot: the strongest bin under each pixel column. */
juce::Path spectrumCurve(const Spectrum& spectrum, juce::Rectangle<float> plot, double highestFrequency,
                         double topDecibels)
{
    juce::Path curve;
    const auto columns = static_cast<int>(plot.getWidth());
    const double ratio = highestFrequency / lowestFrequency;
    for (int column = 0; column <= columns; ++column)
    {
        // Equal steps to the right multiply the frequency equally: from 20 Hz to 20 kHz the ratio
        // is 1000, and 200 Hz stands a third of the way across. Each point covers the band up to
        // the next one, so a narrow peak between two points is not missed.
        const double low = lowestFrequency * std::pow(ratio, static_cast<double>(column) / columns);
        const double high = lowestFrequency * std::pow(ratio, static_cast<double>(column + 1) / columns);
        // Held within the scale, so silence runs along the bottom edge and not out of the plot;
        // with 0 dB on top, -25 dB lies a quarter of the way down.
        const double level = std::clamp(spectrum.peakDecibels(low, high), topDecibels - decibelSpan, topDecibels);
        const float x = plot.getX() + static_cast<float>(column);
        const float y = plot.getY() + static_cast<float>((topDecibels - level) / decibelSpan) * plot.getHeight();
        if (column == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }
    return curve;
}

void drawSpectrum(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const Spectrum& shown,
                  juce::Colour colour, const Spectrum* reference, double topDecibels)
{
    const auto plot = drawPanel(g, area, title, "frequency (Hz)", "level (dB)");
    // A signal holds nothing above half its sample rate: at 32000 Hz the axis ends at 16000 Hz,
    // and the 20 kHz line is left out below.
    const double highestFrequency = std::min(20000.0, shown.getSampleRate() / 2.0);
    for (double level = topDecibels; level >= topDecibels - decibelSpan - 1e-9; level -= 20.0)
        drawGridLine(g, plot, false,
                     plot.getY() + static_cast<float>((topDecibels - level) / decibelSpan) * plot.getHeight(),
                     juce::String(static_cast<int>(level)));
    const double ratio = highestFrequency / lowestFrequency;
    for (const double frequency : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        if (frequency <= highestFrequency)
            drawGridLine(g, plot, true,
                         plot.getX() + static_cast<float>(std::log(frequency / lowestFrequency) / std::log(ratio)) *
                                           plot.getWidth(),
                         frequencyText(frequency));

    // The clip keeps the strokes' width inside the plot at its edges and is undone before the
    // legend. The input's curve goes first, so the output's lies on top.
    g.saveState();
    g.reduceClipRegion(plot.toNearestInt());
    if (reference != nullptr)
    {
        g.setColour(inputColour.withAlpha(0.45f));
        g.strokePath(spectrumCurve(*reference, plot, highestFrequency, topDecibels), juce::PathStrokeType(1.2f));
    }
    g.setColour(colour);
    g.strokePath(spectrumCurve(shown, plot, highestFrequency, topDecibels), juce::PathStrokeType(1.6f));
    g.restoreState();

    if (reference != nullptr)
    {
        g.setFont(textFont(14.0f));
        const auto legend = juce::Rectangle<float>(plot.getRight() - 150.0f, plot.getY() + 8.0f, 140.0f, 44.0f);
        g.setColour(panelBackground.withAlpha(0.85f));
        g.fillRect(legend);
        g.setColour(colour);
        g.fillRect(legend.getX() + 8.0f, legend.getY() + 12.0f, 18.0f, 3.0f);
        g.setColour(inputColour.withAlpha(0.6f));
        g.fillRect(legend.getX() + 8.0f, legend.getY() + 31.0f, 18.0f, 3.0f);
        g.setColour(textColour);
        g.drawText("output", legend.withTrimmedLeft(34.0f).withHeight(24.0f), juce::Justification::centredLeft);
        g.drawText("input", legend.withTrimmedLeft(34.0f).withTrimmedTop(20.0f).withHeight(24.0f),
                   juce::Justification::centredLeft);
    }
}

} // namespace

// Both traces span the same timeline, so a column stands for the same moment in both. Each counts
// its own position, so input and output blocks may be added in either order.
RenderPicture::RenderPicture(std::int64_t timelineLength, double rate)
    : sampleRate(rate), input(std::make_unique<Trace>(timelineLength, rate)),
      output(std::make_unique<Trace>(timelineLength, rate))
{
}

// Defaulted here, below the definition of Trace, because destroying the traces needs the complete
// type.
RenderPicture::~RenderPicture() = default;

void RenderPicture::addInput(const juce::AudioBuffer<float>& block, int frames)
{
    input->add(block, frames);
}

void RenderPicture::addOutput(const juce::AudioBuffer<float>& block, int frames)
{
    output->add(block, frames);
}

// Narrows only the time axis; the columns, peaks and spectra keep all they were given.
void RenderPicture::endAt(std::int64_t frames)
{
    input->endAt(frames, sampleRate);
    output->endAt(frames, sampleRate);
}

juce::Image RenderPicture::draw(const juce::AudioBuffer<float>& inputSamples,
                                const juce::AudioBuffer<float>& outputSamples, double rate, const std::string& title)
{
    // The longer signal sets the timeline; the shorter one leaves its last columns unmarked, and
    // those are not drawn.
    RenderPicture picture(std::max(inputSamples.getNumSamples(), outputSamples.getNumSamples()), rate);
    picture.addInput(inputSamples, inputSamples.getNumSamples());
    picture.addOutput(outputSamples, outputSamples.getNumSamples());
    return picture.draw(title);
}

juce::Image RenderPicture::draw(const std::string& title) const
{
    juce::Image picture(juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(picture);
    g.fillAll(background);
    g.setColour(textColour);
    g.setFont(textFont(22.0f).boldened());
    g.drawText(juce::String(title), 20, 8, width - 40, 36, juce::Justification::centredLeft);

    const int half = width / 2;
    const int top = 50;
    const int rowHeight = (height - top) / 2;
    drawWaveform(g, {0, top, half, rowHeight}, "Input: waveform", *input, inputColour);
    drawWaveform(g, {half, top, half, rowHeight}, "Output: waveform", *output, outputColour);

    const Spectrum inputSpectrum = input->spectrum.result();
    const Spectrum outputSpectrum = output->spectrum.result();
    const double loudest =
        std::max(inputSpectrum.peakDecibels(0.0, sampleRate / 2.0), outputSpectrum.peakDecibels(0.0, sampleRate / 2.0));
    // Samples near the largest float overflow the spectrum: its scale stays where a float's
    // loudest sample is (about +771 dBFS), or its grid would be drawn down from infinity for ever.
    constexpr double loudestShown = 780.0;
    // Rounded up to a multiple of 10: a loudest bin at 3.5 dB puts 10 on top. Anything at or below
    // 0 dB, silence included, gets 0. NaN is sorted out first because clamp would pass it through.
    const double topDecibels =
        std::isnan(loudest) ? 0.0 : std::clamp(10.0 * std::ceil(loudest / 10.0), 0.0, loudestShown);
    drawSpectrum(g, {0, top + rowHeight, half, rowHeight}, "Input: spectrum (average)", inputSpectrum, inputColour,
                 nullptr, topDecibels);
    drawSpectrum(g, {half, top + rowHeight, half, rowHeight}, "Output: spectrum (average)", outputSpectrum,
                 outputColour, &inputSpectrum, topDecibels);
    return picture;
}

// Expects a file already opened and leaves the commit to its caller; on failure it discards the
// file itself.
bool RenderPicture::writePng(const juce::Image& picture, OutputFile& file, const std::string& path, std::string& error)
{
    const std::unique_ptr<juce::OutputStream> stream = file.createStream();
    juce::PNGImageFormat png;
    // JUCE's PNG writer does not look at what its stream's writes answer: the file does.
    const bool written = png.writeImageToStream(picture, *stream);
    stream->flush();
    if (!written || file.failed())
    {
        file.discard();
        error = "cannot write " + path + " (disk full?)";
        return false;
    }
    return true;
}

bool RenderPicture::writePng(const juce::Image& picture, const std::string& path, std::string& error)
{
    OutputFile file;
    // The chain stops at the first step that fails, so commit is reached only after the picture
    // was written in full.
    return file.open(path, error) && writePng(picture, file, path, error) && file.commit(error);
}

} // namespace Render
