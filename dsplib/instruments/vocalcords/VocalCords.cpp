/*
 * Turns note, pedal, pressure and bend events into sung tones, with one model of the vocal cords
 * per voice. midiEvent routes an event to noteOn, noteOff or controller, which start, retune or
 * release voices by setting targets that renderVoice glides towards. setParameter converts a value
 * to the unit the voices use and raises changeCounter; a voice whose changeCountSeen differs
 * copies the new values in refresh before it renders. sampleTime must be set before the parameters
 * are applied, since some derived values contain it.
 */
#include "dsplib/instruments/vocalcords/VocalCords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxParameterTypes.h"
#include "dspblocks/oscillators/BandLimitedImpulseTable.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString modeType("Poly|Mono", -1);
const kxParameterTypeInt octaveType("%+d", "", -2, 4, 1);
const kxParameterTypePercent percentType;
const kxParameterTypeBiPercent biPercentType;
const kxParameterTypeExp vibratoRateType("Hz", nullptr, 2.75f, 11.0f);

const kxParameterInfo vocalParameters[VocalCords::NumParameters] = {
    {"Mono", "Mode", &modeType, nullptr, 0, 0, 0.0f, 0},
    {"Octave", "Octave", &octaveType, nullptr, 1, 0, 0.5f, 0},
    {"Scoop", "Pitch Scoop", &percentType, nullptr, 2, 0, 0.5f, 0},
    {"Jitter", "Pitch Jitter", &percentType, nullptr, 3, 0, 0.5f, 0},
    {"VibRate", "Vib Rate", &vibratoRateType, nullptr, 4, 0, 0.5f, 0},
    {"VibDepth", "Vib Depth", &percentType, nullptr, 5, 0, 0.2f, 0},
    {"VibAT", "AT>Vib", &percentType, nullptr, 6, 0, 0.4f, 0},
    {"Bright", "Bright", &percentType, nullptr, 7, 0, 0.5f, 0},
    {"KeyBright", "Key>Bright", &biPercentType, nullptr, 8, 0, 0.5f, 0},
    {"VelBright", "Vel>Bright", &percentType, nullptr, 9, 0, 1.0f, 0},
    {"VelLevel", "Vel>Level", &percentType, nullptr, 10, 0, 0.25f, 0},
    {"Breath", "Breath", &percentType, nullptr, 11, 0, 0.5f, 0},
    {"Buzz", "Buzz", &percentType, nullptr, 12, 0, 0.5f, 0},
    {"Nose", "Nose", &biPercentType, nullptr, 13, 0, 0.5f, 0},
    {"Body", "Body", &biPercentType, nullptr, 14, 0, 0.5f, 0},
};

// ln 2 / 12: exp(vocalSemitone * n) is the frequency ratio of n semitones, so 12 gives 2.
constexpr float vocalSemitone = 0.0577622f;
constexpr float pi = 3.14159265f;
constexpr float vocalTwoPi = 6.2831853f;
/** Middle C, where the pitch in semitones is 0. */
constexpr float middleC = 261.62558f;
constexpr std::int32_t controlPeriod = 32;
// Per sample and independent of the sample rate: a fade from 0.3 down to vocalSilence takes about
// 1250 samples.
constexpr float cutRate = 0.01f;
constexpr float vocalSilence = 1e-6f;
/** The noise's low-pass and the nasal resonance sit at fixed frequencies. */
constexpr float noiseFrequency = 2800.0f;
// Used without a factor of 2 pi, so this is in radians per second: the resonance lies near 12000 /
// 6.283 = 1910 Hz.
constexpr float nasalFrequency = 12000.0f;

/** The one-pole coefficient of a frequency given as a fraction of the sample rate
    (an approximation of 1 - e^(-2 pi x)). */
inline float warp(float x) noexcept
{
    // Meant for x up to 0.5, where it gives 0.929; at x = 1 it would already return 6.28, far too
    // much for a one-pole.
    return x * (vocalTwoPi + 17.7f * (x * x - x));
}

} // namespace

