/*
 * Sings the input back at the pitches of the MIDI notes held. process() writes the input into a
 * ring while analyse() tracks its period on a decimated copy; each voice then adds two crossfaded
 * grains from that ring, and the rate at which new grains begin sets its pitch. The ring is filled
 * backwards, so the newest frame is at writeFrame and higher indices are older. setStreamInfo()
 * allocates the rings and derives values from the sample rate; until it has run, process() outputs
 * silence. midiEvent() starts and stops voices, and process() releases them once they have faded
 * out.
 */
#include "dsplib/instruments/harmonizer/Harmonizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

namespace {

// Built at start-up, shared by every harmonizer.
const kxParameterTypedB thruType("%+.1f", "dB", -100.0f, 0.0f, "-Inf");
const kxParameterTypeString modeType("Relative|Absolute", -1);
const kxParameterTypeOnOff polyType;
const kxParameterTypeFloat formantType("%+.2f", nullptr, -12.0f, 12.0f);
const kxParameterTypePercent percentType;

const kxParameterInfo parameters[Harmonizer::NumParameters] = {
    {"Thru", "Thru", &thruType, nullptr, Harmonizer::Thru, 0, 0.0f, 0},
    {"Mode", "Mode", &modeType, nullptr, Harmonizer::Mode, 0, 0.0f, 0},
    {"Poly", "Polyphonic", &polyType, nullptr, Harmonizer::Poly, 0, 0.0f, 0},
    {"Formant", "Formant", &formantType, nullptr, Harmonizer::Formant, 0, 0.5f, 0},
    {"KeyFormant", "Key>Formant", &percentType, nullptr, Harmonizer::KeyFormant, 0, 1.0f, 0},
    {"Test", "Test", &percentType, nullptr, Harmonizer::Test, 0, 0.0f, 0},
};

// exp(12 * ln2Over12) is 2, so semitones times this constant is the natural logarithm of a
// frequency ratio.
constexpr float ln2Over12 = 0.057762265f;
constexpr float twoPi = 6.2831853f;
/** The analysis runs near this rate. */
constexpr float analysisRate = 7200.0f;
/** Periods up to fs / 95 (95 Hz) are searched. */
constexpr float lowestPitch = 95.0f;
/** The period assumed until one is found: fs / 1800. */
constexpr float firstPitch = 1800.0f;
constexpr float silentLevel = 1e-4f;
constexpr float denormalGuard = 1e-8f;

} // namespace

Harmonizer::Harmonizer(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    initParameters(parameters, NumParameters, NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
    // Runs the stored values through setParameter() so that derived fields such as thruTarget
    // agree with them.
    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
}

Harmonizer::~Harmonizer()
{
    releaseAllVoices();
}

Q7Voice* Harmonizer::createVoiceIn(void* storage) noexcept
{
    return new (storage) Voice();
}

void Harmonizer::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (!isValidParameterIndex(index))
        return;
    switch (index)
    {
    case Thru: thruTarget = value * value; break;
    // 0.5 means no shift; 0.75 is 6 semitones up, stored as a logarithm of about 0.347.
    case Formant: formantOffset = (24.0f * value - 12.0f) * ln2Over12; break;
    case KeyFormant: keyToFormant = value; break;
    // Cycles per sample: a value of 0.5 gives 1000 Hz, and 0 turns the tone off.
    case Test: testIncrement = 4000.0f * value * value / sampleRate; break;
    default: break;
    }
}

