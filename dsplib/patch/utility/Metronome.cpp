/*
 * Turns the stream's song position into clicks and adds them to a pair of channels. setParameter
 * reduces the parameters to per-sample factors and periods; process finds the next half beat, lets
 * the old click ring up to it, strikes the new one and rings on. The click's state (amplitude,
 * flipPeriod, flipCounter) is kept between calls, so a tail crosses block borders. setStreamInfo
 * re-applies the parameters because decay and the periods depend on the sample rate.
 */
#include "dsplib/patch/utility/Metronome.h"

#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/patch/Q7StreamManager.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeOnOff onOffType;
const kxParameterTypedB clickLevelType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypePercent percentType;
const kxParameterTypeExp pitchType("Hz", nullptr, 250.0f, 4000.0f);
const kxParameterTypeOff123 busType("Patch", 0, 16);

const kxParameterInfo metronomeParameters[Metronome::NumParameters] = {
    {"On", "On", &onOffType, nullptr, 0, 0, 0.0f, 0},
    {"Level", "Level", &clickLevelType, nullptr, 1, 0, 0.5f, 0},
    {"Decay", "Decay", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"Pitch", "Pitch", &pitchType, nullptr, 3, 0, 0.5f, 0},
    {"Accent", "Accent Level", &percentType, nullptr, 4, 0, 0.2f, 0},
    {"AccentPitch", "Accent Pitch", &percentType, nullptr, 5, 0, 0.5f, 0},
    {"OutputBus", "Output Bus", &busType, nullptr, 6, 0, 0.0f, 0},
};

constexpr float quiet = 1e-4f;
constexpr float ln4 = 1.3863f;

} // namespace

Metronome::Metronome(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7Effect(parent_, info)
{
    initParameters(metronomeParameters, NumParameters, NumParameters);
    if (Q7Patch* patch = Q7Patch::getPatch(parent_))
    {
        streamManager = patch->getStreamManager();
        patchHost = patch->getParent();
    }
}

Metronome::~Metronome() = default;

void Metronome::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    switch (index)
    {
    case On:
    case Level:
        on = values[On] >= 0.5f;
        // Squared, so 0.5 gives 0.25. Being off is the same as level 0, which process tests.
        level = on ? values[Level] * values[Level] : 0.0f;
        break;
    case Decay:
        // exp(7 - 4.5 x) per second: about 1097/s at 0, 116/s at 0.5, 12.2/s at 1.
        decay = std::exp(-std::exp(7.0f - 4.5f * value) * invSampleRate);
        break;
    case Pitch:
    case AccentPitch:
        period = sampleRate / pitchType.normalisedToValue(values[Pitch]);
        // A full AccentPitch divides the period by 4 and 0.5 halves it. It builds on period, so a
        // change of Pitch must redo it too.
        accentPeriod = period * std::exp(-ln4 * values[AccentPitch]);
        break;
    case Accent: accent = 0.7f * value; break;
    case OutputBus: outputBus = busType.normalisedToIndex(value); break;
    default: break;
    }
}

bool Metronome::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, getParameter(i));
    // If the click is on, the next process call reports it to the host again.
    reportedOn = 0;
    amplitude = 0.0f;
    return true;
}

void Metronome::ring(float* left, float* right, std::int64_t begin, std::int64_t end) noexcept
{
    if (std::abs(amplitude) <= quiet)
        return;
    for (std::int64_t j = begin; j < end; ++j)
    {
        flipCounter -= 1.0f;
        if (flipCounter < 0.0f)
        {
            amplitude = -amplitude;
            // Adding the period instead of assigning it keeps the fraction: 100.5 settles into
            // flips after 101 and 100 samples in turn.
            flipCounter += flipPeriod;
        }
        amplitude *= decay;
        left[j] += amplitude;
        right[j] += amplitude;
    }
}

void Metronome::process(float**, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    assert(outputs != nullptr && numSamples >= 0 && offset >= 0);
    const std::uint8_t nowOn = on ? 1 : 0;
    // Must come before the level test below: switching off sets level to 0, and that return would
    // skip the report.
    if (nowOn != reportedOn && parent != nullptr)
    {
        reportedOn = nowOn;
        if (patchHost)
            patchHost->setData(keyPlay, &reportedOn, 1);
    }
    if (level < quiet || streamInfo == nullptr)
    {
        // Drops the tail, so a click cut off here does not resume when the level comes back.
        amplitude = 0.0f;
        return;
    }
    float** targets = outputs;
    if (outputBus > 0 && streamManager)
        if (float** bus = streamManager->getStreamBuffers(outputBus - 1, 2))
            targets = bus;
    float* left = targets[0] + offset;
    float* right = targets[1] + offset;

    // t: the sample before this block in half beats; m: the next half beat, s samples on.
    const kxStreamInfo& s = *streamInfo;
    const double t = 2.0 * (s.songPosition - s.barStartPosition - s.beatsPerSample);
    const auto halfBeatsPerBar = static_cast<std::int64_t>(2.0 * s.beatsPerBar + 0.5);
    const double whole = std::floor(t);
    const auto m = static_cast<std::int64_t>(whole) + 1;
    const double f = t - whole;
    // A half beat that falls on a whole sample must not slip one early by rounding.
    const auto start = static_cast<std::int64_t>((1.0 - f) * 0.5 * s.samplesPerBeat + 1e-6);
    // start may equal numSamples: the strike then only sets the state, and the next block sounds
    // it. Odd m are off-beats; they click only in bars such as 3.5 beats, which have 7 half beats.
    const bool clicks = start <= numSamples && (m % 2 == 0 || halfBeatsPerBar % 2 != 0);

    if (!clicks)
    {
        ring(left, right, 0, numSamples);
    }
    else
    {
        ring(left, right, 0, start);
        // m counts from the bar start, so with 4 beats m = 8 leaves 0: the first beat of the next
        // bar.
        const bool firstOfBar = halfBeatsPerBar > 0 && m % halfBeatsPerBar == 0;
        flipPeriod = flipCounter = firstOfBar ? accentPeriod : period;
        // An Accent of 0.2 makes accent 0.14, so the strikes are 1.14 and 0.86 times level.
        amplitude = (firstOfBar ? 1.0f + accent : 1.0f - accent) * level;
        ring(left, right, start, numSamples);
    }
    // Clicks sent to a bus leave the own output untouched, so its silent flag must stay as it was.
    if (targets == outputs && flags)
        *flags &= ~kxProcessOutputSilent;
}

} // namespace Fenn::Q7M
