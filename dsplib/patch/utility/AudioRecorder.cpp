/*
 * Records the stereo input into an interleaved ring while passing it through, draws a peak
 * overview of it, and after a stop plays or saves the last bars as a loop. setParameter only notes
 * what is requested; process carries it out, so a requested and an applied state exist side by
 * side. setStreamInfo must run first because it allocates the ring, and until then process just
 * passes the signal on. Ring positions count floats and not frames, so they stay even. getData and
 * setData serve the display, and the save request ends in saveLoop.
 */
#include "dsplib/patch/utility/AudioRecorder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/files/Q7PathHandler.h"
#include "dsplib/patch/maps/SamplePathRules.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/wav/WavWriter.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString barsType("1 Bar|2 Bars|4 Bars", -1);
const kxParameterTypeString modeType("Record|Pause|Play", -1);
const kxParameterTypedB compensateType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeString scrollType("Per Bar|Continuous", -1);

const kxParameterInfo recorderParameters[AudioRecorder::NumParameters] = {
    {"Bars", "Bars", &barsType, nullptr, 0, 0, 0.5f, 3},
    {"Mode", "Mode", &modeType, nullptr, 1, 0, 0.0f, 3},
    {"CompensateVolume", "internal use only!", &compensateType, nullptr, 2, 0, 0.5f, 3},
    {"OverviewScrollMode", "Scroll Mode", &scrollType, nullptr, 3, 0, 0.0f, 3},
};

constexpr std::int32_t ringSeconds = 16;

/** 1 - (1 - x)^8: small peaks stay visible in the overview. */
float compressHigh(float x) noexcept
{
    // Each pass squares the distance to 1, so three passes give the eighth power: 0.1 becomes
    // 0.19, then 0.344, then 0.57.
    for (int i = 0; i < 3; ++i)
        x = x * (2.0f - x);
    return x;
}

/** (1 + x)^8 - 1, the same for the troughs. */
float compressLow(float x) noexcept
{
    // The mirror image for -1..0: -0.1 becomes about -0.57, and -1 stays -1.
    for (int i = 0; i < 3; ++i)
        x = x * (x + 2.0f);
    return x;
}

std::int32_t toHalf(float v) noexcept
{
    // The range is symmetric, so -32768 does not occur, and the cast truncates towards zero: 0.5
    // gives 16383.
    const float scaled = std::clamp(v * 32767.0f, -32767.0f, 32767.0f);
    return static_cast<std::int32_t>(scaled);
}

std::uint32_t packPoint(std::int32_t lower, std::int32_t upper) noexcept
{
    // The detour through 16 bits stops a negative trough from spreading its sign bits over the
    // peak: lower -1 and upper 1 give 0x0001FFFF.
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(upper)) << 16) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(lower));
}

std::int32_t upperOf(std::uint32_t point) noexcept
{
    return static_cast<std::int16_t>(point >> 16);
}

std::int32_t lowerOf(std::uint32_t point) noexcept
{
    return static_cast<std::int16_t>(point & 0xFFFF);
}

std::int32_t wrap(std::int64_t position, std::int32_t length) noexcept
{
    // The remainder takes the sign of the position, so negative results are lifted by one length:
    // -4 in a ring of 10 gives 6. The length must not be 0.
    const std::int64_t r = position % length;
    return static_cast<std::int32_t>(r < 0 ? r + length : r);
}

} // namespace

AudioRecorder::AudioRecorder(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    initParameters(recorderParameters, NumParameters, NumParameters);
    // Only the length is worked out here. The ring itself is allocated in setStreamInfo.
    if (info)
        ringLength = 2 * ringSeconds * static_cast<std::int32_t>(info->sampleRate);
}

AudioRecorder::~AudioRecorder() = default;

void AudioRecorder::clearOverview() noexcept
{
    for (auto& level : overview)
        std::fill(std::begin(level), std::end(level), 0u);
    std::fill(std::begin(overviewPosition), std::end(overviewPosition), 0);
}