bool Harmonizer::setStreamInfo(kxStreamInfo* info)
{
    // Voices hold positions in the ring that is about to be replaced.
    releaseAllVoices();
    kxDSP::setStreamInfo(info);
    sampleRate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    const std::int32_t blockSize = streamInfo ? std::max(streamInfo->blockSize, 1) : 1;

    inputFrames = std::max(static_cast<std::int32_t>(sampleRate), 2);
    // One second of stereo frames plus a guard frame, which lets readGrain() interpolate past the
    // last one.
    inputRing = std::make_unique<float[]>(2 * static_cast<std::size_t>(inputFrames) + 2);
    writeFrame = 0;

    decimationCountdown = 1;
    // 44100 Hz gives a decimation of 6 and, below, a longest lag of 77 analysis samples.
    decimation = std::max(static_cast<std::int32_t>(sampleRate / analysisRate), 1);
    detectionCountdown = 1;
    decimator.reset();
    decimator.setCutoff(1.0 / decimation);
    // Must not be zero, as voices divide by it before a period has been found.
    period = sampleRate / firstPitch;
    const auto maxLag =
        std::max(static_cast<std::int32_t>(sampleRate / (static_cast<float>(decimation) * lowestPitch)), 4);
    analysisLength = maxLag + windowLength;
    // Each value is stored twice, analysisLength apart, so that the detector can read a whole
    // window without wrapping.
    analysisRing = std::make_unique<float[]>(2 * static_cast<std::size_t>(analysisLength));
    analysisWrite = analysisLength;
    detector.setup(windowLength, maxLag);

    for (std::int64_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    const float perSample = 32.0f / sampleRate;
    // The cap keeps a block of blockSize samples from moving thruCurrent past its target; at 44100
    // Hz it applies from 1379 samples on.
    smoothingStep = perSample * static_cast<float>(blockSize) > 1.0f ? 1.0f / static_cast<float>(blockSize) : perSample;
    thruCurrent = thruTarget;
    return true;
}

// --- MIDI

bool Harmonizer::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    const Q7MidiRecord record = readMidiRecord(event);
    switch (record.type)
    {
    case Q7MidiRecord::NoteOn:
        if (record.data2 == 0)
        {
            stopNote(record.data1);
            return true;
        }
        return startNote(record.data1, record.data2, record.payload.noteOn.transposition,
                         record.payload.noteOn.tuneOffset);
    case 0x90:
        if (record.data2 == 0)
        {
            stopNote(record.data1);
            return true;
        }
        return startNote(record.data1, record.data2, 0, 0.0f);
    case Q7MidiRecord::NoteOff:
    case 0x80: stopNote(record.data1); return true;
    case Q7MidiRecord::PitchBend:
    {
        const float f = record.payload.pitchBend.bend;
        const float g = record.payload.pitchBend.tuningOffset;
        // Upward bends use the range in data1, others the one in data2. A bend of 0.5 with a range
        // of 2 and no tuning offset raises the pitch by one semitone.
        const float d = f > 0.0f ? record.data1 : record.data2;
        bendRatio = std::exp((d * f + g) * ln2Over12);
        return true;
    }
    case Q7MidiRecord::Controller:
    case 0xB0:
        // Controllers 120 and 123 are All Sound Off and All Notes Off; both fade the voices. Other
        // controllers are accepted without effect.
        if (record.data1 == 120 || record.data1 == 123)
            stopAll();
        return true;
    default: return false;
    }
}

bool Harmonizer::startNote(std::int32_t note, std::int32_t velocity, std::int32_t semitones, float detune) noexcept
{
    // Outside a patch there is no pool to take a voice from: the note is refused.
    auto* v = static_cast<Voice*>(allocateVoice(0, nullptr));
    if (v == nullptr)
        return false;
    v->key = note;
    // The untransposed note, as stopNote() compares it with the number in the note-off.
    v->note = note;
    // Half the ratio to note 60, since renderVoice() doubles it: 60 gives 0.5 and 72 gives 1.
    v->noteRatio = 0.5f * std::exp((static_cast<float>(note + semitones - 60) + detune) * ln2Over12);
    // The factor 0.5 makes up for the two reads that renderVoice() sums per grain and sample.
    v->levelTarget = static_cast<float>(velocity) * 0.5f / 127.0f;
    v->level = 0.0f;
    v->grain1 = v->grain2 = v->grain2Start = writeFrame;
    v->grain1Fraction = v->grain2Fraction = v->grain2StartFraction = 0.0f;
    v->crossfade = 0.0f;
    v->filterLeft = v->filterRight = 0.0f;
    v->levelCoefficient = 500.0f / sampleRate;
    return true;
}

void Harmonizer::stopVoice(Q7Voice* voice) noexcept
{
    if (voice == nullptr)
        return;
    // State 1 marks a released voice. It stays in the list and fades, and process() frees it, so
    // callers may walk the list while stopping voices.
    voice->state = 1;
    static_cast<Voice*>(voice)->levelTarget = 0.0f;
}

