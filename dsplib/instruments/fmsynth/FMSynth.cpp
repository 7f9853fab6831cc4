/*
 * Turns note events into voices and adds their sound to the output, two modulators bending one
 * carrier. setParameter derives ratios and depths from the normalised values and raises
 * changeCounter. At the start of a block renderVoice compares that counter with the voice's own
 * copy and recomputes modulator increments and levels only when they differ. Pitch, velocity and
 * its sensitivities are fixed in startNote, so later sensitivity changes reach new notes only.
 */
#include "dsplib/instruments/fmsynth/FMSynth.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeInt ratioType("%d", "", 0, 32, 1);
const kxParameterTypePercent fmSynthPercentType;

const kxParameterInfo fmSynthParameters[FMSynth::NumParameters] = {
    {"M1Ratio", "Mod1 Ratio", &ratioType, "Modulator 1 coarse tune", 0, 0, 0.05f, 0},
    {"M1Fine", "Mod1 Fine", &fmSynthPercentType, "Modulator 1 fine tune", 1, 0, 0.0f, 0},
    {"M1Depth", "Mod1 Depth", &fmSynthPercentType, "Modulator 1 level", 2, 0, 0.2f, 0},
    {"M1VelSens", "Mod1 Vel Sens", &fmSynthPercentType, "Modulator 1 velocity to level", 3, 0, 0.5f, 0},
    {"M2Ratio", "Mod2 Ratio", &ratioType, "Modulator 2 coarse tune", 4, 0, 0.5f, 0},
    {"M2Fine", "Mod2 Fine", &fmSynthPercentType, "Modulator 2 fine tune", 5, 0, 0.0f, 0},
    {"M2Depth", "Mod2 Depth", &fmSynthPercentType, "Modulator 2 level", 6, 0, 0.5f, 0},
    {"M2VelSens", "Mod2 Vel Sens", &fmSynthPercentType, "Modulator 2 velocity to level", 7, 0, 0.5f, 0},
};

// About ln 2 / 12: exp(12 * 0.0577622) is about 2, so twelve keys double a frequency.
constexpr float fmSynthSemitone = 0.0577622f;
constexpr float releaseFactor = 0.99f;
// With releaseFactor, a voice released at level 1 gets here after about 1375 samples.
constexpr float silence = 1e-6f;

/** Folds a phase into -1..1 after it moved by at most a few periods. */
inline float wrapPhase(float phase) noexcept
{
    while (phase > 1.0f)
        phase -= 2.0f;
    while (phase < -1.0f)
        phase += 2.0f;
    return phase;
}

} // namespace

