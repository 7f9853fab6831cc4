/*
 * Plays plucked strings by feeding a sample into a tuned feedback delay line, one line per voice.
 * A note-on picks a map region and resets a voice; the first rendered block then fetches a line
 * from the cache and works out the delay. Parameter changes reach sounding voices through
 * changeCounter, which renderVoice compares with the value the voice last saw. Note 0 marks a
 * released voice, which fades by its envelope factor down to the silence threshold. Idle has to
 * keep running, since it refills the cache and lets replaced maps go.
 */
#include "dsplib/instruments/physicalmodel/PhysicalModel.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/maps/SampleMapRegion.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const kxParameterInfo physicalParameters[PhysicalModel::NumParameters] = {
    {"Formant", "Formant", &kxParameterTypePercent::shared(), "e.g. Body size", PhysicalModel::Formant, 0, 0.5f, 0},
    {"Damping", "Damping", &kxParameterTypePercent::shared(), "e.g. String thickness", PhysicalModel::Damping, 0, 0.95f,
     0},
    {"Inharmonic", "Inharmonic", &kxParameterTypePercent::shared(), "Harmonic stretch amount",
     PhysicalModel::Inharmonic, 0, 0.0f, 0},
    {"Content", nullptr, nullptr, nullptr, PhysicalModel::Content, kxGroupText, 0.0f, 0},
};

constexpr float semitone = 0.0577622f;
constexpr float pi = 3.14159265f;
constexpr float silence = 1e-6f;
// These factors multiply the envelope once per sample, so their times shrink as the sample rate
// grows. At 44100 Hz a held note keeps about 0.64 of its envelope after a second, a normal release
// drops 60 dB in about 0.16 s and a fast one in about 16 ms.
constexpr float heldFactor = 0.99999f;
constexpr float releaseFactor = 0.999f;
constexpr float fastReleaseFactor = 0.99f;
/** A 50 ms line holds the period of every note above about 20 Hz. */
constexpr float lineSeconds = 0.05f;
constexpr std::int32_t wantedLines = 8;

} // namespace

PhysicalModel::PhysicalModel(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    initParameters(physicalParameters, NumPublicParameters, NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
}

PhysicalModel::~PhysicalModel()
{
    // Done here while the cache still exists and virtual calls still reach this class's overrides.
    releaseAllVoices();
}

Q7Voice* PhysicalModel::createVoiceIn(void* storage) noexcept
{
    return new (storage) Voice();
}

void PhysicalModel::giveBack(Voice& voice) noexcept
{
    cache.release(voice.buffer);
    voice.buffer = nullptr;
    voice.excitation.stop();
}

void PhysicalModel::releaseVoice(Q7Voice* voice) noexcept
{
    if (voice)
        giveBack(*static_cast<Voice*>(voice));
    Q7VoiceUser::releaseVoice(voice);
}

void PhysicalModel::removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept
{
    if (voice && voice->owner == this)
        giveBack(*static_cast<Voice*>(voice));
    Q7VoiceUser::removeVoice(voice, residual);
}

void PhysicalModel::stealVoice(Q7Voice* voice, Q7VoiceResidual* /*residual*/) noexcept
{
    if (voice == nullptr)
        return;
    auto& v = *static_cast<Voice*>(voice);
    v.envelopeFactor = fastReleaseFactor;
    // Note 0 hides the voice from noteOff, whose slower releaseFactor would otherwise replace the
    // fast one.
    v.note = 0;
}

bool PhysicalModel::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != static_cast<std::uint32_t>(Content))
        return kxDSP::setData(key, data, size);
    Q7ContentItem* item = SwappedContent::loadNamed(parent, data, size);
    // Only a map plays; anything else loaded under the name is let go.
    if (item != nullptr && dynamic_cast<SampleMap*>(item) == nullptr)
    {
        item->release();
        item = nullptr;
    }
    // A refused item still belongs to this method, so it is released here; an accepted one is let
    // go by idle after its replacement.
    if (!content.publish(item) && item != nullptr)
        item->release();
    return true;
}