void Harmonizer::stealVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    for (Q7Voice* v = head; v; v = v->nextInUser)
        if (v == voice)
        {
            stopVoice(voice);
            return;
        }
}

void Harmonizer::stopNote(std::int32_t note) noexcept
{
    for (Q7Voice* v = head; v; v = v->nextInUser)
        if (static_cast<Voice*>(v)->note == note)
            stopVoice(v);
}

void Harmonizer::stopAll() noexcept
{
    for (Q7Voice* v = head; v; v = v->nextInUser)
        stopVoice(v);
}

// --- Audio

void Harmonizer::analyse(float left, float right) noexcept
{
    // Unequal weights keep a signal with opposite channels from cancelling out.
    const auto bands = decimator.process(static_cast<double>(0.8f * right + left + denormalGuard));
    if (--decimationCountdown > 0)
        return;
    decimationCountdown = decimation;
    if (--analysisWrite < 0)
        analysisWrite += analysisLength;
    const auto value = static_cast<float>(bands.low);
    analysisRing[static_cast<std::size_t>(analysisWrite)] = value;
    analysisRing[static_cast<std::size_t>(analysisWrite + analysisLength)] = value;
    if (--detectionCountdown > 0)
        return;
    float confidence = 0.0f;
    const float lag = detector.detectPeriod(&analysisRing[static_cast<std::size_t>(analysisWrite)], 3,
                                            analysisLength - windowLength, &confidence);
    std::int32_t next = 0;
    // A doubtful result keeps the last period. A lag of 40 at decimation 6 gives a period of 240
    // samples.
    if (confidence > 0.1f)
    {
        period = static_cast<float>(decimation) * lag;
        next = static_cast<std::int32_t>(lag);
    }
    detectionCountdown = std::max(next, minimumDetectionInterval);
}

void Harmonizer::readGrain(std::int32_t& frame, float& fraction, float step, float& left, float& right) const noexcept
{
    const float* a = &inputRing[2 * static_cast<std::size_t>(frame)];
    // The frame after the last is the guard copy of frame 0, so a + 2 is always readable.
    left += a[0] + (a[2] - a[0]) * fraction;
    right += a[1] + (a[3] - a[1]) * fraction;
    fraction += step;
    while (fraction > 1.0f)
    {
        fraction -= 1.0f;
        if (++frame >= inputFrames)
            frame = 0;
    }
}

// Moves the start towards the newest input by whole periods, so the new grain stays in phase with
// the old one, and leaves it roughly within one period of writeFrame. With a period of 100.5 and
// an age of 350, three periods (301.5) are removed: k becomes 302, the fraction 0.5 and the age
// 48.5.
void Harmonizer::alignGrainStart(Voice& v) const noexcept
{
    const std::int32_t x = (v.grain2Start - writeFrame + inputFrames) % inputFrames;
    const float periods = std::max(std::ceil(static_cast<float>(x) / period) - 1.0f, 0.0f);
    const float z = periods * period;
    auto k = static_cast<std::int32_t>(z);
    v.grain2StartFraction -= z - static_cast<float>(k);
    if (v.grain2StartFraction < 0.0f)
    {
        v.grain2StartFraction += 1.0f;
        ++k;
    }
    v.grain2Start = ((v.grain2Start - k) % inputFrames + inputFrames) % inputFrames;
}

