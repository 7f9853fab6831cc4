/*
 * Loads the drum's recordings and streams them as interpolated samples. DrumNoiseContent::load
 * opens and checks each file and keeps the content item that owns its memory; the bands merely
 * point into those items. A DrumBandReader in turn keeps a pointer to a band, so the content must
 * outlive its readers. After start, a read call returns the value at the current position and then
 * moves on, without allocating.
 */
#include "dsplib/instruments/drumsynth/DrumContent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/core/Q7Log.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M {

// --- DrumBandReader

void DrumBandReader::start(const DrumBand* newBand, std::int32_t frames, float startPosition, float newStep,
                           bool loop) noexcept
{
    band = newBand;
    step = newStep;
    looping = loop;
    tail = 1e-8f;
    // A null band or one without data gets length 0, which marks the reader finished below, so the
    // data pointer isn't touched.
    length = band != nullptr && band->data != nullptr ? std::clamp(frames, 0, band->frames) : 0;
    // A loop may interpolate from its last frame back to the first, but a one-shot has nothing
    // after its last frame. Four frames therefore allow positions below 4 when looping and below 3
    // otherwise; a single frame can loop but not play once.
    end = looping ? length : length - 1;
    position = startPosition > 0.0f ? startPosition : 0.0f;
    finished = end < 1;
    // A start beyond the end wraps in a loop (position 10 in four frames becomes 2) and finishes a
    // one-shot at once.
    if (!finished && position >= static_cast<float>(end))
    {
        if (looping)
            position = std::fmod(position, static_cast<float>(end));
        else
            finished = true;
    }
}

bool DrumBandReader::point(std::int32_t& frame, std::int32_t& next, float& fraction) const noexcept
{
    if (finished)
        return false;
    frame = std::min(static_cast<std::int32_t>(position), length - 1);
    fraction = position - static_cast<float>(frame);
    // In a four-frame loop, position 3.25 gives frame 3, next 0 and fraction 0.25.
    next = frame + 1 < length ? frame + 1 : 0;
    return true;
}

void DrumBandReader::advance() noexcept
{
    if (finished)
        return;
    position += step;
    if (position < static_cast<float>(end))
        return;
    if (!looping)
    {
        finished = true;
        return;
    }
    // Subtracting the length, rather than resetting to 0, keeps the fraction and so the pitch:
    // 3.75 plus a step of 0.5 in four frames lands on 0.25.
    position -= static_cast<float>(end);
    // A step longer than the whole band (a tiny test band, a very high pitch) still lands inside it.
    if (position >= static_cast<float>(end))
        position = std::fmod(position, static_cast<float>(end));
}

void DrumBandReader::nextFrame(float& left, float& right) noexcept
{
    std::int32_t i = 0, j = 0;
    float fraction = 0.0f;
    if (!point(i, j, fraction))
    {
        // One call serves both channels, so the sign flips once per frame and left equals right.
        left = right = silence();
        return;
    }
    constexpr float scale = 1.0f / 32768.0f;
    const float l0 = band->at(i, 0), l1 = band->at(j, 0);
    const float r0 = band->at(i, 1), r1 = band->at(j, 1);
    left = (l0 + (l1 - l0) * fraction) * scale;
    right = (r0 + (r1 - r0) * fraction) * scale;
    advance();
}

float DrumBandReader::nextLeft() noexcept
{
    std::int32_t i = 0, j = 0;
    float fraction = 0.0f;
    if (!point(i, j, fraction))
        return silence();
    const float a = band->at(i, 0), b = band->at(j, 0);
    advance();
    return (a + (b - a) * fraction) * (1.0f / 32768.0f);
}

// --- DrumNoiseContent

namespace {

/** The band as the drum reads it, when item is a usable 16-bit sample. */
bool viewOf(Q7ContentItem* item, DrumBand& band)
{
    const auto* sample = dynamic_cast<const Sample*>(item);
    // The byte count is compared in 64 bits because frames times channels times 2 can exceed 32
    // bits. A stereo sample of 1000 frames needs at least 4000 bytes.
    if (sample == nullptr || sample->bitDepth != 16 || sample->channels < 1 || sample->channels > 2 ||
        sample->frames < 1 || sample->getData() == nullptr ||
        static_cast<std::int64_t>(sample->getDataBytes()) <
            static_cast<std::int64_t>(sample->frames) * sample->channels * 2)
        return false;
    band = {sample->int16Data(), sample->frames, sample->channels};
    return true;
}

} // namespace

DrumNoiseContent::~DrumNoiseContent()
{
    // Counts to itemCount, not numItems, so content abandoned halfway through load releases
    // exactly what it had taken.
    for (std::int32_t i = 0; i < itemCount; ++i)
        items[i]->release();
}

std::unique_ptr<DrumNoiseContent> DrumNoiseContent::load(Q7ContentManager* manager, const char* noiseFolder)
{
    if (manager == nullptr || noiseFolder == nullptr)
        return nullptr;
    // The longest file name, "NoiseBand100Hz.wav", has 18 characters, so 1000 + 18 and the
    // terminator fit the path buffer.
    if (std::strlen(noiseFolder) > static_cast<std::size_t>(maxFolderLength))
    {
        logMessage(kxLogAlways, "DrumSynth: the noise folder name is too long");
        return nullptr;
    }
    std::unique_ptr<DrumNoiseContent> content(new DrumNoiseContent());
    // Builds the file name, with a negative number leaving out the two digits: "OP" and 3 give
    // "OP03.wav". An item that fails the check is released here, since the destructor doesn't know
    // it yet.
    auto take = [&](const char* name, std::int32_t number, DrumBand& band) {
        char path[1024];
        kxFormat(path, sizeof path, number < 0 ? "%s%s.wav" : "%s%s%02d.wav", noiseFolder, name, number);
        Q7ContentItem* item = content::load(manager, path, true, false);
        if (item == nullptr || !viewOf(item, band))
        {
            if (item)
                item->release();
            logMessage(kxLogAlways, "DrumSynth: %s is missing or not a 16-bit recording", path);
            return false;
        }
        // From here on the destructor owns the release.
        content->items[content->itemCount++] = item;
        return true;
    };

    if (!take("NoiseBand100Hz", -1, content->rumbleBand))
        return nullptr;
    // The rumble reads the file as consecutive values, whatever its channels.
    content->rumbleBand.channels = 1;
    const char* setNames[numBandSets] = {"NoiseBand", "OP", "RD"};
    for (std::int32_t s = 0; s < numBandSets; ++s)
    {
        content->setLengths[s] = setFrames[s];
        for (std::int32_t i = 0; i < bandsPerSet; ++i)
        {
            if (!take(setNames[s], i, content->bands[s][i]))
                return nullptr;
            // The shortest band limits the whole set, so one length is valid for whichever band a
            // voice picks.
            content->setLengths[s] = std::min(content->setLengths[s], content->bands[s][i].frames);
        }
    }
    for (std::int32_t i = 0; i < numCymbals; ++i)
        if (!take("CY", i, content->cymbals[i]))
            return nullptr;
    return content;
}

} // namespace Fenn::Q7M
