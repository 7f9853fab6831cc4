// The generated signals, the spectrum that measures them, the progress bar and the
// picture of a render.
#include "tests/support/TemporaryFolder.h"
#include "tools/render/ProgressBar.h"
#include "tools/render/RenderPicture.h"
#include "tools/render/FrequencyLevels.h"
#include "tools/render/TestSignal.h"
#include "tools/render/tests/Watchdog.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace Render;

namespace {

// Gives a signal of known level and frequency, the same in both channels. The phase is worked out
// afresh from the sample's index in double precision, so no error builds up over a long buffer.
// The amplitude is not limited, which lets a test ask for samples near the largest float.
juce::AudioBuffer<float> sineBuffer(double frequency, float amplitude, double sampleRate, int length)
{
    juce::AudioBuffer<float> buffer(2, length);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample(channel, i,
                             amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency *
                                                                     i / sampleRate)));
    return buffer;
}

// Compares bit for bit, with no tolerance, so even 0 and -0 count as different. The shapes are
// compared first because memcmp would otherwise read past the end of the shorter buffer.
bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        if (std::memcmp(a.getReadPointer(channel), b.getReadPointer(channel),
                        sizeof(float) * static_cast<std::size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}

/**
 * What print writes to a terminal: the far end of a pseudo-terminal, read on a thread of
 * its own while print writes (a terminal holds only a few kilobytes unread), in raw mode
 * so that its line ends come as written.
 */
std::string printedOnATerminal(const std::function<void(std::FILE*)>& print)
{
    // O_NOCTTY, here and on the far end, keeps the pseudo-terminal from becoming the controlling
    // terminal of the test program.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    // The far end can be opened only after it has been granted and unlocked, in this order. The
    // text returned on failure holds no bar, so a caller looking for one fails as well.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return "no terminal";
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    // Without raw mode the terminal turns each "\n" into "\r\n". That would break the search for
    // "60.0 s\n" and add to the carriage returns counted as redraws.
    termios raw = {};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);
    std::string text;
    // Only this thread touches text until it is joined, so no lock is needed.
    std::thread reader([&] {
        char buffer[4096];
        // Once the terminal's end is closed and all is read, a read fails (EIO).
        for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
    });
    // The stream takes over the descriptor, so fclose below is what closes the terminal's end.
    std::FILE* file = ::fdopen(terminal, "w");
    print(file);
    // Has to come before the join: it flushes what is still buffered and closes the far end, which
    // is what ends the reader's loop. The other way round, join would wait for ever.
    std::fclose(file);
    reader.join();
    ::close(master);
    return text;
}

// The counterpart of printedOnATerminal: the stream is an ordinary temporary file, which the
// system removes when it is closed.
std::string printedBy(const std::function<void(std::FILE*)>& print)
{
    std::FILE* file = std::tmpfile();
    print(file);
    // A stream that was written to must be repositioned before it is read; this also flushes the
    // text.
    std::rewind(file);
    std::string text;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(file)) != EOF;)
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

} // namespace

TEST(TestSignalTest, EverySignalIsTheSameOnEveryCallAndStaysBelowFullScale)
{
    for (const SignalKind kind : {SignalKind::Sweep, SignalKind::Noise, SignalKind::Drums})
    {
        // Two separate calls with the same arguments; a noise seeded from the clock, or state left
        // over from the first call, would make them differ.
        const auto first = testSignal(kind, 48000.0, 2.0, 120.0);
        const auto second = testSignal(kind, 48000.0, 2.0, 120.0);
        EXPECT_EQ(first.getNumSamples(), 96000);
        EXPECT_TRUE(sameSamples(first, second)) << static_cast<int>(kind) << ": renders must be comparable";
        const float peak = first.getMagnitude(0, first.getNumSamples());
        // The lower bound rules out a silent signal, which would pass the other checks. The small
        // margin in the upper bound allows for float rounding at a peak of exactly 0.8.
        EXPECT_GT(peak, 0.2f) << static_cast<int>(kind);
        EXPECT_LE(peak, 0.8f + 1e-6f) << static_cast<int>(kind);
    }
}

