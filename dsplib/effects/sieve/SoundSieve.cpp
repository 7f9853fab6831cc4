/*
 * Runs a stereo spectral effect around two engines, one per channel, and mixes their output with
 * an equally late dry signal. Parameter changes arrive in applyParameter, which converts
 * normalised values into engine settings or smoother targets. setStreamInfo has to run before
 * process, because it prepares the engines, allocates the block buffers and applies the parameters
 * again for the new rate. The flag synced decides how Rate is shown, how it is converted, and
 * whether process ties the dissolve clock to the song position.
 */
#include "dsplib/effects/sieve/SoundSieve.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dspblocks/random/SimpleRandom.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeExp frequencyType("Hz", nullptr, 20.0f, 20000.0f);
const kxParameterTypeFloat levelType("%.1f", "dB", -100.0f, 0.0f);
const kxParameterTypeExp timeType("s", nullptr, 0.01f, 10.0f);
using EffectParameterTypes::onOffType;
using EffectParameterTypes::percentType;
const kxParameterTypeString divisionType("Bar|1/2|1/2T|1/4|1/4T|1/8|1/8T|1/16|1/16T|1/32|1/32T", -1);
const kxParameterTypeFloat gainType("%.1f", "dB", -24.0f, 24.0f);

// Lengths in beats, in the item order of divisionType, with a quarter note as 1: 1/8T is a third
// of a beat. Bar is a fixed four beats. The two lists must change together.
constexpr double divisionLengths[11] = {4.0,       2.0,  4.0 / 3.0, 1.0,   2.0 / 3.0, 0.5,
                                        1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125, 1.0 / 12.0};

// Rows must stay in the order of the parameter enum, because the constructor picks the Rate row by
// its index.
const kxParameterInfo spectralParameters[Spectral::NumParameters] = {
    {"MinFreq", "Min Freq", &frequencyType, nullptr, 0, 0, 0.0f, 0},
    {"MaxFreq", "Max Freq", &frequencyType, nullptr, 1, 0, 1.0f, 0},
    {"MinLev", "Min Level", &levelType, nullptr, 2, 0, 0.0f, 0},
    {"MaxLev", "Max Level", &levelType, nullptr, 3, 0, 1.0f, 0},
    {"Attack", "Attack", &timeType, nullptr, 4, 0, 0.0f, 0},
    {"Release", "Release", &timeType, nullptr, 5, 0, 0.0f, 0},
    {"Dissolve", "Dissolve", &percentType, nullptr, 6, 0, 0.0f, 0},
    {"Sync", "Sync", &onOffType, nullptr, 7, 0, 0.0f, 0},
    {"Rate", "Rate", &timeType, nullptr, 8, 0, 0.0f, 0},
    {"Stereo", "Stereo Delink", &percentType, nullptr, 9, 0, 0.0f, 0},
    {"StereoLP", "Stereo Delink LP", &frequencyType, nullptr, 10, 0, 0.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 11, 0, 1.0f, 0},
    {"Gain", "Gain", &gainType, nullptr, 12, 0, 0.5f, 0},
    {"Harm", "Harmonize", &percentType, nullptr, 13, 0, 0.0f, 0},
    {"HarmOn", "HarmonizeOn", &onOffType, nullptr, 14, 0, 0.0f, 0},
};

// Samples between two frames at overlap 3: what one frame advances the dissolve clock.
constexpr float frameHop = 682.0f;

} // namespace

Spectral::Spectral(kxDSP_Parent* parent_, kxStreamInfo* info)
    : DispatchedEffect(parent_, info), rateInfo(spectralParameters[Rate], timeType, divisionType)
{
    initParameters(spectralParameters, NumParameters, NumParameters);
    // One generator fills both tables in turn, so the channels get different phases.
    SimpleRandom random(1234);
    for (int i = 0; i < SpectralOverlapFFT::frameLength; ++i)
    {
        phaseTables[0][i] = std::numbers::pi_v<float> * random.nextBipolar();
        phaseTables[1][i] = std::numbers::pi_v<float> * random.nextBipolar();
    }
    engines[0].setPhaseOffsets(phaseTables[0]);
    engines[1].setPhaseOffsets(phaseTables[1]);
    forBothEngines([](SpectralOverlapFFT& e) {
        e.setFundamental(220.0f);
        e.setHarmonize(false);
    });
}

Spectral::~Spectral() = default;

bool Spectral::hasDynamicDescriptor(std::int64_t index)
{
    return index == Rate;
}

const kxParameterInfo* Spectral::getParameterInfo(std::int64_t index)
{
    return index == Rate ? rateInfo.get(synced) : kxDSP::getParameterInfo(index);
}

// The value is copied into a member so that the returned pointer stays valid after the call. Other
// keys give null and a size of 0.
void* Spectral::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("ltcy"))
    {
        latency = latencySamples;
        if (size)
            *size = sizeof(latency);
        return &latency;
    }
    if (size)
        *size = 0;
    return nullptr;
}