void AudioRecorder::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    switch (index)
    {
    case Bars:
        // Items 0, 1 and 2 become 1, 2 and 4 bars. The counter moves because KeyOverview now
        // answers from another level.
        bars = 1 << barsType.normalisedToIndex(value);
        ++overviewCounter;
        break;
    case Mode:
    {
        const std::int32_t item = modeType.normalisedToIndex(value);
        // Record after a stop starts afresh; the record position stays where it was.
        if (item == Record && stopRequested)
        {
            clearOverview();
            if (ring)
                std::fill(ring.get(), ring.get() + allocatedLength, 0.0f);
        }
        // These are requests only. process ends the recording at a bar line and starts playback
        // after that; Pause is a stop without playback.
        stopRequested = item != Record;
        playRequested = item == Play;
        break;
    }
    case CompensateVolume:
    {
        // 0.5 gives unity, and 1 gives a play gain of 4 with a record gain of 0.25, so playback
        // undoes the recording gain. At 0.05 the reciprocal is just 100, where it is held for
        // lower values; this also avoids dividing by zero.
        const float g = 4.0f * value * value;
        playGain = g;
        recordGain = value > 0.05f ? 1.0f / g : 100.0f;
        break;
    }
    case OverviewScrollMode: continuousScroll = value >= 0.5f; break;
    default: break;
    }
}

void AudioRecorder::updateBarLength() noexcept
{
    // The increment is overview points per sample. With a width of 400 and a bar of 96000 samples
    // it is 1/240, one point for every 240 samples. Without a bar length it is 0 and no points are
    // made.
    samplesPerBar = streamInfo ? streamInfo->beatsPerBar * streamInfo->samplesPerBeat : 0.0;
    pointIncrement = samplesPerBar > 0.0 ? static_cast<float>(overviewWidth / samplesPerBar) : 0.0f;
}

bool AudioRecorder::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    ringLength = 2 * ringSeconds * static_cast<std::int32_t>(sampleRate);
    // At 48000 Hz the length is 1536000 floats, 16 seconds of stereo. The memory is replaced only
    // when the length changes, but the contents are cleared either way.
    if (ringLength != allocatedLength)
    {
        ring = ringLength > 0 ? std::make_unique<float[]>(static_cast<std::size_t>(ringLength)) : nullptr;
        allocatedLength = ringLength;
    }
    if (ring)
        std::fill(ring.get(), ring.get() + allocatedLength, 0.0f);
    recordPosition = playPosition = barStartPosition = 0;
    clearOverview();
    barPositionAtLastPoint = 0.0;
    runningMin = runningMax = pointPhase = 0.0f;
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    // Taking over the requested states leaves no stop waiting for a bar line. If Play is set,
    // process still works out the loop start, because both positions are 0 and equal positions
    // restart it.
    stopApplied = stopRequested;
    playApplied = playRequested;
    // Hosts call tempoChanged after this; until they do, the stream's bar length holds.
    updateBarLength();
    return true;
}

void AudioRecorder::tempoChanged(std::uint64_t, double)
{
    updateBarLength();
}

double AudioRecorder::positionInBar() const noexcept
{
    if (streamInfo == nullptr || streamInfo->beatsPerBar <= 0.0)
        return 0.0;
    // fmod keeps the sign, so a song position one beat before the bar start gives -1, which
    // becomes 3 in a bar of 4 beats.
    const double q = std::fmod(streamInfo->songPosition - streamInfo->barStartPosition, streamInfo->beatsPerBar);
    return q < 0.0 ? q + streamInfo->beatsPerBar : q;
}

std::int32_t AudioRecorder::storePoint(std::int32_t level, std::uint32_t point) noexcept
{
    // Each level is a ring of 2 W points stored twice, 2 W apart, so that a reader finds its W
    // points in one piece. With W = 100 and at = 30, the point goes to 30 and 230, and 130 and 330
    // are blanked.
    const std::int32_t w = overviewWidth;
    std::int32_t at = overviewPosition[level];
    if (at >= 2 * w)
        at = 0; // the width shrank since the last point
    std::uint32_t* points = overview[level];
    points[at] = point;
    points[at + 2 * w] = point;
    // The blank stretch ahead of the newest point, in both copies of the ring.
    points[(at + 3 * w) % (4 * w)] = 0;
    points[at + w] = 0;
    overviewPosition[level] = at + 1 == 2 * w ? 0 : at + 1;
    // The slot just written is returned, not the next one, because the caller needs its parity to
    // find finished pairs.
    return at;
}

