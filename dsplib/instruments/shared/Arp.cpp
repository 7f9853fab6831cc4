#include "dsplib/instruments/shared/Arp.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M::Midi {

namespace {

struct StepPattern
{
    float values[4];
    std::int32_t size;
};

// A 0 is a rest; any other value multiplies the length of its step.
constexpr StepPattern patterns[Arp::numPatterns] = {
    {{1, 1, 1, 1}, 4}, {{1, 1, 2, 0}, 3}, {{0, 1, 0, 1}, 4}, {{2, 1, 1, 0}, 3}, {{1, 1, 0, 1}, 4},
    {{2, 0, 1, 0}, 3}, {{1, 1, 1, 0}, 4}, {{0, 0, 1, 1}, 4}, {{1, 0, 2, 0}, 3}, {{1, 1, 0, 0}, 4},
};

} // namespace

const float* Arp::stepPattern(std::int32_t p, std::int32_t* size) noexcept
{
    const StepPattern& s = patterns[p >= 0 && p < numPatterns ? p : 0];
    if (size)
        *size = s.size;
    return s.values;
}

// --- The held keys

std::int32_t Arp::findKey(std::int32_t key) const noexcept
{
    for (std::int32_t i = 0; i < heldCount; ++i)
        if (keyAt(i) == key)
            return i;
    return -1;
}

void Arp::updateExtremes() noexcept
{
    lowestIndex = highestIndex = -1;
    for (std::int32_t i = 0; i < heldCount; ++i)
    {
        if (lowestIndex < 0 || keyAt(i) < keyAt(lowestIndex))
            lowestIndex = i;
        if (highestIndex < 0 || keyAt(i) > keyAt(highestIndex))
            highestIndex = i;
    }
}

void Arp::removeAt(std::int32_t i) noexcept
{
    for (std::int32_t j = i; j + 1 < heldCount; ++j)
        held[static_cast<std::size_t>(j)] = held[static_cast<std::size_t>(j + 1)];
    --heldCount;
}

void Arp::afterRemoval() noexcept
{
    updateExtremes();
    if (heldCount == 0)
    {
        time = 0;
        if (sounding >= 0)
            stopPending = true;
    }
}

std::int32_t Arp::nextHigher(std::int32_t key) const noexcept
{
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < heldCount; ++i)
        if (keyAt(i) > key && (best < 0 || keyAt(i) < keyAt(best)))
            best = i;
    return best;
}

std::int32_t Arp::nextLower(std::int32_t key) const noexcept
{
    std::int32_t best = -1;
    for (std::int32_t i = 0; i < heldCount; ++i)
        if (keyAt(i) < key && (best < 0 || keyAt(i) > keyAt(best)))
            best = i;
    return best;
}

void Arp::stopSounding(std::int64_t offset) noexcept
{
    if (sounding < 0)
        return;
    const std::int32_t note = getSoundingNote();
    sounding = -1;
    lastEventOffset = offset;
    if (handler)
        handler->noteOff(note, offset);
}

// --- What the owner calls

void Arp::noteOn(std::int32_t key, std::int32_t velocity, std::int64_t sampleOffset) noexcept
{
    if (heldCount >= maxHeldNotes)
        return;
    if (const std::int32_t i = findKey(key); i >= 0)
        removeAt(i);
    if (heldCount == 0 && sounding >= 0)
    {
        stopSounding(sampleOffset);
        stopPending = false;
    }
    ArpHeldNote& n = held[static_cast<std::size_t>(heldCount++)];
    n.key = key;
    n.velocity = static_cast<std::uint8_t>(velocity < 0 ? 0 : velocity > 127 ? 127 : velocity);
    n.released = false;
    n.arrival = time;
    updateExtremes();
    if (heldCount != 1)
        return;
    restart();
    if (!enabled)
        return;
    const Q7StreamSnapshot* info = handler ? handler->getStreamInfo() : nullptr;
    if (beatSyncStart && info && info->transportFlag && info->samplesPerBeat > 0.0 && info->samplesPerBeat < 1.0e9 &&
        std::isfinite(info->songPosition))
    {
        const double spb = info->samplesPerBeat;
        const double pos = info->songPosition;
        const auto m = static_cast<std::int64_t>(static_cast<std::int32_t>(spb) -
                                                 static_cast<std::int32_t>((pos - std::floor(pos)) * spb));
        if (sampleOffset <= m && m < blockLength)
            playStep(m);
        else
            lastStepTime = time + m - static_cast<std::int64_t>(currentStepLength(false));
        return;
    }
    playStep(sampleOffset);
}