FMSynth::FMSynth(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    initParameters(fmSynthParameters, NumParameters, NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
}

FMSynth::~FMSynth()
{
    releaseAllVoices();
}

Q7Voice* FMSynth::createVoiceIn(void* storage) noexcept
{
    return new (storage) Voice();
}

bool FMSynth::setStreamInfo(kxStreamInfo* info)
{
    // Voices carry a carrierIncrement computed from the old sample rate, so they have to go before
    // the stream changes.
    releaseAllVoices();
    kxDSP::setStreamInfo(info);
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    return true;
}

void FMSynth::setParameter(std::int64_t index, float value)
{
    // Has to come first: ratioOf reads the stored values, not the argument.
    kxDSP::setParameter(index, value);
    const auto ratioOf = [this](std::int32_t coarse, std::int32_t fine) {
        const float f = values[fine];
        // Coarse index 2 with fine 0.5 gives 2 + 0.25 = 2.25; both at 0 stop the modulator.
        return static_cast<float>(ratioType.normalisedToIndex(values[coarse])) + f * f;
    };
    switch (index)
    {
    case M1Ratio:
    case M1Fine: ratio1 = ratioOf(M1Ratio, M1Fine); break;
    case M2Ratio:
    case M2Fine: ratio2 = ratioOf(M2Ratio, M2Fine); break;
    case M1Depth: depth1 = value * value; break;
    case M2Depth: depth2 = value * value; break;
    default: break; // the velocity sensitivities are read at note on
    }
    ++changeCounter;
}

void FMSynth::startNote(std::int32_t key, std::int32_t velocity) noexcept
{
    auto* voice = static_cast<Voice*>(allocateVoice(0, nullptr));
    if (voice == nullptr)
        return;
    const float rate = streamInfo ? streamInfo->sampleRate : 44100.0f;
    const auto v = static_cast<float>(velocity);
    voice->key = key;
    // Differs from the counter, so the first block takes the instrument's values.
    voice->changeCountSeen = changeCounter == 0 ? 1 : 0;
    voice->carrierPhase = voice->phase1 = voice->phase2 = 0.0f;
    // Key 69 gets 880 / rate per sample; as a period is 2 units long, that is 440 Hz.
    voice->carrierIncrement = std::exp(fmSynthSemitone * static_cast<float>(key - 69)) * 880.0f / rate;
    // Modulation shifts the carrier's frequency, so its depth grows with the key to keep the same
    // proportion: 1 at key 60, 2 at key 72.
    const float d = std::exp(fmSynthSemitone * static_cast<float>(key - 60));
    // Runs from -0.5 at velocity 1 to about 0.5 at 127. With sensitivity 1 the scale below goes
    // from 0 to about d; with sensitivity 0 it stays at 0.5 d.
    const float e = (v * v - 1.0f) * 0.000062f - 0.5f;
    voice->velocityScale1 = (values[M1VelSens] * e + 0.5f) * d;
    voice->velocityScale2 = (values[M2VelSens] * e + 0.5f) * d;
    const float level = (v / 127.0f) * (v / 127.0f);
    voice->envelope2 = level;
    voice->envelope2Factor = 0.999f;
    voice->carrierEnvelope = level;
    voice->carrierFactor = 1.0f;
}

bool FMSynth::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord r;
    std::memcpy(&r, event, sizeof r);
    switch (classifyEvent(r))
    {
    case InstrumentEvent::NoteOn:
        // The note starts with the next block: the record's frame offset is not used.
        startNote(r.data1, r.data2);
        return true;
    case InstrumentEvent::NoteOff:
        // Repeated notes on one key hold several voices, and all of them are released. Only the
        // decay factor changes here; renderVoice does the fading.
        for (Q7Voice* v = head; v; v = v->nextInUser)
            if (v->key == r.data1)
                static_cast<Voice*>(v)->carrierFactor = releaseFactor;
        return true;
    default: return false;
    }
}

bool FMSynth::renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept
{
    if (voice.changeCountSeen != changeCounter)
    {
        voice.changeCountSeen = changeCounter;
        voice.increment1 = ratio1 * voice.carrierIncrement;
        // A stopped modulator would stay at its last phase and add a constant offset to the
        // carrier's step, heard as detuning; at phase 0 its output is 0.
        if (ratio1 == 0.0f)
            voice.phase1 = 0.0f;
        voice.level1 = depth1 * voice.velocityScale1;
        voice.increment2 = ratio2 * voice.carrierIncrement;
        if (ratio2 == 0.0f)
            voice.phase2 = 0.0f;
        voice.level2 = depth2 * voice.velocityScale2;
    }
    float out = 0.0f;
    for (std::int64_t i = 0; i < n; ++i)
    {
        voice.phase1 += voice.increment1;
        if (voice.phase1 > 1.0f)
            voice.phase1 -= 2.0f;
        voice.phase2 += voice.increment2;
        if (voice.phase2 > 1.0f)
            voice.phase2 -= 2.0f;
        const float p1 = voice.phase1;
        const float p2 = voice.phase2;
        const float m1 = voice.level1 * (p1 - p1 * p1 * p1);
        const float m2 = voice.level2 * voice.envelope2 * (p2 - p2 * p2 * p2);
        voice.envelope2 *= voice.envelope2Factor;
        // The modulated phase is stored back, so the offsets add up from sample to sample: m1 and
        // m2 act on the frequency, not on the phase alone.
        const float x = wrapPhase(voice.carrierPhase + voice.carrierIncrement + m1 + m2);
        voice.carrierPhase = x;
        // A sine-like odd polynomial of the phase, 0 at 0 and at +-1, so the fold joins smoothly.
        out = (x + x * x * x * (0.5f * x * x - 1.5f)) * voice.carrierEnvelope;
        voice.carrierEnvelope *= voice.carrierFactor;
        left[i] += out;
        right[i] += out;
    }
    voice.outputLeft = voice.outputRight = out;
    voice.level = voice.priority + voice.carrierEnvelope;
    // A held note keeps carrierFactor 1 and does not end here, since even velocity 1 starts at
    // about 0.000062, above silence.
    return voice.carrierEnvelope > silence;
}

void FMSynth::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    renderVoiceList<Voice>(*this, head, outputs, numSamples, flags, offset,
                           [this](Voice& v, float* l, float* r, std::int64_t n) { return renderVoice(v, l, r, n); });
}

} // namespace Fenn::Q7M