TEST(TestSignalTest, TheSweepCoversTheAudibleRangeAndTheDrumsFollowTheTempo)
{
    const Spectrum sweep(testSignal(SignalKind::Sweep, 48000.0, 8.0, 120.0), 48000.0);
    // Each band reaches 3 % to either side, for example 970 to 1030 Hz. The threshold is low
    // because a sweep spends only a small part of its 8 s in any one band.
    for (const double frequency : {50.0, 100.0, 1000.0, 10000.0, 18000.0})
        EXPECT_GT(sweep.peakDecibels(frequency * 0.97, frequency * 1.03), -50.0) << frequency << " Hz";

    // At 120 beats per minute the snare-like hit of the second beat starts at 0.5 s, out of near silence.
    const auto drums = testSignal(SignalKind::Drums, 48000.0, 1.0, 120.0);
    // Compares the 10 ms from 0.5 s with the 10 ms just before: 480 samples from 24000 and from
    // 23520. A factor of ten is 20 dB.
    EXPECT_GT(drums.getMagnitude(0, 24000, 480), 10.0f * drums.getMagnitude(0, 23520, 480));
    // At 60 beats per minute the second beat falls at 1.0 s, just past the end of this buffer.
    const auto slower = testSignal(SignalKind::Drums, 48000.0, 1.0, 60.0);
    EXPECT_LT(slower.getMagnitude(0, 24000, 480), drums.getMagnitude(0, 24000, 480)) << "at 60 it comes later";
}

TEST(TestSignalTest, EverySignalIsTheSameInBlocksOfAnySize)
{
    for (const SignalKind kind : {SignalKind::Sweep, SignalKind::Noise, SignalKind::Drums})
    {
        // The numbers are chosen to be awkward: a beat at 133 per minute lasts about 19894.7
        // samples, so beats fall between samples and inside blocks.
        const auto whole = testSignal(kind, 44100.0, 1.5, 133.0);
        // For the 66150 samples, blocks of 333 leave a last one of 216 and blocks of 4096 one of
        // 614, while blocks of 1 force everything to be carried from call to call.
        for (const int blockSize : {1, 333, 4096})
        {
            // A new generator for each block size, since next continues from where the last call
            // stopped.
            SignalGenerator generator(kind, 44100.0, 1.5, 133.0);
            ASSERT_EQ(generator.length(), whole.getNumSamples());
            juce::AudioBuffer<float> pieces(2, whole.getNumSamples());
            juce::AudioBuffer<float> block(2, blockSize);
            for (int done = 0; done < whole.getNumSamples(); done += blockSize)
            {
                const int frames = std::min(blockSize, whole.getNumSamples() - done);
                generator.next(block, frames);
                for (int channel = 0; channel < 2; ++channel)
                    pieces.copyFrom(channel, done, block, channel, 0, frames);
            }
            EXPECT_TRUE(sameSamples(whole, pieces)) << static_cast<int>(kind) << " in blocks of " << blockSize;
        }
    }
}

TEST(SpectrumTest, AFullScaleSineReadsZeroDecibelsAtItsFrequency)
{
    const Spectrum spectrum(sineBuffer(1000.0, 1.0f, 48000.0, 48000), 48000.0);
    // The tolerance leaves room for a sine that falls between two bins of the spectrum.
    EXPECT_NEAR(spectrum.peakDecibels(980.0, 1020.0), 0.0, 1.5);
    EXPECT_LT(spectrum.peakDecibels(2000.0, 20000.0), -80.0);
    const Spectrum quieter(sineBuffer(1000.0, 0.1f, 48000.0, 48000), 48000.0);
    // A tenth of the amplitude is 20 * log10(0.1) = -20 dB.
    EXPECT_NEAR(quieter.peakDecibels(980.0, 1020.0), -20.0, 1.5);
    const Spectrum silence(juce::AudioBuffer<float>(2, 100), 48000.0);
    EXPECT_TRUE(std::isfinite(silence.peakDecibels(0.0, 24000.0))) << "silence reads the floor, not minus infinity";
}

TEST(SpectrumTest, TheAverageOfBlocksIsTheSpectrumOfTheWholeSignal)
{
    const auto drums = testSignal(SignalKind::Drums, 48000.0, 0.7, 120.0);
    // Far shorter than the drums: its 100 samples fit whole into one block of 1000 or 8192, but
    // take 15 blocks of 7, the last with 2 samples.
    const auto tiny = sineBuffer(3000.0, 0.5f, 48000.0, 100);
    for (const auto* signal : {&drums, &tiny})
    {
        const Spectrum whole(*signal, 48000.0);
        for (const int blockSize : {7, 1000, 8192})
        {
            // Made anew for each block size because it gathers everything added to it.
            Spectrum::Average average(2, 48000.0);
            juce::AudioBuffer<float> block(2, blockSize);
            for (int done = 0; done < signal->getNumSamples(); done += blockSize)
            {
                const int frames = std::min(blockSize, signal->getNumSamples() - done);
                for (int channel = 0; channel < 2; ++channel)
                    block.copyFrom(channel, 0, *signal, channel, done, frames);
                average.add(block, frames);
            }
            const Spectrum pieces = average.result();
            ASSERT_EQ(pieces.numBins(), whole.numBins());
            // Exact equality is meant: the blocks have to go through the same arithmetic in the
            // same order as the whole signal, wherever their borders fall.
            for (int bin = 0; bin < whole.numBins(); ++bin)
                ASSERT_EQ(pieces.decibelsAt(bin), whole.decibelsAt(bin))
                    << signal->getNumSamples() << " samples in blocks of " << blockSize << ", bin " << bin;
        }
    }
}