void Arp::noteOff(std::int32_t key) noexcept
{
    const std::int32_t i = findKey(key);
    if (i < 0)
        return;
    if (hold && graceCountdown == 0)
    {
        held[static_cast<std::size_t>(i)].released = true;
        return;
    }
    removeAt(i);
    afterRemoval();
}

void Arp::setHold(bool on) noexcept
{
    hold = on;
    if (on)
        return;
    for (std::int32_t i = heldCount - 1; i >= 0; --i)
        if (held[static_cast<std::size_t>(i)].released)
            removeAt(i);
    afterRemoval();
}

void Arp::purgeHeldNotes(std::int64_t maxAge, bool releasedOnly) noexcept
{
    for (std::int32_t i = heldCount - 1; i >= 0; --i)
    {
        const ArpHeldNote& n = held[static_cast<std::size_t>(i)];
        if (time - n.arrival > maxAge && (!releasedOnly || n.released))
            removeAt(i);
    }
    afterRemoval();
}

void Arp::reset() noexcept
{
    lastEventOffset = 0;
    sounding = -1;
    heldCount = 0;
    position = ArpPosition{};
    saved = ArpPosition{-1, true, 0};
    lowestIndex = highestIndex = -1;
    randomCounter = 0;
    stepCounter = 0;
    lastStepTime = 0;
    stopPending = false;
    time = 0;
    graceCountdown = 0;
}

void Arp::restart() noexcept
{
    position = ArpPosition{};
    saved = ArpPosition{-1, true, 0};
    stepCounter = 0;
    switch (mode)
    {
    case ArpUp:
    case ArpUpDown:
    case ArpUpDownRepeat: position.index = lowestIndex; break;
    case ArpDown:
    case ArpDownUp:
    case ArpDownUpRepeat:
        position.index = highestIndex;
        position.octave = octaveCount() - 1;
        position.up = false;
        break;
    case ArpRandom:
        position.index = static_cast<std::int32_t>(randomUnipolar() * static_cast<float>(heldCount) + 0.5f);
        randomCounter = 0;
        break;
    default: break;
    }
    if (position.index < 0 || position.index >= heldCount)
        position.index = 0;
}

// --- The clock

double Arp::currentStepLength(bool gated) const noexcept
{
    const double s = (stepCounter % 2 != 0) ? swing : -swing;
    const double v = stepValue == 0.0f ? 1.0 : stepValue;
    double length = static_cast<double>(stepLength) * (1.0 + s) * v;
    if (gated)
        length *= gate;
    // A step of no length (or NaN) would never move the clock on; one beyond any block stays countable.
    return length >= 1.0 ? std::min(length, 1.0e12) : 1.0;
}

void Arp::process(std::int64_t numSamples) noexcept
{
    if (graceCountdown > 0)
        graceCountdown = graceCountdown > numSamples ? graceCountdown - numSamples : 0;
    blockLength = numSamples;
    if (stopPending && sounding >= 0)
    {
        stopPending = false;
        stopSounding(lastEventOffset);
    }
    lastEventOffset = 0;
    for (;;)
    {
        const bool noteSounds = sounding >= 0;
        const double length = currentStepLength(noteSounds);
        const double due = static_cast<double>(lastStepTime) + length - static_cast<double>(time);
        if (!(due < static_cast<double>(numSamples)))
            break;
        const std::int64_t e = due > 0.0 ? static_cast<std::int64_t>(due) : 0;
        if (noteSounds)
        {
            stopSounding(e);
            advance();
        }
        else if (heldCount == 0)
        {
            break;
        }
        else
        {
            playStep(e);
        }
    }
    time += numSamples;
}

void Arp::playStep(std::int64_t offset) noexcept
{
    stopSounding(offset);
    if (position.index < 0 || position.index >= heldCount)
        position.index = 0;
    std::int32_t size = 0;
    const float* steps = stepPattern(pattern, &size);
    stepValue = steps[stepCounter % size];
    // A rest takes its step too: the clock measures the next one from here.
    lastStepTime = time + offset;
    if (stepValue == 0.0f)
    {
        ++stepCounter;
        return;
    }
    const ArpHeldNote& n = held[static_cast<std::size_t>(position.index)];
    sounding = n.key;
    soundingOctave = position.octave;
    lastEventOffset = offset;
    ++stepCounter;
    if (handler)
        handler->noteOn(getSoundingNote(), n.velocity, offset);
}

