/*
 * Turns incoming audio into chord names in the log. process filters the mono sum, keeps one sample
 * in every decimation and hands it to write, which stores it in both half-overlapping frames. A
 * full frame that is loud enough goes to analyse, which transforms it in place, asks the
 * chromagram for the chord and passes the text to queueLine; idle later empties that queue.
 * resetAnalysis sets the counters, cutoff and frame positions process relies on, but keeps queued
 * lines and analysisCount.
 */
#include "dsplib/effects/analysis/ChordDisplay.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/core/kxText.h"
#include "dspblocks/fft/OverlapFFT.h"

namespace Fenn::Q7M {

namespace {

/** Bins kept of each spectrum: up to about 2.9 kHz of the decimated 7350 Hz band. */
constexpr int lastBin = 819;

} // namespace

ChordDisplay::ChordDisplay(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    // A Hann window: 0 at index 0, 1 at index 1024. It fades the frame edges, which would
    // otherwise smear energy across the bins.
    for (int i = 0; i < frameSize; ++i)
        window[static_cast<std::size_t>(i)] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / frameSize);
    resetAnalysis();
}

ChordDisplay::~ChordDisplay() = default;

bool ChordDisplay::setStreamInfo(kxStreamInfo* info)
{
    // The base class goes first because resetAnalysis works from sampleRate. The reset writes
    // plain members that process also uses, so the two must not run at the same time.
    Q7Effect::setStreamInfo(info);
    resetAnalysis();
    return true;
}

void ChordDisplay::resetAnalysis() noexcept
{
    // Below 4 kHz the rounding would give no decimation at all (a division by zero).
    decimation = std::max(static_cast<std::int32_t>(sampleRate / 8000.0f + 0.5f), 1);
    decimationCounter = decimation;
    decimatedRate = sampleRate / static_cast<float>(decimation);
    splitter.reset();
    // The cutoff shrinks with the decimation, so that what lies above the reduced band is filtered
    // out before samples are dropped. At 44100 Hz the factor is 6 and the value about 0.078.
    splitter.setCutoff(0.47 / decimation);
    frameA.data.fill(0.0f);
    frameB.data.fill(0.0f);
    // Starting A half full makes the frames finish in turn, 1024 decimated samples apart. A's
    // first frame has zeros in its first half.
    frameA.position = frameSize / 2;
    frameB.position = 0;
    frameA.peak = frameB.peak = 0.0f;
}

void ChordDisplay::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                           std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
        return;
    const float* left = io.in(0);
    const float* right = io.in(1);
    io.passDry();
    // A zero rate would divide by zero in analyse. The dry signal has already been copied by then.
    if (!(decimatedRate > 0.0f))
        return;

    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // A broken sample would stay in the filter for good: the analysis skips it.
        const float mono = finiteOrZero((left[i] + right[i] + 1e-8f) * 0.5f);
        // The filter needs every input sample, also those dropped below, to keep its state right.
        // The counter lives on between calls, so block sizes do not shift the decimation.
        const float low = static_cast<float>(splitter.process(mono).low);
        if (--decimationCounter > 0)
            continue;
        decimationCounter = decimation;
        write(frameA, low);
        write(frameB, low);
    }
}

void ChordDisplay::write(Frame& frame, float sample) noexcept
{
    frame.peak = std::max(frame.peak, std::fabs(sample));
    const auto at = static_cast<std::size_t>(frame.position);
    frame.data[2 * at] = window[at] * sample;
    // Must be cleared each time, as the last transform left its results in this array.
    frame.data[2 * at + 1] = 0.0f;
    if (++frame.position < frameSize)
        return;
    // Silence (and the near silence of a fading tail) names no chord.
    if (frame.peak > 0.001f)
        analyse(frame);
    frame.position = 0;
    frame.peak = 0.0f;
}

void ChordDisplay::analyse(Frame& frame) noexcept
{
    float* data = frame.data.data();
    complexFFT(data, frameSize, false);
    // Packing the magnitudes into the same array is sound going upwards: bin i writes index i and
    // reads 2i and 2i + 1, so no unread value is overwritten.
    for (int i = 0; i <= lastBin; ++i)
        data[i] = std::sqrt(data[2 * i] * data[2 * i] + data[2 * i + 1] * data[2 * i + 1]);

    // From 70 Hz up: the bins below have too few of their harmonics' octaves in range.
    const int firstBin = static_cast<int>(143360.0f / decimatedRate + 0.5f);
    chromagram.accumulateHarmonicProduct(data, firstBin, lastBin, decimatedRate / static_cast<double>(frameSize));
    bool minor = false;
    const int root = chromagram.detectChord(&minor);
    chromagram.normalise();

    char line[lineSize];
    for (int c = 0; c < Chromagram::numClasses; ++c)
    {
        const float v = chromagram.value(c);
        // Size 2 leaves room for one digit and a terminator, which the next write covers. The root
        // lifts weak classes: 0.25 gives 4.5, printed as 4. Testing for zero also catches -0,
        // whose sign would otherwise take the digit's place.
        kxFormat(line + c, 2, "%.0f", v == 0.0f ? 0.0 : 9.0 * std::sqrt(static_cast<double>(v)));
    }
    kxFormat(line + Chromagram::numClasses, sizeof line - Chromagram::numClasses, " %s%s", Chromagram::chordNames[root],
             minor ? "m" : "");
    queueLine(line);
    ++analysisCount;
}

void ChordDisplay::queueLine(const char* line) noexcept
{
    const std::uint32_t written = linesWritten.load(std::memory_order_relaxed);
    // The counters run freely and the unsigned difference stays right when they wrap: 18 written
    // and 2 read means 16 waiting, so full. The acquire pairs with idle's release, so a slot is
    // reused only after it has been read.
    if (written - linesRead.load(std::memory_order_acquire) >= pendingLines)
        return;
    kxCopyTextInto(lines[written % pendingLines].data(), lineSize, line);
    // Published after the copy, so idle cannot see a half-written line.
    linesWritten.store(written + 1, std::memory_order_release);
}

void ChordDisplay::idle()
{
    // Read once: lines queued during the loop wait for the next call.
    const std::uint32_t written = linesWritten.load(std::memory_order_acquire);
    for (std::uint32_t read = linesRead.load(std::memory_order_relaxed); read != written; ++read)
    {
        logMessage(kxLogAlways, "%s", lines[read % pendingLines].data());
        // The slot is given back only after logMessage has returned, since process may overwrite
        // it from here on.
        linesRead.store(read + 1, std::memory_order_release);
    }
    Q7Effect::idle();
}

} // namespace Fenn::Q7M