// Called once per recorded sample. It gathers the extremes until a point is due, then stores it
// and passes finished pairs on to the coarser levels.
void AudioRecorder::overviewStep(float m, std::int64_t sampleInBlock) noexcept
{
    runningMax = std::max(runningMax, m);
    runningMin = std::min(runningMin, m);
    pointPhase += pointIncrement;
    if (pointPhase < 1.0f)
        return;
    // The fraction is kept, so points do not drift against the bar when a point is not a whole
    // number of samples.
    pointPhase -= 1.0f;
    const float hi = compressHigh(runningMax);
    const float lo = compressLow(runningMin);
    const std::int32_t upper = hi > 1.0f ? 32767 : toHalf(hi);
    const std::int32_t lower = lo < -1.0f ? -32767 : toHalf(lo);
    // Both extremes restart at 0, so a point always spans the zero line even if the signal stayed
    // on one side of it.
    runningMin = runningMax = 0.0f;

    const std::int32_t before = overviewCounter;
    const std::int32_t first = storePoint(0, packPoint(lower, upper));
    if (bars == 1)
        ++overviewCounter;
    // An odd slot completes a pair: slots 6 and 7 merge into one point. W points therefore cover
    // one bar at level 0, two at level 1 and four at level 2. An odd slot also guarantees that
    // first - 1 exists.
    if (first % 2 == 1)
    {
        // Two neighbours of a level make one point of the next, coarser level.
        const std::uint32_t* fine = overview[0];
        const std::uint32_t merged = packPoint(std::min(lowerOf(fine[first - 1]), lowerOf(fine[first])),
                                               std::max(upperOf(fine[first - 1]), upperOf(fine[first])));
        const std::int32_t second = storePoint(1, merged);
        if (bars == 2)
            ++overviewCounter;
        if (second % 2 == 1)
        {
            const std::uint32_t* middle = overview[1];
            const std::uint32_t coarse = packPoint(std::min(lowerOf(middle[second - 1]), lowerOf(middle[second])),
                                                   std::max(upperOf(middle[second - 1]), upperOf(middle[second])));
            storePoint(2, coarse);
            ++overviewCounter;
        }
    }
    // The song position belongs to the start of the block, so the sample's offset is added in
    // beats. KeyOverview uses the result to align the view to the bar.
    if (overviewCounter != before && streamInfo && streamInfo->beatsPerBar > 0.0)
        barPositionAtLastPoint =
            std::fmod(streamInfo->songPosition + static_cast<double>(sampleInBlock) * streamInfo->beatsPerSample -
                          streamInfo->barStartPosition,
                      streamInfo->beatsPerBar);
}

void AudioRecorder::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (flags && (*flags & kxProcessInputSilent) == 0)
        *flags &= ~kxProcessOutputSilent;
    const auto [inL, inR, outL, outR] = io.stereo();
    // Without a ring of the expected length the input is only passed on, and copied only when the
    // buffers differ.
    if (ring == nullptr || streamInfo == nullptr || ringLength != allocatedLength)
    {
        if (inputs != outputs)
        {
            std::copy_n(inL, numSamples, outL);
            std::copy_n(inR, numSamples, outR);
        }
        return;
    }

    const double q = positionInBar();
    const double samplesPerBeat = streamInfo->samplesPerBeat;
    // While recording, this tracks where the current bar began in the ring. 1.5 beats of 24000
    // samples are 36000 frames, so it lies 72000 floats back. saveLoop ends its loop there as long
    // as no stop has taken effect.
    if (!stopApplied)
        barStartPosition = wrap(
            static_cast<std::int64_t>(recordPosition) - 2 * static_cast<std::int64_t>(q * samplesPerBeat), ringLength);

    // How many of this block's samples are still recorded.
    std::int64_t budget = 0;
    // Request and state agree, so the whole block is either recorded or not.
    if (stopRequested == stopApplied)
    {
        budget = stopApplied ? 0 : numSamples;
    }
    else if (stopRequested)
    {
        // A stop waits for the next bar line.
        const auto toBarLine = static_cast<std::int64_t>((streamInfo->beatsPerBar - q) * samplesPerBeat);
        if (toBarLine <= 0)
        {
            recordPosition = wrap(static_cast<std::int64_t>(recordPosition) + 2 * toBarLine, ringLength);
            stopApplied = true;
        }
        else if (toBarLine > numSamples)
        {
            // The bar line lies beyond this block. stopApplied stays false, so the next block
            // works out the distance again.
            budget = numSamples;
        }
        else
        {
            // The block is split at the bar line: with 300 of 512 samples left in the bar, 300 are
            // recorded and the other 212 are already paused or playing.
            budget = toBarLine;
            stopApplied = true;
        }
    }
    else
    {
        // Recording resumes with the first sample of the block and does not wait for a bar line.
        budget = numSamples;
        stopApplied = false;
    }

    for (std::int64_t j = 0; j < numSamples; ++j)
    {
        const float l = inL[j];
        const float r = inR[j];
        float left = l;
        float right = r;
        if (j < budget)
        {
            // A NaN or infinity would otherwise stay in the ring and reach the overview, playback
            // and the saved file.
            const float recordedL = finiteOrZero(l * recordGain);
            const float recordedR = finiteOrZero(r * recordGain);
            ring[static_cast<std::size_t>(recordPosition)] = recordedL;
            ring[static_cast<std::size_t>(recordPosition) + 1] = recordedR;
            recordPosition += 2;
            if (recordPosition >= ringLength)
                recordPosition = 0;
            // Playback after this recording must work out its loop start anew.
            playApplied = false;
            // The overview draws the mean of both channels, so opposite signals cancel in it.
            overviewStep((recordedL + recordedR) * 0.5f, j);
        }
        else
        {
            // An unfinished point is dropped, so the next recording does not begin with old
            // extremes.
            pointPhase = runningMin = runningMax = 0.0f;
            if (playRequested)
            {
                // The record position is where the recording ended, so reaching it means the loop
                // is over.
                if (!playApplied || playPosition == recordPosition)
                {
                    // The loop (re)starts: the last Bars bars before the stop.
                    std::int64_t loopFrames = static_cast<std::int64_t>(samplesPerBar) * bars;
                    // A loop too long for the ring is halved until it fits. Four bars of 4 beats
                    // at 40 BPM last 24 seconds, so two bars of 12 seconds are played.
                    while (2 * loopFrames > ringLength)
                        loopFrames /= 2;
                    playPosition = wrap(static_cast<std::int64_t>(recordPosition) - 2 * loopFrames, ringLength);
                }
                // The loop replaces the input; when paused, the input passes unchanged.
                left = playGain * ring[static_cast<std::size_t>(playPosition)];
                right = playGain * ring[static_cast<std::size_t>(playPosition) + 1];
                playPosition += 2;
                if (playPosition >= ringLength)
                    playPosition = 0;
            }
            // Leaving Play clears this, so the next Play begins at the start of the loop and not
            // where it left off.
            playApplied = playRequested;
        }
        outL[j] = left;
        outR[j] = right;
    }
}

