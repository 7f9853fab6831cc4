/*
 * Plays notes as polynomial sine voices whose only envelope is a linear fade. The voice hooks set
 * pitch, amplitude and fade rate, and render mixes a block from those fields. Bend and volume live
 * in the synth and are reached through the voice's owner pointer, so the constructor sets that
 * pointer before it installs a voice.
 */
#include "dsplib/instruments/vyxdemo/Q7VyxSynthDemo.h"

#include <algorithm>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"

namespace Fenn::Q7M {

namespace {

// Built at start-up, shared by every demo synth.
const kxParameterTypePercent volumeType;
const kxParameterTypeString polyphonyType("Mono|2|3|4|5|6|7|8", -1);
// The index of the chosen name is stored unchanged as repeatedNoteMode, so the order of these
// names carries meaning.
const kxParameterTypeString repeatedNotesType("PileUp|Steal|Retrigger", -1);

const kxParameterInfo parameters[Q7VyxSynthDemo::NumParameters] = {
    {"OutputVolume", "Volume", &volumeType, nullptr, Q7VyxSynthDemo::OutputVolume, 0, 0.5f, 0},
    {"Polyphony", "Polyphony", &polyphonyType, nullptr, Q7VyxSynthDemo::Polyphony, 0, 0.5f, 0},
    {"RepeatedNotes", "Repeated Notes", &repeatedNotesType, nullptr, Q7VyxSynthDemo::RepeatedNotes, 0, 0.0f, 0},
};

/** 6 sqrt 3: p (1 - p)(0.5 - p) peaks at 1 / (6 sqrt 3). */
constexpr float sinePeakScale = 10.3923f;

} // namespace

Q7VyxSynthDemo::Q7VyxSynthDemo(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7VyxSynth<64, 0>(parent_, info, voiceCost)
{
    for (std::int32_t i = 0; i < numVoices; ++i)
    {
        voices[static_cast<std::size_t>(i)].owner = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    std::copy(std::begin(parameters), std::end(parameters), descriptors);
    initParameters(descriptors, NumParameters, NumParameters);
}

Q7VyxSynthDemo::~Q7VyxSynthDemo() = default;

bool Q7VyxSynthDemo::setStreamInfo(kxStreamInfo* info)
{
    bendFactor = 1.0f;
    return Q7VyxSynth<64, 0>::setStreamInfo(info);
}

void Q7VyxSynthDemo::parameterChanged(std::int64_t index, float value)
{
    if (index == Polyphony)
    {
        // Index 0, Mono, becomes 1 voice. With 6 voices active and a new limit of 4, the loop asks
        // for 2; it stops early when no voice qualifies, so more than the limit may go on
        // sounding.
        polyphony = polyphonyType.normalisedToIndex(value) + 1;
        // Only voices whose key is up make room; a held key keeps sounding.
        const std::int32_t excess = getActiveVoiceCount() - polyphony;
        for (std::int32_t i = 0; i < excess; ++i)
        {
            Q7VyxSynthVoiceBase* v = findQuietest(true);
            if (v == nullptr)
                break;
            v->released = true;
            v->fastRelease();
        }
    }
    else if (index == RepeatedNotes)
    {
        repeatedNoteMode = repeatedNotesType.normalisedToIndex(value);
    }
}

void Q7VyxSynthDemo::applyParameterBlock(const float* shadow)
{
    // Otherwise a block would store a new polyphony while the synth kept playing the old one.
    for (std::int64_t i = 0; i < NumParameters; ++i)
        parameterChanged(i, shadow[i]);
}

void Q7VyxSynthDemo::controlChange(const Q7MidiRecord&) {}

void Q7VyxSynthDemo::pitchBend(const Q7MidiRecord& record)
{
    bendFactor = std::pow(2.0f, 2.0f * record.payload.pitchBend.bend / 12.0f);
}

// --- Voice

float Q7VyxSynthDemo::Voice::frequencyOf(const Q7MidiRecord& e) const noexcept
{
    // Key 81 without transposition is 12 semitones up, so 880 Hz, or about 0.0183 cycles a sample
    // at 48000 samples a second.
    const auto semitones = static_cast<float>(e.data1 + e.payload.noteOn.transposition - 69);
    return 440.0f * std::pow(2.0f, semitones / 12.0f) * owner->getStreamSnapshot().invSampleRate;
}

void Q7VyxSynthDemo::Voice::start(const Q7MidiRecord& e) noexcept
{
    increment = frequencyOf(e);
    phase = 0.0f;
    amplitude = 1.0f;
    decay = 0.0f;
    lastOutputLeft = lastOutputRight = 0.0f;
}

// Unlike start, this keeps the phase, so the wave goes on from where it stands while the level
// returns to full and a running fade is cancelled.
void Q7VyxSynthDemo::Voice::retrigger(const Q7MidiRecord& e) noexcept
{
    increment = frequencyOf(e);
    amplitude = 1.0f;
    decay = 0.0f;
    lastOutputLeft = lastOutputRight = 0.0f;
}

void Q7VyxSynthDemo::Voice::legato(const Q7MidiRecord& e) noexcept
{
    retrigger(e);
}

void Q7VyxSynthDemo::Voice::glideTo(const Q7MidiRecord& e) noexcept
{
    increment = frequencyOf(e);
}

void Q7VyxSynthDemo::Voice::release(const Q7MidiRecord&) noexcept
{
    // At 48000 samples a second, 48000 steps take the amplitude from 1 to 0; a voice already at
    // 0.5 needs half as many.
    decay = -owner->getStreamSnapshot().invSampleRate;
}

void Q7VyxSynthDemo::Voice::fastRelease() noexcept
{
    decay = -100.0f * owner->getStreamSnapshot().invSampleRate;
}

bool Q7VyxSynthDemo::Voice::render(float* left, float* right, std::int64_t frames) noexcept
{
    // Bend and volume are fetched once and hold for the whole block.
    const float inc = increment * owner->getBendFactor();
    const float volume = owner->getParameter(OutputVolume);
    float p = phase;
    float y = 0.0f;
    for (std::int64_t i = 0; i < frames; ++i)
    {
        y = (1.0f - p) * p * (0.5f - p) * sinePeakScale * amplitude * volume;
        left[i] += y;
        right[i] += y;
        amplitude += decay;
        // False reports the voice as finished; the remaining frames get nothing from it.
        if (amplitude <= 0.0f)
            return false;
        p += inc;
        // One subtraction keeps the phase below 1 as long as inc does not exceed 1.
        if (p >= 1.0f)
            p -= 1.0f;
    }
    phase = p;
    lastOutputLeft = lastOutputRight = y;
    return true;
}

} // namespace Fenn::Q7M