VocalCords::VocalCords(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    initParameters(vocalParameters, NumParameters, NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
    if (info && info->sampleRate > 0.0f)
        sampleTime = 1.0f / info->sampleRate;
    noiseCoefficient = warp(noiseFrequency * sampleTime);
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
}

VocalCords::~VocalCords()
{
    releaseAllVoices();
}

Q7Voice* VocalCords::createVoiceIn(void* storage) noexcept
{
    return new (storage) Voice();
}

bool VocalCords::setStreamInfo(kxStreamInfo* info)
{
    // The base class goes first because streamInfo is read below. Sounding voices hold increments
    // and coefficients of the old rate, so they are given back rather than converted.
    kxDSP::setStreamInfo(info);
    releaseAllVoices();
    noteStack.clear();
    pressure = 0.0f;
    sustain = false;
    bendFactor = 1.0f;
    if (streamInfo && streamInfo->sampleRate > 0.0f)
        sampleTime = 1.0f / streamInfo->sampleRate;
    noiseCoefficient = warp(noiseFrequency * sampleTime);
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    return true;
}

// Octave, Scoop and VelLevel act on a sounding voice only when it is retuned or released, because
// refresh does not read them.
void VocalCords::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    const float x = value;
    switch (index)
    {
    case Mono: mono = x > 0.5f; break;
    case Octave: octave = octaveType.normalisedToIndex(x); break;
    // At x = 1 the factor is 0.970, about half a semitone. A start applies it twice (one semitone
    // low), the end of a note once.
    case Scoop: scoop = std::exp(-0.03f * x); break;
    case Jitter: jitter = 0.7f * x * x * x; break;
    // This is also the rate of the pitch smoother and of the brightness glide in renderVoice, so a
    // faster vibrato shortens the scoop too. 5.5 Hz at 44100 gives 0.025 radians per step.
    case VibRate: vibratoStep = vibratoRateType.normalisedToValue(x) * vocalTwoPi * controlPeriod * sampleTime; break;
    case VibDepth: vibratoDepth = 0.06f * x * x; break;
    case VibAT: pressureDepth = 0.06f * x * x; break;
    case Bright: bright = 2.0f * x; break;
    // The centre gives -0.0578 per semitone, which cancels the rise of the pitch in refresh and
    // leaves the low-pass where it is; x = 1 gives 0, so the low-pass follows the key.
    case KeyBright: keyBright = 0.1155f * (x - 1.0f); break;
    case VelBright: velocityBright = 3.0f * x; break;
    // Runs from -0.3 to 1 and crosses 0 near x = 0.23; below that, soft notes come out louder than
    // hard ones.
    case VelLevel: velocityLevel = 1.3f * x - 0.3f; break;
    // Never quite 0: a faint noise keeps the filters out of denormal numbers.
    case Breath: breathScale = 0.06f * x * x + 1e-6f; break;
    case Buzz: buzzScale = 0.12f * x * x + 1e-6f; break;
    // Runs from -0.5 to 0.2, and the sign decides whether the resonance is subtracted or added.
    case Nose: nose = 0.7f * x - 0.5f; break;
    // The corner falls from about 600 Hz at x = 0 through 200 Hz at the centre to 67 Hz at x = 1.
    case Body: bodyCoefficient = warp(std::exp(6.4f - 2.2f * x) * sampleTime); break;
    default: break;
    }
    ++changeCounter;
}

// Full velocity gives 0.2 V + 0.3 whatever the curve. With V = 1, velocity 127 gives 0.5 and
// velocity 64 about 0.127.
float VocalCords::levelTargetFor(float velocitySquared) const noexcept
{
    const float V = velocityLevel;
    return (0.2f * V + 0.3f) * ((velocitySquared - 1.0f) * V + 1.0f);
}

