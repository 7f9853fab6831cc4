/*
 * Plays MIDI notes as pooled voices that are summed straight into the output buffers. midiEvent
 * sorts a record into startNote or endNotes; both just set fields on voices in the list at head,
 * and renderVoice acts on them in the next process call. A voice leaves through its amplitude:
 * once decay has pulled it under the silence threshold, renderVoice answers false. Level reaches
 * the sound through the cached gain, which is recomputed whenever the parameter is set.
 */
#include "dsplib/instruments/testsynth/TestSynth.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");

const kxParameterInfo testSynthParameters[TestSynth::NumParameters] = {
    {"Level", "Level", &levelType, nullptr, 0, 0, 0.5f, 0},
};

constexpr float semitone = 0.057762265f;
constexpr float releaseDecay = 0.99f;
constexpr float silence = 1e-6f;

} // namespace

TestSynth::TestSynth(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    attachVoiceManager(Q7Patch::getPatch(parent_));
    initParameters(testSynthParameters, NumParameters, NumParameters);
    // This reads values, so it must follow initParameters. The default 0.5 gives 4 * 0.25 = 1.
    gain = 4.0f * values[Level] * values[Level];
}

TestSynth::~TestSynth()
{
    releaseAllVoices();
}

Q7Voice* TestSynth::createVoiceIn(void* storage) noexcept
{
    // Building a Voice here is what makes the casts from Q7Voice to Voice elsewhere valid;
    // getVoiceSize must report the size of the same type.
    return new (storage) Voice();
}

void* TestSynth::getData(std::uint32_t key, std::size_t* size)
{
    if (key == renderCountKey)
    {
        if (size)
            *size = sizeof renderCount;
        return &renderCount;
    }
    if (size)
        *size = 0;
    return nullptr;
}

bool TestSynth::setStreamInfo(kxStreamInfo* info)
{
    releaseAllVoices();
    kxDSP::setStreamInfo(info);
    setParameter(Level, values[Level]);
    return true;
}

void TestSynth::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (index == Level)
        gain = 4.0f * value * value;
}

void TestSynth::startNote(std::int32_t key, std::int32_t velocity, float semitoneOffset, float noteGain) noexcept
{
    auto* voice = static_cast<Voice*>(allocateVoice(0, nullptr));
    // With no voice to be had the note is dropped, and midiEvent still reports the event as taken.
    if (voice == nullptr)
        return;
    const float rate = streamInfo ? streamInfo->sampleRate : 44100.0f;
    voice->key = key;
    voice->phase = 0.0f;
    // The phase runs from -1 to 1, so 880 units a second sound 440 Hz at key 69.
    voice->increment = std::exp((static_cast<float>(key - 69) + semitoneOffset) * semitone) * 880.0f / rate;
    // Loudness follows the square of velocity: 100 gives 1.0 and 127 gives about 1.61, before
    // noteGain.
    voice->amplitude = static_cast<float>(velocity * velocity) * 1e-4f * noteGain;
    voice->decay = 1.0f;
}

void TestSynth::endNotes(std::int32_t key, bool cut) noexcept
{
    for (Q7Voice* v = head; v; v = v->nextInUser)
        if (key < 0 || v->key == key)
        {
            // Cut and released voices fade at the same rate. The state tells them apart, and
            // through it the level that renderVoice reports.
            v->state = cut ? 0 : 1;
            static_cast<Voice*>(v)->decay = releaseDecay;
        }
}

bool TestSynth::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord r;
    std::memcpy(&r, event, sizeof r);
    // A raw note on ends this instrument's notes, as every note off does.
    if (r.type == 0x90)
    {
        endNotes(r.data1, false);
        return true;
    }
    switch (classifyEvent(r))
    {
    case InstrumentEvent::NoteOn:
        startNote(r.data1, r.data2, static_cast<float>(r.payload.noteOn.transposition) + r.payload.noteOn.tuneOffset,
                  r.payload.noteOn.zoneGain);
        return true;
    case InstrumentEvent::NoteOff: endNotes(r.data1, r.data2 == cutVelocity); return true;
    case InstrumentEvent::PitchBend: return true;
    case InstrumentEvent::Controller:
        if (r.data1 == 120 || r.data1 == 123)
            endNotes(-1, true);
        return true;
    default: return false;
    }
}

void TestSynth::stealVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    // The voice is looked up in this instrument's own list before the cast, so a pointer that is
    // not in the list changes nothing.
    for (Q7Voice* v = head; v; v = v->nextInUser)
        if (v == voice)
        {
            v->state = 0;
            static_cast<Voice*>(v)->decay = releaseDecay;
            return;
        }
}

bool TestSynth::renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept
{
    float y = 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
    {
        // The amplitude is taken before the decay is applied, so the first sample after a note
        // ends still has full level.
        const float a = voice.amplitude;
        voice.phase += voice.increment;
        if (voice.phase > 1.0f)
            voice.phase -= 2.0f;
        voice.amplitude = a * voice.decay;
        const float phi = voice.phase;
        // The cubic is zero at -1, 0 and 1 and peaks near 0.385 at phase 0.577, so the wrap by 2
        // joins without a step.
        y = (phi - phi * phi * phi) * gain * a;
        left[i] += y;
        right[i] += y;
    }
    // An empty block keeps the last outputs instead of overwriting them with zero.
    if (n > 0)
        voice.outputLeft = voice.outputRight = y;
    voice.level = static_cast<float>(voice.state) + voice.priority + voice.amplitude;
    // From amplitude 1.0 a fade at 0.99 a sample takes about 1375 samples to get here.
    return voice.amplitude > silence;
}

void TestSynth::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    // The silence bit goes while voices sound: a patch passes on nothing of a block its parts call silent.
    renderVoiceList<Voice>(*this, head, outputs, numSamples, flags, offset,
                           [this](Voice& v, float* l, float* r, std::int64_t n) { return renderVoice(v, l, r, n); });
    // Counted before the listener is told, so a listener that reads the count in its callback
    // finds this call included. Blocks without voices count too.
    renderCount.fetch_add(1, std::memory_order_relaxed);
    if (listener)
        listener->dspEvent(this, kxEventDataChanged, renderCountKey, nullptr, 0, 0.0f);
}

} // namespace Fenn::Q7M