bool Harmonizer::renderVoice(Voice& v, float** outputs, std::int64_t n, std::int64_t offset) noexcept
{
    const float r = v.noteRatio * bendRatio;
    // Sets how fast grains are read and thereby the formants: with full key tracking note 72 reads
    // twice as fast, with none the rate ignores the note.
    const float q = std::exp(static_cast<float>(v.note - 60) * keyToFormant * ln2Over12 + formantOffset);
    const float step = 0.5f * q;
    // Without bend, one crossfade lasts one input period at note 60 and half of one at note 72,
    // which doubles the pitch.
    const float crossfadeStep = 2.0f * r / period;
    const float target = v.state >= 2 ? v.levelTarget : 0.0f;
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    for (std::int64_t i = 0; i < n; ++i)
    {
        float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
        for (int read = 0; read < 2; ++read)
        {
            readGrain(v.grain1, v.grain1Fraction, step, l1, r1);
            readGrain(v.grain2, v.grain2Fraction, step, l2, r2);
        }
        v.crossfade += crossfadeStep;
        const float xl = l1 + (l2 - l1) * v.crossfade;
        const float xr = r1 + (r2 - r1) * v.crossfade;
        if (v.crossfade >= 1.0f)
        {
            v.crossfade -= 1.0f;
            v.grain1 = v.grain2;
            v.grain1Fraction = v.grain2Fraction;
            alignGrainStart(v);
            v.grain2 = v.grain2Start;
            v.grain2Fraction = v.grain2StartFraction;
        }
        v.level += (target - v.level) * v.levelCoefficient;
        // With a factor above 1 the filter passes DC unchanged and lifts the highest frequencies
        // by about 2.08 times.
        v.filterLeft += (xl + denormalGuard - v.filterLeft) * 1.35f;
        v.filterRight += (xr + denormalGuard - v.filterRight) * 1.35f;
        left[i] += v.filterLeft * v.level;
        right[i] += v.filterRight * v.level;
    }
    v.priority = static_cast<float>(v.state) + basePriority + v.level;
    // A voice still held is never taken for silent while its level is still rising.
    return v.state >= 2 || v.level > silentLevel;
}

void Harmonizer::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && numSamples >= 0);
    float* inLeft = inputs[0] + offset;
    float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    if (!inputRing || !analysisRing)
    {
        // Not prepared yet (no setStreamInfo): nothing to sing with.
        std::fill(outLeft, outLeft + numSamples, 0.0f);
        std::fill(outRight, outRight + numSamples, 0.0f);
        return;
    }
    if (testIncrement > 0.0f)
    {
        if (flags)
            *flags &= ~kxProcessInputSilent;
        for (std::int64_t i = 0; i < numSamples; ++i)
        {
            // The tone overwrites the input, so thru, analysis and voices all hear it.
            inLeft[i] = inRight[i] = 0.25f * std::sin(twoPi * testPhase);
            testPhase += testIncrement;
            if (testPhase >= 1.0f)
                testPhase -= 1.0f;
        }
    }
    float thruStep = (thruTarget - thruCurrent) * smoothingStep;
    if (std::fabs(thruTarget - thruCurrent) < 1e-4f)
    {
        thruCurrent = thruTarget;
        thruStep = 0.0f;
    }
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // Both channels are read before the outputs are written, so input and output may be the
        // same buffers.
        const float l = inLeft[i];
        const float r = inRight[i];
        if (--writeFrame < 0)
        {
            writeFrame += inputFrames;
        }
        inputRing[2 * static_cast<std::size_t>(writeFrame)] = l;
        inputRing[2 * static_cast<std::size_t>(writeFrame) + 1] = r;
        if (writeFrame == 0)
        {
            inputRing[2 * static_cast<std::size_t>(inputFrames)] = l;
            inputRing[2 * static_cast<std::size_t>(inputFrames) + 1] = r;
        }
        outLeft[i] = thruCurrent * l;
        outRight[i] = thruCurrent * r;
        thruCurrent += thruStep;
        analyse(l, r);
    }

    // Taken before the loop, as a voice that ends in this block has still sounded.
    const bool voicesPlayed = head != nullptr;
    for (Q7Voice* v = head; v;)
    {
        // Fetched first, because releasing the voice may change its link.
        Q7Voice* next = v->nextInUser;
        if (!renderVoice(*static_cast<Voice*>(v), outputs, numSamples, offset) && unlink(v))
            releaseVoice(v);
        v = next;
    }
    if (flags)
    {
        if (voicesPlayed)
            *flags &= ~kxProcessOutputSilent;
        // The sum stays above 0 while the thru level is still fading to 0.
        if ((*flags & kxProcessInputSilent) == 0 && thruTarget + thruCurrent > 0.0f)
            *flags &= ~kxProcessOutputSilent;
    }
}

} // namespace Fenn::Q7M