// Expects the note to be on noteStack already, since a size of 1 selects the fast attack (a time
// constant of 0.5 ms instead of 10 ms). If no voice is to be had, the note stays silent.
void VocalCords::startVoice(std::int32_t key, std::int32_t velocity) noexcept
{
    auto* voice = static_cast<Voice*>(allocateVoice(0, nullptr));
    if (voice == nullptr)
        return;
    const float v = static_cast<float>(velocity) / 127.0f;
    voice->key = key;
    voice->pitch = static_cast<float>(key - 60 + 12 * octave);
    voice->velocitySquared = v * v;
    // Key 69 at octave 0 is pitch 9: 1.682 * 261.6 = 440 Hz, or 0.00998 cycles per sample at
    // 44100.
    voice->baseIncrement = std::exp(vocalSemitone * voice->pitch) * middleC * sampleTime;
    voice->pulses.clear();
    voice->pulsePhase = 0.0f;
    // The scoop: the pitch starts low and glides up.
    voice->s2 = scoop * scoop * voice->baseIncrement;
    voice->s1 = 0.0f;
    voice->vibratoPhase = 3.0f * randomBipolar();
    // A glottalCoefficient of 0 also tells refresh that the voice is new, so the brightness starts
    // at its target instead of gliding up from nothing.
    voice->flow = voice->body = voice->glottal = voice->glottalCoefficient = 0.0f;
    voice->noise = voice->nasalA = voice->nasalB = voice->nasalPrevious = voice->amplitude = 0.0f;
    voice->noiseCoefficient = noiseCoefficient;
    voice->nasalCoefficient = nasalFrequency * sampleTime;
    // A first note speaks at once; a note joining others swells in.
    voice->amplitudeRate = (noteStack.size() == 1 ? 2000.0f : 100.0f) * sampleTime;
    voice->amplitudeTarget = levelTargetFor(voice->velocitySquared);
    // Any value other than changeCounter makes the next renderVoice call refresh first.
    voice->changeCountSeen = changeCounter - 1;
    voice->countdown = 1;
}

// Leaves phases, filters and amplitude running, so the pitch glides from s2 to the new increment
// without a new attack.
void VocalCords::retune(Voice& voice, std::int32_t key, std::int32_t velocity) noexcept
{
    const float v = static_cast<float>(velocity) / 127.0f;
    voice.key = key;
    voice.pitch = static_cast<float>(key - 60 + 12 * octave);
    voice.velocitySquared = v * v;
    voice.baseIncrement = std::exp(vocalSemitone * voice.pitch) * middleC * sampleTime;
    voice.amplitudeTarget = levelTargetFor(voice.velocitySquared);
    voice.state = 4;
    voice.changeCountSeen = changeCounter - 1;
}

// The fade runs at the amplitudeRate the voice already has, and renderVoice reports the end once
// it is silent.
void VocalCords::endNote(Voice& voice) noexcept
{
    voice.state = 1;
    voice.baseIncrement *= scoop; // a small fall at the end of the note
    voice.amplitudeTarget = 0.0f;
}

void VocalCords::cutNote(Voice& voice) noexcept
{
    // A voice already released has had its fall.
    if (voice.state > 1)
        voice.baseIncrement *= scoop;
    voice.state = 1;
    voice.amplitudeRate = cutRate;
    voice.amplitudeTarget = 0.0f;
}

void VocalCords::noteOn(const Q7MidiRecord& record) noexcept
{
    // Comes before startVoice, which reads the size of the stack.
    noteStack.noteOn(record);
    if (mono && head != nullptr)
    {
        retune(*static_cast<Voice*>(head), record.data1, record.data2);
        return;
    }
    startVoice(record.data1, record.data2);
}

// A cut outranks the pedal, and the pedal outranks the fallback to another held key. In mono,
// letting go of a key that is not the sounding one changes only the stack, as no voice carries
// that key.
void VocalCords::noteOff(std::int32_t key, bool cut) noexcept
{
    const Q7MidiRecord* found = noteStack.removeKey(key);
    const bool fallBack = found != nullptr;
    const Q7MidiRecord fallback = fallBack ? *found : Q7MidiRecord();
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = *static_cast<Voice*>(v);
        if (voice.key != key)
            continue;
        if (cut)
            cutNote(voice);
        else if (voice.state < 2)
            continue; // already released: a second note off must not lower it again
        else if (sustain)
            voice.state = 2;
        else if (mono && fallBack)
            retune(voice, fallback.data1, fallback.data2);
        else
            endNote(voice);
    }
}