TEST(ProgressBarTest, OnlyLongRendersShowABarAndItEndsAtAHundredPercent)
{
    const std::string shortRender = printedBy([](std::FILE* out) {
        ProgressBar bar(48000 * 5, 48000.0, true, out);
        bar.update(48000);
        bar.finish();
    });
    EXPECT_EQ(shortRender, "");

    const std::string quiet = printedBy([](std::FILE* out) {
        ProgressBar bar(48000 * 60, 48000.0, false, out);
        bar.update(48000);
        bar.finish();
    });
    EXPECT_EQ(quiet, "") << "--quiet";

    const std::string longRender = printedOnATerminal([](std::FILE* out) {
        ProgressBar bar(48000 * 60, 48000.0, true, out);
        // 2,880,000 frames are exactly 5625 blocks, so the last update reports the full length.
        for (int block = 0; block < 60 * 48000; block += 512)
            bar.update(block + 512);
        bar.finish();
    });
    EXPECT_NE(longRender.find(" 50%"), std::string::npos);
    EXPECT_NE(longRender.find("100%  60.0 of 60.0 s\n"), std::string::npos)
        << longRender.substr(longRender.size() - 80);
    // 5625 updates may give no more than 101 carriage returns, one for each percent from 0 to 100.
    EXPECT_LE(std::count(longRender.begin(), longRender.end(), '\r'), 101) << "at most one redraw per percent";
}

// A job's log, a file or a pipe, would hold the bar's every frame on one line.
TEST(ProgressBarTest, TheBarIsDrawnOnATerminalAndNowhereElse)
{
    // The same long render goes to all three destinations, so only the kind of stream can make the
    // difference.
    const auto longRender = [](std::FILE* out) {
        ProgressBar bar(48000 * 60, 48000.0, true, out);
        for (int block = 0; block < 60 * 48000; block += 512)
            bar.update(block + 512);
        bar.finish();
    };
    EXPECT_NE(printedOnATerminal(longRender).find("100%  60.0 of 60.0 s"), std::string::npos) << "a terminal";
    EXPECT_EQ(printedBy(longRender), "") << "a file";
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    std::FILE* pipe = ::fdopen(ends[1], "w");
    longRender(pipe);
    // Closes the pipe's only writing end, so the read below meets the end of the data and returns
    // 0. With that end still open, the read would wait for ever on an empty pipe.
    std::fclose(pipe);
    char first = 0;
    EXPECT_EQ(::read(ends[0], &first, 1), 0) << "a pipe";
    ::close(ends[0]);
}

TEST(RenderPictureTest, ThePictureShowsBothSignalsAndIsWrittenAsAPng)
{
    const auto input = sineBuffer(100.0, 0.5f, 48000.0, 48000);
    // Twice as long as the input, like a render with a tail.
    auto output = sineBuffer(100.0, 0.25f, 48000.0, 96000);
    const juce::Image picture = RenderPicture::draw(input, output, 48000.0, "a test");
    ASSERT_EQ(picture.getWidth(), RenderPicture::width);
    ASSERT_EQ(picture.getHeight(), RenderPicture::height);

    // The middle of each waveform panel carries its signal's colour.
    const auto colourCount = [&picture](juce::Rectangle<int> area, juce::Colour colour) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += (picture.getPixelAt(x, y).getARGB() | 0xff000000u) == colour.getARGB() ? 1 : 0;
        return count;
    };
    // The area holds 50,000 pixels, so 1000 asks for a visible waveform without fixing its shape.
    EXPECT_GT(colourCount({100, 200, 500, 100}, juce::Colour(0xff58a6ff)), 1000) << "the input's waveform";
    EXPECT_GT(colourCount({900, 200, 500, 100}, juce::Colour(0xffffa657)), 1000) << "the output's waveform";

    TestSupport::TemporaryFolder folder;
    std::string error;
    ASSERT_TRUE(RenderPicture::writePng(picture, folder.file("p.png"), error)) << error;
    const juce::Image read = juce::ImageFileFormat::loadFrom(juce::File(folder.file("p.png")));
    EXPECT_EQ(read.getWidth(), RenderPicture::width);
    // A plain file stands where the path needs a folder, so the writing fails whatever rights the
    // test runs with.
    folder.write("file", "x");
    EXPECT_FALSE(RenderPicture::writePng(picture, folder.file("file/p.png"), error));
    EXPECT_NE(error.find(folder.file("file/p.png")), std::string::npos) << error;
}