void Arp::advance() noexcept
{
    if (heldCount == 0)
        return;
    if (repeat <= 1)
    {
        nextIndex();
        return;
    }
    if (resetAtCycleEnd && isCycleEnd(position))
    {
        saved.index = -1;
        nextIndex();
    }
    else if (saved.index >= 0)
    {
        position = saved;
        saved.index = -1;
    }
    else
    {
        nextIndex();
        saved = position;
        for (std::int32_t i = 1; i < repeat; ++i)
            nextIndex();
    }
}

void Arp::nextIndex() noexcept
{
    const std::int32_t n = heldCount;
    if (n == 0)
        return;
    const std::int32_t r = octaveCount();
    ArpPosition& p = position;
    if (p.index < 0 || p.index >= n)
        p.index = 0;
    const std::int32_t c = keyAt(p.index);
    auto octaveUp = [&] { p.octave = p.octave + 1 >= r ? 0 : p.octave + 1; };
    switch (mode)
    {
    case ArpAsPlayed:
        if (++p.index >= n)
        {
            p.index = 0;
            octaveUp();
        }
        break;
    case ArpUp:
    {
        const std::int32_t j = nextHigher(c);
        if (j < 0)
        {
            p.index = lowestIndex;
            octaveUp();
        }
        else
        {
            p.index = j;
        }
        break;
    }
    case ArpDown:
    {
        const std::int32_t j = nextLower(c);
        if (j < 0)
        {
            p.index = highestIndex;
            p.octave = p.octave == 0 ? r - 1 : p.octave - 1;
        }
        else
        {
            p.index = j;
        }
        break;
    }
    case ArpUpDown:
    case ArpUpDownRepeat:
    case ArpDownUp:
    case ArpDownUpRepeat:
    {
        const bool repeatTurns = mode == ArpUpDownRepeat || mode == ArpDownUpRepeat;
        const std::int32_t top = keyAt(highestIndex);
        const std::int32_t bottom = keyAt(lowestIndex);
        if (p.up && c >= top)
        {
            if (++p.octave < r)
            {
                p.index = lowestIndex;
            }
            else
            {
                p.octave = r - 1;
                p.up = false;
                if (!repeatTurns)
                {
                    if (n == 1 && r >= 2)
                        p.octave = r - 2;
                    const std::int32_t j = nextLower(c);
                    p.index = j < 0 ? highestIndex : j;
                }
            }
        }
        else if (!p.up && c <= bottom)
        {
            if (p.octave > 0)
            {
                --p.octave;
                p.index = highestIndex;
            }
            else
            {
                p.octave = 0;
                p.up = true;
                if (!repeatTurns)
                {
                    if (n == 1 && r >= 2)
                        p.octave = 1;
                    const std::int32_t j = nextHigher(c);
                    p.index = j < 0 ? lowestIndex : j;
                }
            }
        }
        else if (p.up)
        {
            const std::int32_t j = nextHigher(c);
            p.index = j < 0 ? lowestIndex : j;
        }
        else
        {
            const std::int32_t j = nextLower(c);
            p.index = j < 0 ? highestIndex : j;
        }
        break;
    }
    case ArpRandom:
        p.index = static_cast<std::int32_t>(randomUnipolar() * static_cast<float>(n) + 0.5f);
        if (++randomCounter >= n)
        {
            randomCounter = 0;
            octaveUp();
        }
        break;
    default: break;
    }
    if (p.index < 0 || p.index >= n)
        p.index = 0;
}

bool Arp::isCycleEnd(const ArpPosition& p) const noexcept
{
    const std::int32_t r = octaveCount();
    switch (mode)
    {
    case ArpAsPlayed: return p.index >= heldCount - 1;
    case ArpUp: return p.index == highestIndex && p.octave == r - 1;
    case ArpDown: return p.index == lowestIndex && p.octave == 0;
    case ArpUpDown:
    case ArpUpDownRepeat: return !p.up && p.index == lowestIndex && p.octave == 0;
    case ArpDownUp:
    case ArpDownUpRepeat: return p.up && p.index == highestIndex && p.octave == r - 1;
    case ArpRandom: return randomCounter >= heldCount - 1;
    default: return false;
    }
}

} // namespace Fenn::Q7M::Midi