bool Spectral::midiEvent(const void* event)
{
    const auto* bytes = static_cast<const std::uint8_t*>(event);
    // The mask drops the channel, so a note-on from any channel sets the fundamental. A note-on
    // with velocity 0 means note-off in MIDI and goes to the base class, as does a null event.
    if (bytes != nullptr && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0)
    {
        const float hertz = 27.5f * std::exp2((static_cast<float>(bytes[1]) - 9.0f) / 12.0f);
        forBothEngines([hertz](SpectralOverlapFFT& e) { e.setFundamental(hertz); });
        return true;
    }
    return kxDSP::midiEvent(event);
}

bool Spectral::setStreamInfo(kxStreamInfo* info)
{
    // The base class goes first, since the code below reads sampleRate and streamInfo.
    Q7Effect::setStreamInfo(info);
    const float rate = sampleRate;
    forBothEngines([rate](SpectralOverlapFFT& e) { e.prepare(rate); });
    frames.reset();

    // Without stream info a capacity of 4096 is assumed, and a block size of 0 is raised to 1.
    const std::int32_t capacity = streamInfo ? std::max(streamInfo->blockSize, 1) : 4096;
    if (capacity != blockCapacity || !blockBuffers)
    {
        // Freeing first avoids holding both buffers at once. If the allocation throws,
        // blockBuffers stays null and the next call tries again.
        blockBuffers.reset();
        // Four channels of one block: two input copies, then two wet outputs.
        blockBuffers = std::make_unique<float[]>(4 * static_cast<std::size_t>(capacity));
        blockCapacity = capacity;
    }
    std::fill_n(blockBuffers.get(), 4 * static_cast<std::size_t>(blockCapacity), 0.0f);
    std::fill(&dry[0][0], &dry[0][0] + 2 * dryLength, 0.0f);
    dryIndex = 0;

    // The frequency settings depend on the sampling rate, so they are worked out again. This also
    // sets the mix and gain targets and so must come before the smoothers settle.
    reapplyParameters(NumParameters);
    mix.settle();
    gain.settle();
    return true;
}

// The band and level cases read both ends through getParameter instead of using value, since the
// engine takes each pair in one call.
void Spectral::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    // A frequency as a float index into the spectrum (two floats per bin).
    auto spectrumIndex = [this](float normalised) {
        // 4096 is two floats for each of 2048 points, and the 0.5 rounds to nearest. At 48 kHz,
        // 1000 Hz gives 85.33 + 0.5, cut to 85.
        const float f = frequencyType.normalisedToValue(normalised) * 4096.0f * invSampleRate + 0.5f;
        // The range check keeps the integer cast defined; infinite or NaN results fail it and
        // become 0.
        return f > 0.0f && f < 1.0e6f ? static_cast<float>(static_cast<std::int32_t>(f)) : 0.0f;
    };
    // The result is a power ratio: v = 0.5 gives about 0.00001, which is -50 dB, and v = 1 gives
    // 1. Below 0.01 it is exactly 0.
    auto level = [](float v) { return v < 0.01f ? 0.0f : std::exp(23.0f * (v - 1.0f)); };
    switch (index)
    {
    case MinFreq:
    case MaxFreq:
    {
        const float low = spectrumIndex(getParameter(MinFreq));
        const float high = spectrumIndex(getParameter(MaxFreq));
        forBothEngines([=](SpectralOverlapFFT& e) { e.setBand(low, high); });
        break;
    }
    case MinLev:
    case MaxLev:
    {
        const float low = level(getParameter(MinLev));
        const float high = level(getParameter(MaxLev));
        forBothEngines([=](SpectralOverlapFFT& e) { e.setLevels(low, high); });
        break;
    }
    // The coefficient runs from 1 at x = 0 down to about 0.01 at x = 1.
    case Attack: forBothEngines([c = std::exp(-4.6f * x)](SpectralOverlapFFT& e) { e.setAttack(c); }); break;
    case Release: forBothEngines([c = std::exp(-4.6f * x)](SpectralOverlapFFT& e) { e.setRelease(c); }); break;
    case Dissolve:
        // The curve rises fast: x = 0.1 already gives about 0.5, and x = 1 gives 0.999. Below 0.01
        // the probability is exactly 0.
        forBothEngines([p = x < 0.01f ? 0.0f : 1.0f - std::exp(-6.9f * x)](SpectralOverlapFFT& e) {
            e.setDissolveProbability(p);
        });
        break;
    case Sync:
    {
        const bool on = x >= 0.5f;
        if (on != synced)
        {
            // Must change before the listener is told, so that a listener asking for the Rate
            // descriptor gets the type for the new state.
            synced = on;
            if (listener)
                listener->dspEvent(this, kxEventDescriptorChanged, Rate, nullptr, 0, 0.0f);
            // The stored Rate value now means something else, so it is set again to go through the
            // other branch of the Rate case.
            setParameter(Rate, getParameter(Rate));
        }
        break;
    }
    case Rate:
    {
        float rate;
        if (synced)
        {
            // Kept in a member because process also needs the length to place the dissolve clock.
            divisionBeats = divisionLengths[std::clamp(divisionType.normalisedToIndex(x), 0, 10)];
            const double beatsPerSample = streamInfo ? streamInfo->beatsPerSample : 0.0;
            // Cycles per frame: at 120 beats per minute and 48 kHz a beat is 24000 samples, so a
            // quarter note gives 682 / 24000, about 0.028. Without stream info the rate is 0.
            rate = static_cast<float>(beatsPerSample * frameHop / divisionBeats);
        }
        else
        {
            // One cycle per frame at x = 0, slowing to one in about 860 frames at x = 1.
            rate = std::exp(-6.76f * x);
        }
        forBothEngines([rate](SpectralOverlapFFT& e) { e.setDissolveRate(rate); });
        break;
    }
    case Stereo: forBothEngines([x](SpectralOverlapFFT& e) { e.setPhaseAmount(x); }); break;
    case StereoLP:
    {
        // The engine counts bins, two floats each.
        const int bin = static_cast<int>(spectrumIndex(x)) / 2;
        forBothEngines([bin](SpectralOverlapFFT& e) { e.setPhaseFirstBin(bin); });
        break;
    }
    case Mix: mix.target = x * x; break;
    // The ends are 0.0625 at x = 0 and 16 at x = 1, about -24 and +24 dB; x = 0.5 gives exactly 1.
    case Gain: gain.target = x >= 0.5f ? 1.0f + 60.0f * (x - 0.5f) * (x - 0.5f) : 0.0625f + 3.9375f * x * x; break;
    case Harm:
    {
        // Falls from 10000 to 0 as x rises; x = 0.5 gives 1250.
        float t = 10000.0f * (1.0f - x) * (1.0f - x) * (1.0f - x);
        // Lifts the threshold steeply near zero, to 1010000 at x = 0. The added term is 0 at x =
        // 0.1, so the two parts join without a step.
        if (x < 0.1f)
            t += 1.0e6f * (10.0f * (0.1f - x)) * (10.0f * (0.1f - x));
        forBothEngines([t](SpectralOverlapFFT& e) { e.setHarmonicThreshold(t); });
        break;
    }
    case HarmOn: forBothEngines([on = x > 0.5f](SpectralOverlapFFT& e) { e.setHarmonize(on); }); break;
    default: break;
    }
}

