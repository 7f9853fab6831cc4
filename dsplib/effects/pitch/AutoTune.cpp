#include "dsplib/effects/pitch/AutoTune.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp retuneType("ms", "%.0f", 1.0f, 1000.0f);
const kxParameterTypeString detectionType("Unworried|Default|Selective|Picky|Blind", -1);
const kxParameterTypeString rangeType("Very Low|Low|Mid|High|Very High", -1);
const kxParameterTypeString keyType("A|A#|B|C|C#|D|D#|E|F|F#|G|G#", -1);
const kxParameterTypeString scaleType(
    "Major|Minor|Harm Min|Melo Min|Dorian|Phrygian|Lydian|Mixo|Locrian|Chromatic|Penta|Maj Triad|Min Triad|Root", -1);
const kxParameterTypeFloat referenceType("%.1f", "Hz", 420.0f, 460.0f);

const kxParameterInfo autoTuneParameters[AutoTune::NumParameters] = {
    {"RetuneTime", "Retune Time", &retuneType, nullptr, 0, 0, 0.5f, 0},
    {"Detection", "Detection", &detectionType, nullptr, 1, 0, 0.33f, 0},
    {"Range", "Voice Range", &rangeType, nullptr, 2, 0, 0.5f, 0},
    {"Key", "Key", &keyType, nullptr, 3, 0, 0.0f, 0},
    {"Scale", "Scale", &scaleType, nullptr, 4, 0, 0.08f, 0},
    {"Reference", "Reference", &referenceType, nullptr, 5, 0, 0.5f, 0},
};

constexpr std::int8_t offsets[AutoTune::NumScales][12] = {
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},       // Major
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1},    // Minor
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 1, 0},     // Harm Min
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 1, 0},      // Melo Min
    {0, 1, 0, 0, -1, 0, 1, 0, 1, 0, 0, -1},     // Dorian
    {0, 0, -1, 0, -1, 0, 1, 0, 0, -1, 0, -1},   // Phrygian
    {0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0},       // Lydian
    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1},      // Mixo
    {0, 0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1},  // Locrian
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       // Chromatic
    {0, -1, 1, 0, -1, 0, 1, 0, -1, -2, 0, -1},  // Penta
    {0, -1, -2, 1, 0, -1, 1, 0, -1, -2, 2, 1},  // Maj Triad
    {0, -1, 1, 0, -1, 2, 1, 0, -1, -2, 2, 1},   // Min Triad
    {0, -1, -2, -3, -4, -5, -6, 5, 4, 3, 2, 1}, // Root
};

constexpr const char* noteNames[12] = {"A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

constexpr float rangeLimits[5][2] = {{55.0f, 300.0f},
                                     {72.0f, 400.0f},
                                     {108.0f, 600.0f},
                                     {144.0f, 800.0f},
                                     {205.0f, 1100.0f}};

constexpr float semitone = 0.05776231f; // ln 2 / 12

} // namespace

const std::int8_t* AutoTune::scaleOffsets(std::int32_t scale_) noexcept
{
    return offsets[std::clamp(scale_, 0, NumScales - 1)];
}

AutoTune::AutoTune(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    note = -1;
    voice_.setFormantPreserve(false);
    voice_.setFormantFactor(1.0f);
    voice_.setFineSearch(true);
    initParameters(autoTuneParameters, NumParameters, NumParameters);
}

AutoTune::~AutoTune() = default;

void* AutoTune::getData(std::uint32_t key_, std::size_t* size)
{
    if (key_ == noteKey)
    {
        const std::int32_t index = shownNote.load(std::memory_order_relaxed);
        std::strcpy(noteText, index >= 0 && index < 12 ? noteNames[index] : "-");
        if (size)
            *size = std::strlen(noteText);
        return noteText;
    }
    if (key_ == tuneKey)
    {
        tuneValue = std::clamp(shownTune.load(std::memory_order_relaxed), -1.0f, 1.0f);
        if (size)
            *size = sizeof tuneValue;
        return &tuneValue;
    }
    return kxDSP::getData(key_, size);
}

bool AutoTune::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    if (info)
    {
        voice_.setup(true, sampleRate, 0.0f);
        rings.setup(sampleRate, 0.1f);
        tailLength = rings.fullLength();
        reapplyParameters(NumParameters);
    }
    else
    {
        voice_.setup(false, sampleRate, 0.0f);
        rings.clear();
    }
    shelf.setHighShelf(true, 8000.0f, 1.224f, 0.7f, 1.0f, sampleRate);
    applied = voicedTime = 0.0f;
    shownTune.store(0.0f);
    maximumStep = 2.0f;
    voice_.attach(0, this, &rings);
    return true;
}

void AutoTune::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case RetuneTime:
    {
        const float v = retuneType.normalisedToValue(value);
        retuneTime = v;
        // Slow settings hold back over a note's first 200 ms: the start of a note is
        // corrected gently, the rest at the chosen speed.
        if (v < 5.0f)
            stretchedTime = v;
        else if (v < 20.0f)
            stretchedTime = 5.0f + (v - 5.0f) * 5.0f;
        else if (v < 80.0f)
            stretchedTime = 80.0f;
        else
            stretchedTime = v;
        break;
    }
    case Detection: voice_.setDetection(detectionType.normalisedToIndex(value)); break;
    case Range:
        // Taken up by the next process call: the voice is the audio thread's.
        range = rangeType.normalisedToIndex(value);
        rangePending = true;
        break;
    case Key: key = keyType.normalisedToIndex(value); break;
    case Scale: scale = scaleType.normalisedToIndex(value); break;
    case Reference: reference = referenceType.normalisedToValue(value); break;
    default: break;
    }
}