void* PhysicalModel::getData(std::uint32_t key, std::size_t* size)
{
    if (key != static_cast<std::uint32_t>(Content))
        return kxDSP::getData(key, size);
    const Q7ContentItem* item = content.latest();
    const char* name = item ? item->getPath() : nullptr;
    if (size)
        *size = name ? std::strlen(name) + 1 : 0;
    return const_cast<char*>(name);
}

void PhysicalModel::idle()
{
    cache.allocate();
    content.releaseRetired(SwappedContent::managerOf(parent));
    kxDSP::idle();
}

bool PhysicalModel::setStreamInfo(kxStreamInfo* info)
{
    // Voices go first because they hold lines of the cache that configure is about to size again.
    releaseAllVoices();
    kxDSP::setStreamInfo(info);
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    cache.configure(static_cast<std::int32_t>(lineSeconds * rate), wantedLines);
    sampleTime = 1.0f / rate;
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    return true;
}

void PhysicalModel::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    switch (index)
    {
    case Formant: transpose = 48.0f * value - 24.0f; break;
    // The floor of 0.1 keeps 1 / g in retune finite, at most 10.
    case Damping: damping = 0.9f * value + 0.1f; break;
    case Inharmonic: inharmonic = 0.5f * value; break;
    default: break;
    }
    ++changeCounter;
}

void PhysicalModel::noteOn(std::int32_t note, std::int32_t velocity) noexcept
{
    // The static_cast relies on setData publishing a SampleMap or null. Each path must reach
    // endRead below, so an early return here would leave the read open.
    const auto* map = static_cast<const SampleMap*>(content.beginRead());
    const SampleMapRegion* zone = map ? map->findRegion(note, velocity) : nullptr;
    if (zone != nullptr && zone->sample != nullptr)
    {
        if (auto* voice = static_cast<Voice*>(allocateVoice(0, nullptr)))
        {
            voice->note = note;
            voice->key = note;
            // A value other than changeCounter forces retune in the first rendered block, once the
            // line's length is known.
            voice->counterSeen = changeCounter == 0 ? 1 : 0;
            // The voice holds its own reference: the map may be replaced while the string rings.
            voice->excitation = SamplePlayer();
            voice->excitation.ownsSample = true;
            voice->excitation.start(zone->sample, zone->tune + transpose, sampleTime);
            voice->f0 = std::exp(semitone * static_cast<float>(note - 69)) * 440.0f * sampleTime;
            voice->buffer = nullptr;
            voice->length = 0;
            voice->writeIndex = voice->readIndex = 0;
            voice->feedback = 0.0f;
            voice->allpassIn = voice->allpassOut = voice->lowpass = 0.0f;
            const auto v = static_cast<float>(velocity);
            // Loudness follows velocity almost squared: with gain 1, velocity 127 gives about
            // 0.325 and velocity 1 gives 0.00256.
            voice->envelope = (v * v + 127.0f) * zone->gain * 0.00002f;
            voice->envelopeFactor = heldFactor;
        }
    }
    content.endRead();
}

void PhysicalModel::noteOff(std::int32_t note, float factor) noexcept
{
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = *static_cast<Voice*>(v);
        if (voice.note == note && note != 0)
        {
            voice.envelopeFactor = factor;
            voice.note = 0;
        }
    }
}

bool PhysicalModel::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord r;
    std::memcpy(&r, event, sizeof r);
    const bool on = r.type == Q7MidiRecord::NoteOn || r.type == 0x90;
    if (on && r.data2 > 0 && r.data1 < 128)
    {
        noteOn(r.data1, r.data2);
        return true;
    }
    // The library's own note off (0x20) ends a note as raw MIDI's does: notes played
    // through a patch must not ring for ever.
    if (on || r.type == 0x80 || r.type == Q7MidiRecord::NoteOff)
    {
        // A note-on with velocity 0 also lands here and gets the normal release. A raw 0x80 with
        // data2 128, beyond MIDI's 0..127, gets the fast one.
        noteOff(r.data1, r.type == 0x80 && r.data2 == 128 ? fastReleaseFactor : releaseFactor);
        return true;
    }
    return false;
}