void Spectral::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(numSamples <= blockCapacity);
    if (!updateSilenceTail(flags, numSamples))
        return;

    // Setting the clock from the song position in each block keeps the dissolve aligned with the
    // bar after a jump or a tempo change.
    if (synced && streamInfo)
    {
        const double beats = streamInfo->songPosition - streamInfo->barStartPosition;
        double counter = std::fmod(beats, divisionBeats) / divisionBeats;
        // fmod keeps the sign of its input. Half a beat before the bar start with a division of 2
        // gives -0.25, which becomes 0.75.
        if (counter < 0.0)
            counter += 1.0;
        forBothEngines([c = static_cast<float>(counter)](SpectralOverlapFFT& e) { e.setDissolveCounter(c); });
    }
    // Started once per call, outside the loop below, and advanced per sample, so splitting a block
    // does not restart the ramps.
    mix.startBlock(smoothingStep);
    gain.startBlock(smoothingStep);

    float* inCopy[2] = {blockBuffers.get(), blockBuffers.get() + blockCapacity};
    float* wet[2] = {blockBuffers.get() + 2 * blockCapacity, blockBuffers.get() + 3 * blockCapacity};
    // Blocks longer than the stream's block size are taken in pieces.
    for (std::int64_t done = 0; done < numSamples;)
    {
        const auto n = static_cast<int>(std::min<std::int64_t>(numSamples - done, blockCapacity));
        const std::int64_t at = offset + done;
        // The copy keeps the input intact when the host passes the same buffers for input and
        // output. The dry path below reads it after output has been written.
        for (int c = 0; c < 2; ++c)
            std::copy_n(io.in(c) + done, n, inCopy[c]);
        frames.process(inCopy, wet, n, engines);
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
            {
                // Read before write: the dry path is late by a whole frame, like the wet one.
                const float late = dry[c][dryIndex];
                dry[c][dryIndex] = inCopy[c][i];
                // Gain acts on the wet part alone; at mix 0 only the late dry signal is left.
                outputs[c][at + i] = gain.value * 0.5f * mix.value * wet[c][i] + (1.0f - mix.value) * late;
            }
            // The mask wraps correctly only while dryLength is a power of two. Both channels share
            // the index, so it moves after the channel loop.
            dryIndex = (dryIndex + 1) & (dryLength - 1);
            mix.advance();
            gain.advance();
        }
        done += n;
    }
}

} // namespace Fenn::Q7M