TEST(RenderPictureTest, APictureGatheredBlockByBlockIsThePictureOfTheWholeSignals)
{
    const auto input = testSignal(SignalKind::Drums, 48000.0, 1.3, 120.0);
    auto output = sineBuffer(250.0, 0.3f, 48000.0, 48000 * 2);
    // Only the left channel gets the drums, so the output's two channels differ and a mix-up
    // between them would change the picture.
    output.addFrom(0, 0, input, 0, 0, input.getNumSamples(), 0.5f);
    const juce::Image whole = RenderPicture::draw(input, output, 48000.0, "blocks");

    RenderPicture gathered(output.getNumSamples(), 48000.0);
    juce::AudioBuffer<float> block(2, 512);
    for (int done = 0; done < output.getNumSamples(); done += 512)
    {
        const int frames = std::min(512, output.getNumSamples() - done);
        // The input ends first, after 62400 samples. The block at 61952 still takes 448 of them;
        // at 62464 the difference is -64 and is clamped to 0. The start of the copy is limited as
        // well, so that it never lies beyond the input's end.
        const int fromInput = std::clamp(input.getNumSamples() - done, 0, frames);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, input, channel, std::min(done, input.getNumSamples()), fromInput);
        // The input has to be handed over before the output is copied into the same block.
        gathered.addInput(block, fromInput);
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, output, channel, done, frames);
        gathered.addOutput(block, frames);
    }
    const juce::Image pieces = gathered.draw("blocks");
    // Counts over the whole picture instead of stopping at the first difference, so a failure
    // tells a stray pixel from a wrong panel.
    int differing = 0;
    for (int y = 0; y < RenderPicture::height; ++y)
        for (int x = 0; x < RenderPicture::width; ++x)
            differing += whole.getPixelAt(x, y) != pieces.getPixelAt(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels differ";
}

TEST(RenderPictureTest, ARenderThatEndsBeforeItsLongestTailSpansItsTimeAxisOverWhatWasRendered)
{
    // A tail that ends when quiet: the waveform fills the panel to its right edge instead
    // of leaving the seconds that were never rendered blank.
    const auto output = sineBuffer(100.0, 0.25f, 48000.0, 48000);
    const auto colourCount = [](const juce::Image& picture, juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += (picture.getPixelAt(x, y).getARGB() | 0xff000000u) == 0xffffa657u ? 1 : 0;
        return count;
    };
    const juce::Rectangle<int> rightOfTheOutputPanel{1350, 200, 50, 100};
    // Made for three seconds, of which only one is added below.
    RenderPicture ended(3 * 48000, 48000.0);
    juce::AudioBuffer<float> none(2, 1);
    ended.addInput(none, 0);
    ended.addOutput(output, output.getNumSamples());
    // Drawn first without endAt, to show that the right edge is empty until the end is moved.
    // Drawing leaves what was gathered in place, so the same picture can be drawn again
    // afterwards.
    EXPECT_EQ(colourCount(ended.draw("ended"), rightOfTheOutputPanel), 0) << "a third of the axis drawn";
    // Moves the end of the axis from 144000 to 48000 samples, so the one second that was added
    // takes the full width.
    ended.endAt(output.getNumSamples());
    const juce::Image drawn = ended.draw("ended");
    EXPECT_GT(colourCount(drawn, rightOfTheOutputPanel), 100) << "the rendered second spans the axis";
}

TEST(RenderPictureTest, SignalsAtTheLargestFloatsAreDrawnAsAnyOther)
{
    // Finite samples whose power no float holds: the spectrum's scale went up to infinity
    // and its grid was drawn down from there for ever.
    const juce::AudioBuffer<float> huge = sineBuffer(1000.0, 3.0e38f, 48000.0, 4800);
    // Stands before the drawing so that it is in place while draw runs: a draw that never returns
    // would never reach the check below. A sample of 3e38 is still a finite float, but its square,
    // 9e76, is far beyond the largest one.
    const RenderTestSupport::Watchdog watchdog("drawing signals of 3e38");
    const juce::Image picture = RenderPicture::draw(huge, huge, 48000.0, "huge");
    EXPECT_EQ(picture.getWidth(), RenderPicture::width);
}