// Splits the period P into a whole-sample line delay L and a remainder d that the all-pass
// supplies at the fundamental. The low-pass's own delay at low frequencies, 1 / g - 1, comes off
// first. At 44100 Hz, note 69 with g 0.955 and no stretch has P 100.23, D 100.18, L 99 and d 1.18;
// with inharmonic 0.1, ten more samples move to the all-pass, so L is 89 and d 11.18. The voice
// must have its line by now, as length is a divisor.
void PhysicalModel::retune(Voice& voice) noexcept
{
    voice.counterSeen = changeCounter;
    const float P = 1.0f / voice.f0;
    const float g = damping;
    const float D = P - (1.0f / g - 1.0f);
    const float L = std::fmax(1.0f, std::trunc(D - 0.5f - std::floor(inharmonic * P)));
    const auto delay = static_cast<std::int32_t>(L);
    voice.damping = g;
    // The second modulo brings a negative difference back into range: 0 - 99 with length 2205
    // gives 2106.
    voice.readIndex = ((voice.writeIndex - delay) % voice.length + voice.length) % voice.length;
    const float d = D - L;
    const float w = 2.0f * pi * voice.f0;
    const float t = std::tan((d - 1.0f) * w * 0.5f);
    voice.allpass = -t / (std::cos(w) * t + std::sin(w));
}

bool PhysicalModel::renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept
{
    if (voice.buffer == nullptr)
    {
        // Until a line arrives neither the excitation nor the envelope moves, so the note starts
        // late but keeps its attack.
        voice.buffer = cache.acquire();
        if (voice.buffer == nullptr)
            return true; // waits silent for a line; the cache asks idle for more
        voice.length = voice.buffer->length;
        voice.writeIndex = voice.readIndex = 0;
    }
    if (voice.counterSeen != changeCounter)
        retune(voice);
    float* line = voice.buffer->data;
    const std::int32_t N = voice.length;
    float out = 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
    {
        float x1 = 0.0f;
        float x2 = 0.0f;
        voice.excitation.nextFrame(x1, x2);
        // Uniform in [0, 1) from this thread's own generator: the C library's rand takes a lock.
        const float u = randomUnipolar();
        const float s = x1 * (2.0f + u);
        // With feedback at 0, whatever an earlier voice left in the line stays unheard; reading
        // from 2106 in a line of 2205, that lasts 99 samples.
        const float y = voice.feedback * line[voice.readIndex] + s;
        if (++voice.readIndex >= N)
        {
            voice.readIndex = 0;
            voice.feedback = 1.0f; // the line holds the string from its first wrap
        }
        // The all-pass shifts phase and not level, so the loop's losses come from the low-pass
        // after it.
        const float a = voice.allpass * (y - voice.allpassOut) + voice.allpassIn;
        voice.allpassOut = a;
        voice.allpassIn = y;
        voice.lowpass += (a - voice.lowpass) * voice.damping;
        line[voice.writeIndex] = voice.lowpass;
        if (++voice.writeIndex >= N)
            voice.writeIndex = 0;
        // The envelope sits outside the loop, so a release fades what is heard without altering
        // the string. The second channel is weighted by the envelope squared: at 0.1 it gets 0.01
        // and the string 0.1.
        out = voice.envelope * (voice.envelope * x2 + voice.lowpass);
        voice.envelope *= voice.envelopeFactor;
        left[i] += out;
        right[i] += out;
    }
    voice.outputLeft = voice.outputRight = out;
    if (voice.note != 0)
    {
        // The extra 1 ranks a held voice above a released one of equal priority and envelope. A
        // held voice also stays alive however far its envelope has fallen.
        voice.level = voice.priority + 1.0f + voice.envelope;
        return true;
    }
    voice.level = voice.priority + voice.envelope;
    voice.state = 1;
    return voice.envelope > silence;
}

void PhysicalModel::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    assert(numSamples >= 0);
    // Blocks do not read the map, but each one tells idle that a map replaced before it
    // is out of midiEvent's reach.
    content.beginRead();
    content.endRead();
    renderVoiceList<Voice>(*this, head, outputs, numSamples, flags, offset,
                           [this](Voice& v, float* l, float* r, std::int64_t n) { return renderVoice(v, l, r, n); });
}

} // namespace Fenn::Q7M