void VocalCords::controller(std::int32_t number, std::int32_t value) noexcept
{
    switch (number)
    {
    case 64:
    {
        const bool down = value > 63;
        // A repeated pedal message changes nothing; only a real lift ends the voices in state 2,
        // while keys still held (state 4) sound on.
        if (down == sustain)
            return;
        sustain = down;
        if (!down)
            for (Q7Voice* v = head; v; v = v->nextInUser)
                if (v->state == 2)
                    cutNote(*static_cast<Voice*>(v));
        return;
    }
    case 120:
    case 123:
        noteStack.clear();
        for (Q7Voice* v = head; v; v = v->nextInUser)
            cutNote(*static_cast<Voice*>(v));
        return;
    case 121:
        pressure = 0.0f;
        // Lifts the pedal by the usual path, so voices held by it are ended as well.
        controller(64, 0);
        ++changeCounter;
        return;
    default: return;
    }
}

bool VocalCords::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord r;
    // The event must have at least sizeof r readable bytes; copying them avoids any demand on its
    // alignment.
    std::memcpy(&r, event, sizeof r);
    switch (classifyEvent(r, true))
    {
    case InstrumentEvent::NoteOn: noteOn(r); return true;
    case InstrumentEvent::NoteOff: noteOff(r.data1, r.data2 == cutVelocity); return true;
    case InstrumentEvent::PitchBend:
    {
        // Upward and downward bends have their own ranges in semitones. With data1 = 2, a bend of
        // 0.5 and no tuning offset, the factor is 1.059. changeCounter can stay, since renderVoice
        // reads bendFactor on each call.
        const float b = r.payload.pitchBend.bend;
        const float range = static_cast<float>(b > 0.0f ? r.data1 : r.data2);
        bendFactor = std::exp((range * b + r.payload.pitchBend.tuningOffset) * 0.0577622652f);
        return true;
    }
    case InstrumentEvent::ChannelPressure:
        pressure = static_cast<float>(r.data1) / 127.0f;
        ++changeCounter;
        return true;
    case InstrumentEvent::Controller: controller(r.data1, r.data2); return true;
    default: return false;
    }
}

void VocalCords::refresh(Voice& voice) noexcept
{
    voice.changeCountSeen = changeCounter;
    voice.bodyCoefficient = bodyCoefficient;
    voice.nose = nose;
    voice.breathScale = breathScale;
    voice.buzzScale = buzzScale;
    voice.vibratoStep = vibratoStep;
    voice.jitter = jitter;
    // Pressure fades from one depth to the other, so it can also reduce the vibrato when VibAT is
    // set below VibDepth.
    voice.depth = vibratoDepth + (pressureDepth - vibratoDepth) * pressure;
    // The glottal low-pass sits at a multiple of the pitch, never below half of it.
    const float brightness =
        std::exp(velocityBright * (voice.velocitySquared - 1.0f) + bright + keyBright * voice.pitch);
    const float f = std::max(0.5f, brightness) * voice.baseIncrement;
    voice.glottalTarget = f >= 0.5f ? 0.929f : warp(f);
    if (voice.glottalCoefficient == 0.0f)
        voice.glottalCoefficient = voice.glottalTarget;
}