void* AudioRecorder::getData(std::uint32_t key, std::size_t* size)
{
    std::size_t none = 0;
    // A caller that passes no size gets it written to a local instead, so the cases below need no
    // check.
    std::size_t& out = size ? *size : none;
    switch (key)
    {
    case KeyOverviewCounter: out = sizeof overviewCounter; return &overviewCounter;
    case KeyOverview:
    {
        const std::int32_t level = bars == 1 ? 0 : bars == 2 ? 1 : 2;
        const std::int32_t w = overviewWidth;
        std::int32_t position = overviewPosition[level];
        if (position >= 2 * w)
            position = 0;
        // The view starts W points before the next write position, in whichever copy keeps it
        // contiguous. With W = 100 and position 31 it covers 131 to 230, and 230 is the newest
        // point.
        std::int32_t start = position < w ? position + w : position - w;
        if (!continuousScroll && !stopApplied && streamInfo && streamInfo->beatsPerBar > 0.0)
        {
            // Per bar: the bar being recorded fills the view from the left.
            const double beatsPerBar = streamInfo->beatsPerBar;
            // The view is moved on by the part of the bar still to come, which falls on blanked
            // points. One beat into a bar of 4, with one bar shown, the shift is 0.75 W, so the
            // bar fills the left quarter. The clamp keeps the view inside the 4 W points.
            const double shift = w * ((beatsPerBar - barPositionAtLastPoint) / beatsPerBar) / bars;
            start += std::clamp(static_cast<std::int32_t>(shift), 0, w);
        }
        out = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
        return &overview[level][start];
    }
    case KeyPlayPosition:
    {
        // The loop length and d are both in floats. d is what remains up to the loop's end, so
        // 48000 left of 192000 gives 0.75; -1 means that nothing is playing.
        const double loop = 2.0 * bars * samplesPerBar;
        if (playApplied && loop > 0.0)
        {
            std::int32_t d = recordPosition - playPosition;
            if (d < 0)
                d += ringLength;
            playPositionValue = static_cast<float>(1.0 - d / loop);
        }
        else
        {
            playPositionValue = -1.0f;
        }
        out = sizeof playPositionValue;
        return &playPositionValue;
    }
    default: return kxDSP::getData(key, size);
    }
}