float AutoTune::targetFrequency(std::int32_t, bool voiced, float frequency, float periodMs,
                                const AutoTuneTracking&) noexcept
{
    if (!voiced)
    {
        note = -1;
        shownNote.store(-1, std::memory_order_relaxed);
        lastChoice = -100.0f;
        voicedTime = 0.0f;
        shownTune.store(0.0f, std::memory_order_relaxed);
        applied *= 0.5f;
        return frequency;
    }

    // Semitones above the A ten octaves below the reference.
    const float c = std::log(frequency / reference) / semitone + 120.0f;
    const auto whole = static_cast<std::int32_t>(c);
    const float u = c - static_cast<float>(whole);
    const float deviation = u > 0.5f ? u - 1.0f : u;
    const std::int32_t degree = (((whole + (u > 0.5f ? 1 : 0)) % 12 - key + 12) % 12 + 12) % 12;

    // The nearest allowed note from this degree, and from the neighbour on the side
    // the voice leans to.
    const std::int8_t* table = scaleOffsets(scale);
    const std::int32_t side = deviation < 0.0f ? -1 : 1;
    const float here = table[degree];
    const float there = static_cast<float>(table[(degree + side + 12) % 12] + side);
    const float m = here - deviation;
    const float o = there - deviation;

    // Hysteresis: a correction in the direction of the last one counts 0.2 smaller.
    auto weighed = [this](float candidate) noexcept {
        if (lastChoice == -100.0f)
            return std::abs(candidate);
        if (lastChoice < 0.0f && candidate < 0.0f)
            return std::abs(std::min(candidate + 0.2f, 0.0f));
        if (lastChoice > 0.0f && candidate > 0.0f)
            return std::abs(std::max(candidate - 0.2f, 0.0f));
        return std::abs(candidate);
    };
    const float correction = weighed(o) < weighed(m) ? o : m;
    // Rounded to the nearest class; a total just under a multiple of 12 is class 0.
    note = static_cast<std::int32_t>(std::fmod(c + correction, 12.0f) + 0.5f) % 12;
    shownNote.store(note, std::memory_order_relaxed);
    lastChoice = correction;

    const float remaining = correction - applied;
    const float w = std::min(1.0f, voicedTime / 200.0f);
    const float retune = (1.0f - w) * retuneTime + w * stretchedTime;
    float step = remaining / (0.5f * retune) * periodMs;
    if (std::abs(step) > std::abs(remaining))
        step = remaining;
    step = std::clamp(step, -maximumStep, maximumStep);
    applied += step;
    voicedTime += periodMs;
    shownTune.store(applied, std::memory_order_relaxed);
    return frequency * std::pow(1.0594631f, applied);
}

void AutoTune::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(rings.full() != nullptr && "setStreamInfo comes before the first process");
    if (rangePending)
    {
        rangePending = false;
        voice_.setRange(rangeLimits[range][0], rangeLimits[range][1]);
    }
    if (!updateSilenceTail(flags, numSamples))
        return;

    // Plain names, not a structured binding: the sample loops' lambdas capture them.
    const kxStereoBlock::Stereo channels = io.stereo();
    const float* const inL = channels.inL;
    const float* const inR = channels.inR;
    float* const outL = channels.outL;
    float* const outR = channels.outR;
    // The voice reads the rings only in its grain steps: the rings take the run up to
    // the sample on which it steps, it sings the samples before in one go and then
    // steps; the shelf follows over the run.
    constexpr std::int64_t run = 64;
    alignas(16) float mono[run];
    alignas(16) float sung[run];
    // The shelf in a local for the block: the output stores could alias its states.
    SmoothedBiquad filter = shelf;
    for (std::int64_t begin = 0; begin < numSamples; begin += run)
    {
        const auto length = static_cast<std::int32_t>(std::min(run, numSamples - begin));
        for (std::int32_t i = 0; i < length; ++i)
            mono[i] = finiteOrZero((inL[begin + i] + inR[begin + i]) * 0.5f);
        if (voice_.samplesBeforeStep() >= length)
        {
            // No grain step in the run: the voice sings it first, and the rings' filters
            // and the shelf (two recursions of their own) share one loop.
            voice_.processRun(sung, length);
            rings.push(mono, length, [&](std::int32_t i) noexcept {
                const float y = filter.processUnsmoothed(sung[i] + 1e-8f);
                outL[begin + i] = y;
                outR[begin + i] = y;
            });
            continue;
        }
        std::int32_t sungTo = 0;
        std::int32_t pushed = 0;
        for (;;)
        {
            const std::int32_t next = sungTo + voice_.samplesBeforeStep();
            if (next >= length)
                break;
            rings.push(mono + pushed, next + 1 - pushed);
            pushed = next + 1;
            voice_.processRun(sung + sungTo, next - sungTo);
            sung[next] = voice_.process();
            sungTo = next + 1;
        }
        rings.push(mono + pushed, length - pushed);
        voice_.processRun(sung + sungTo, length - sungTo);
        for (std::int32_t i = 0; i < length; ++i)
        {
            // The constant keeps the shelf's states out of subnormal numbers in silence.
            const float y = filter.processUnsmoothed(sung[i] + 1e-8f);
            outL[begin + i] = y;
            outR[begin + i] = y;
        }
    }
    shelf = filter;
}

} // namespace Fenn::Q7M