// The flow leaks by s2 per sample, so it decays to about 1/e over one cycle at any usual pitch and
// the pulse keeps its shape across the keys.
bool VocalCords::renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept
{
    if (voice.changeCountSeen != changeCounter)
        refresh(voice);
    const float P = voice.baseIncrement * bendFactor;
    const float* kernel = bandLimitedImpulseTable.data();
    float out = 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
    {
        // The countdown lives in the voice, so control steps keep their spacing across block
        // borders.
        if (--voice.countdown <= 0)
        {
            voice.countdown = controlPeriod;
            voice.vibratoPhase += voice.vibratoStep;
            if (voice.vibratoPhase > pi)
                voice.vibratoPhase -= vocalTwoPi;
            const float r = randomUnipolar() - 0.5f;
            const float phi = voice.vibratoPhase;
            // A cubic sine: 0.101324 is 1 / pi^2, which makes it 0 at both ends of the phase
            // range. It peaks near 1.21 rather than 1.
            const float lfo = phi - 0.101324f * phi * phi * phi;
            const float k = voice.vibratoStep;
            // A damped spring pulls s2 to the wanted increment. Its natural frequency equals the
            // vibrato rate, and with damping 0.7 a scoop overshoots a little before it settles.
            voice.s1 += (P * (1.0f + lfo * voice.depth + r * voice.jitter) - 0.7f * voice.s1 - voice.s2) * k;
            voice.s2 += voice.s1 * k;
            voice.glottalCoefficient += (voice.glottalTarget - voice.glottalCoefficient) * k;
        }
        voice.pulsePhase -= voice.s2;
        if (voice.pulsePhase < 0.0f)
        {
            // The pulse lies fr 64ths of a sample back; its band-limited shape goes into the ring.
            const float fr = std::clamp(-64.0f * voice.pulsePhase / voice.s2, 0.0f, 64.0f);
            // With s2 = 0.01 and a phase of -0.0025, fr is 16, a quarter of a sample. At fr = 64,
            // j stays at the last phase and frac becomes 1, so the read ends on the entry k1 and
            // not beyond it.
            const std::int32_t j = std::min(static_cast<std::int32_t>(fr), bandLimitedImpulsePhases - 1);
            const float frac = fr - static_cast<float>(j);
            for (std::int32_t k = 0; k < bandLimitedImpulseTaps; ++k)
            {
                const float k0 = kernel[bandLimitedImpulsePhases * k + j];
                const float k1 = kernel[bandLimitedImpulsePhases * k + j + 1];
                // Adds instead of storing, because the tails of earlier pulses may still lie in
                // these slots.
                voice.pulses.samples[(voice.pulses.index + k) & (SampleHistory16::size - 1)] += k0 + (k1 - k0) * frac;
            }
            voice.pulsePhase += 1.0f;
        }
        const float x = voice.pulses.samples[voice.pulses.index];
        // Cleared after reading, so that the slot is empty when the ring comes round to it again.
        voice.pulses.samples[voice.pulses.index] = 0.0f;
        voice.pulses.index = (voice.pulses.index + 1) & (SampleHistory16::size - 1);

        // The flow: a leaky integral of the pulses less their mean.
        voice.flow = voice.flow * (1.0f - voice.s2) + x - voice.s2;
        voice.glottal += (voice.flow - voice.glottal) * voice.glottalCoefficient;

        // The phase falls from 1 to 0, so the buzz sounds in the last quarter of a cycle, just
        // before the next pulse.
        const float amount = voice.breathScale + (voice.pulsePhase < 0.25f ? voice.buzzScale : 0.0f);
        const float noise = amount * randomUnipolar();
        // One state filters two signals: it follows the noise less the glottal flow. Subtracted
        // from the noise below, it leaves the hiss above the corner plus the flow under it, which
        // is how the voiced tone reaches the output.
        voice.noise += (noise - voice.noise - voice.glottal) * voice.noiseCoefficient;

        const float c = voice.nasalCoefficient;
        voice.nasalA += voice.nasalB * c;
        voice.nasalB += ((voice.nasalPrevious + voice.glottal) - voice.nasalA - voice.nasalB) * c;
        voice.nasalPrevious = voice.glottal;

        // Subtracting body, a slow average of the signal, forms the high-pass and removes the
        // offset of the one-sided noise.
        const float y = voice.nose * voice.nasalB + (noise - voice.noise) - voice.body;
        voice.body += y * voice.bodyCoefficient;

        out = y * voice.amplitude;
        voice.amplitude += (voice.amplitudeTarget - voice.amplitude) * voice.amplitudeRate;
        left[i] += out;
        right[i] += out;
    }
    voice.outputLeft = voice.outputRight = out;
    // The amplitude target is at most 0.5, so at equal priority the state decides the order: a
    // held note at 4.3 ranks above a released one at 1.3.
    voice.level = static_cast<float>(voice.state) + voice.priority + voice.amplitude;
    // The target counts too: a new note starts at amplitude 0 and would otherwise pass for
    // finished.
    return voice.amplitude + voice.amplitudeTarget > vocalSilence;
}

void VocalCords::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    renderVoiceList<Voice>(*this, head, outputs, numSamples, flags, offset,
                           [this](Voice& v, float* l, float* r, std::int64_t n) { return renderVoice(v, l, r, n); });
}

} // namespace Fenn::Q7M