bool AudioRecorder::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == KeyOverviewWidth)
    {
        std::int32_t width = 0;
        if (data == nullptr || size != sizeof width)
            return false;
        std::memcpy(&width, data, sizeof width);
        // The overview arrays hold 4 W points: a wider or empty view is refused.
        if (width < 1 || width > maxOverviewWidth)
            return false;
        overviewWidth = width;
        // The points per sample depend on the width, so they must be worked out again.
        updateBarLength();
        return true;
    }
    if (key == KeySave)
    {
        if (data == nullptr || size == 0)
            return false;
        // The name is exactly size bytes, ended at its first NUL.
        const char* text = static_cast<const char*>(data);
        // One byte beyond the limit is let through, so that a name that is too long is refused
        // below and not silently cut.
        const std::size_t length = std::min<std::size_t>(strnlen(text, size), maxPathBytes + 1);
        if (length == 0 || length > maxPathBytes)
            return false;
        const std::string name(text, length);
        const std::string path = resolveSavePath(name.c_str());
        return !path.empty() && saveLoop(path.c_str());
    }
    return kxDSP::setData(key, data, size);
}

// Places the name under the session folder and returns an empty string if the patch, the folder or
// a fitting name is missing; setData then saves nothing.
std::string AudioRecorder::resolveSavePath(const char* name) const
{
    Q7Patch* patch = Q7Patch::getPatch(parent);
    Q7ContentManager* content = patch ? patch->getContentManager() : nullptr;
    Q7PathHandler* handler = content ? content->getPathHandler() : nullptr;
    const char* session = handler ? handler->getVariable("%Session") : nullptr;
    if (name == nullptr || session == nullptr || *session == '\0')
        return {};
    std::string folder(session);
    // Trailing slashes go, but a lone "/" stays, so the joins below yield exactly one separator.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string relative(name);
    if (!relative.empty() && relative[0] == '/')
    {
        // An absolute name is accepted only inside the folder. The prefix ends in a slash, so for
        // the folder /s/take the name /s/take2/a.wav is refused. What is left after the prefix
        // goes through the same check as a relative name.
        const std::string prefix = folder == "/" ? folder : folder + "/";
        if (relative.compare(0, prefix.size(), prefix) != 0)
            return {};
        relative.erase(0, prefix.size());
    }
    if (!isConfinedSamplePath(relative))
        return {};
    return (folder == "/" ? folder : folder + "/") + relative;
}

bool AudioRecorder::saveLoop(const char* path)
{
    if (ring == nullptr || streamInfo == nullptr || samplesPerBar <= 0.0)
        return false;
    double loopBars = bars;
    auto frames = static_cast<std::int64_t>(samplesPerBar * loopBars);
    // The frames are recomputed from the halved bar count each time, so rounding does not add up.
    while (2 * frames > ringLength)
    {
        loopBars *= 0.5;
        frames = static_cast<std::int64_t>(samplesPerBar * loopBars);
    }
    if (frames <= 0)
        return false;
    // After a stop has taken effect the loop ends at the record position. While recording goes on
    // it ends at the last bar line, so the unfinished bar is left out.
    const std::int32_t end = stopRequested && stopApplied ? recordPosition : barStartPosition;
    const auto count = static_cast<std::int32_t>(2 * frames);
    const std::int32_t start = wrap(static_cast<std::int64_t>(end) - count, ringLength);

    WavWriter writer;
    writer.open(path, static_cast<std::int32_t>(sampleRate), 24, 2);
    if (!writer.isOpen())
        return false;
    bool written = false;
    // count is at most the ring length, so the loop crosses the end at most once. In a ring of
    // 1000, a start of 900 and a count of 300 give a head of 100 and 200 more from the ring's
    // beginning.
    if (start + count <= ringLength)
    {
        written = writer.writeData24(ring.get() + start, count);
    }
    else
    {
        // The loop runs across the ring's end: one contiguous copy for the writer.
        std::vector<float> loop(static_cast<std::size_t>(count));
        const std::int32_t head = ringLength - start;
        std::copy_n(ring.get() + start, head, loop.begin());
        std::copy_n(ring.get(), count - head, loop.begin() + head);
        written = writer.writeData24(loop.data(), count);
    }
    // The tempo chunk follows the samples and is skipped if writing them failed. The samples are
    // written as stored, with the record gain still in them.
    written = written && writer.writeAcidChunk(static_cast<float>(streamInfo->tempo));
    writer.close();
    return written;
}

} // namespace Fenn::Q7M
