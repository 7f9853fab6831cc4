/*
 * Turns MIDI records and parameter changes into voice states and control targets for a polyphonic
 * instrument. Parameter writes go through applyCommon, which converts normalised values into the
 * units voices use and bumps changeCounter or routeVersion so that voices know to refresh. Notes
 * pass the note stack and the zones before startNote; afterwards a voice's state tells who holds
 * it: 4 the key, 3 sostenuto, 2 sustain, 1 releasing, 0 fading out fast. process moves the
 * smoothed controls towards their targets and advances LFO 3 and 4. Pitch and cutoff are natural
 * logarithms, so transpositions are sums.
 */
#include "dsplib/patch/synth/Q7Synth.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>

#include "dsplib/patch/synth/Q7EnvelopeTime.h"
#include "dsplib/patch/bytes/Q7DataBlock.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"

namespace Fenn::Q7M {

namespace {

/** The shared state of an instrument outside a patch: every override off. */
const Q7PatchSharedState defaultSharedState{};

/** The time curve of the common block's time entries (100 s at the top). */
constexpr float commonMaxSeconds = 100.0f;

/** Cutoff spans e^7.6 (about 2000) times 20 Hz. */
constexpr float cutoffSpan = 7.6f;
constexpr float twoPiTimes20 = 125.66371f;

} // namespace

Q7Synth::Q7Synth(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    for (std::int32_t c = 0; c < NumCommon; ++c)
        commonDescriptors[c] = *getCommonDescriptor(c);
    patch = Q7Patch::getPatch(parent_);
    // Outside a patch these three pointers fall back to the defaults and the spare LFO blocks, so
    // later code can follow them without a null check.
    sharedState = patch ? &patch->getSharedState() : &defaultSharedState;
    patchLfo1Params = patch ? patch->getModulatorParams(0) : &spareLfoParams[0];
    patchLfo2Params = patch ? patch->getModulatorParams(1) : &spareLfoParams[1];
    // Without a usable sample rate the member's initial 1/44100 stays, which also keeps the
    // logarithm below finite.
    if (info && info->sampleRate > 0.0f)
        sampleTime = 1.0f / info->sampleRate;
    logCutoffBase = std::log(sampleTime * twoPiTimes20);
    attachVoiceManager(patch);
}

Q7Synth::~Q7Synth()
{
    // The voice list hangs from this object, so the voices are let go while its members still
    // exist.
    releaseAllVoices();
}

void Q7Synth::initParameters(const kxParameterInfo* table, std::int64_t ownMain, std::int64_t total)
{
    // A negative count becomes 0, because storedValue adds ownMainCount to each common position
    // and must not index before the array.
    ownMainCount = static_cast<std::int32_t>(std::max<std::int64_t>(ownMain, 0));
    // The values must be filled before the loop below, since entries such as Octave read their
    // neighbours' stored values. With 10 own main parameters there are 196 main ones, and the
    // total is raised to at least 202 so that the six data entries have indices.
    kxDSP::initParameters(table, ownMainCount + numOrdinaryCommon,
                          std::max<std::int64_t>(total, ownMainCount + NumCommon));
    // The derived state follows the stored defaults from the start.
    for (std::int32_t c = 0; c < numOrdinaryCommon; ++c)
        applyCommon(c, values[ownMainCount + c]);
}

Q7Voice* Q7Synth::createVoiceIn(void* storage) noexcept
{
    // Builds the record in place and allocates nothing; storage must offer at least getVoiceSize()
    // bytes, suitably aligned.
    return new (storage) Q7SynthVoice();
}

// Compares addresses without following the argument, so it can also be asked about a voice that
// has since left the list.
bool Q7Synth::holds(const Q7Voice* voice) const noexcept
{
    for (const Q7Voice* v = head; v; v = v->nextInUser)
        if (v == voice)
            return true;
    return false;
}

// Stops at maxVoices entries, so out must have room for that many. The result is a snapshot: a
// voice in it may leave the list or change key before the caller gets to it.
template <class Test>
std::int32_t Q7Synth::collectVoices(Q7SynthVoice** out, Test&& test) const noexcept
{
    std::int32_t n = 0;
    for (Q7SynthVoice* v = firstVoice(); v && n < Q7VoiceManager::maxVoices; v = nextVoice(v))
        if (test(v))
            out[n++] = v;
    return n;
}

bool Q7Synth::isSostenutoKey(std::int32_t key) const noexcept
{
    if (key < 0 || key > 127)
        return false;
    // Two 64-bit words cover the 128 keys: key 70 is bit 6 of word 1.
    return (sostenutoKeys[key >> 6] >> (key & 63)) & 1u;
}

float Q7Synth::zoneGain(std::int32_t key, std::int32_t velocity) const noexcept
{
    return velocityZone.gainFor(velocity) * keyZone.gainFor(key);
}

// --- Parameters

void Q7Synth::setParameter(std::int64_t index, float value)
{
    // The value is stored first because applyCommon reads related entries back from the store, for
    // example Semitones when Octave changes.
    kxDSP::setParameter(index, value);
    if (!isValidParameterIndex(index))
        return;
    // The data entries from 186 upwards are stored but not applied; their content comes through
    // setData.
    if (const std::int32_t c = commonIndex(index); c >= 0 && c < numOrdinaryCommon)
        applyCommon(c, value);
    ++changeCounter;
}

void Q7Synth::recomputePitchOffset() noexcept
{
    const float bend = pitchBendOn ? bendSemitones : 0.0f;
    // The sum is in semitones and is scaled to log units at the end: one octave up plus a bend of
    // 2 gives 14 * 0.05776 = 0.809. Key tracking scales the tuning offset but not the bend.
    pitchOffset = (static_cast<float>(semitoneTotal) + fineTune + pitchKeytrack * tuneOffset + bend) * semitone;
}

void Q7Synth::applyCutoff() noexcept
{
    // The sum of logarithms is a product of frequencies. A stored 0 means 20 Hz, 0.5 means 20 *
    // e^3.8, about 894 Hz, and 1 about 40 kHz, each then shifted by the root key term.
    cutoffTarget = cutoffSpan * storedValue(Cutoff) + logCutoffBase + filterRootTerm * filterKeytrack;
    smoothingActive = true;
}

void Q7Synth::applyFilterEnvDepth() noexcept
{
    const float d = filterEnvOn ? storedValue(FilterEnvDepth) : 0.0f;
    // The fourth power plus a linear part leaves fine control near zero. Depth 0.5 gives 0.5625 *
    // 3.80045 = 2.14, and depth 1 gives 7.6009, about the whole cutoff span.
    const float v = (d * d * d * d + d) * 3.80045f;
    filterEnvDepth = storedValue(FilterEnvInvert) < 0.5f ? v : -v;
    smoothingActive = true;
}

// Derives the working state of one common entry from its normalised value x. Entries that depend
// on several settings read the others from the store, so the store must already hold the new
// value. Positions that match neither a case nor a range below change nothing here.
void Q7Synth::applyCommon(std::int32_t c, float x) noexcept
{
    const kxParameterInfo* info = getCommonDescriptor(c);
    // s is the stepped reading of x, used by switches, keys and counts; continuous entries use x
    // itself.
    const std::int32_t s = info && info->type ? info->type->normalisedToIndex(x) : 0;
    switch (c)
    {
    case MidiMute: midiMute = s != 0; return;
    case KeyLow: keyZone.setLow(s); return;
    case KeyLowFade: keyZone.setLowFade(s); return;
    case KeyHigh: keyZone.setHigh(s); return;
    case KeyHighFade: keyZone.setHighFade(s); return;
    case VelLow: velocityZone.setLow(s); return;
    case VelLowFade: velocityZone.setLowFade(s); return;
    case VelHigh: velocityZone.setHigh(s); return;
    case VelHighFade: velocityZone.setHighFade(s); return;
    // The patch can override the instrument: shared mode 0 keeps the own switch, 1 forces
    // polyphonic and other values force mono.
    case Mono: mono = sharedState->monoMode == 0 ? s != 0 : sharedState->monoMode != 1; return;
    case MonoMode: noteStack.setMode(s); return;
    case Legato: legato = s != 0; return;
    case KeyPoly: keyPolyLimit = s; return;
    case MaxPoly: setVoiceLimit(s); return;
    case Priority: setVoicePriority(s); return;
    case DelaySync: delaySync = s != 0; return;
    case Delay: delay = x; return;
    case Octave:
    case Semitones:
        // Both entries are read back, so either one may change alone: octave -1 with 7 semitones
        // gives -5.
        semitoneTotal = 12 * storedStep(Octave) + storedStep(Semitones);
        recomputePitchOffset();
        return;
    case Cents:
        fineTune = info->type->normalisedToValue(x) * 0.01f;
        recomputePitchOffset();
        return;
    case PitchKeytrack:
        // Maps 0..1 onto -0.9999..3.0001 in steps of 0.0001; the middle, 0.5, gives 1.0001. Double
        // precision keeps the floor on the intended step.
        pitchKeytrack = static_cast<float>(std::floor(static_cast<double>(x) * 40000.0 + 1.0) * 0.0001 - 1.0);
        recomputePitchOffset();
        return;
    case PitchBend:
        pitchBendOn = s != 0;
        recomputePitchOffset();
        return;
    // A shared mode of 0 keeps the own setting; 1, 2 and 3 force Off, Legato and On.
    case GlideMode: glideMode = sharedState->glideMode == 0 ? s : sharedState->glideMode - 1; return;
    case GlideTime:
    {
        const float t = Q7EnvelopeTime::seconds(x, commonMaxSeconds) * sharedState->glideTime;
        // A one-pole coefficient per control tick, chosen so that about 3 % (e^-3.5) of the
        // distance is left after t seconds. For 0.1 s at 44100 Hz it is about 0.025. A time of
        // zero gives 1, the whole distance in one step, and avoids the division.
        glideCoefficient =
            t > 0.0f ? 1.0f - std::exp(-3.5f * static_cast<float>(controlBlockSize) * sampleTime / t) : 1.0f;
        return;
    }
    case Cutoff: applyCutoff(); return;
    case Resonance: resonance = x; return;
    case FilterKeytrack:
        filterKeytrack = 2.0f * x;
        applyCutoff();
        return;
    case FilterRootKey:
        // Measures the root key from key 60. Root 48 gives 12 semitones, 0.693 or ln 2, which
        // raises the cutoff by an octave when the key tracking is 1.
        filterRootTerm = static_cast<float>(60 - s) * semitone;
        applyCutoff();
        return;
    case FilterVelSens:
    {
        // A signed square around the centre: 0.5 gives none, 0.75 gives 0.25 * 7.6009 = 1.9, and
        // values below 0.5 mirror this with a negative sign.
        const float y = 2.0f * x - 1.0f;
        filterVelocity = std::fabs(y) * 7.6009f * y;
        return;
    }
    case FiltEnvOn:
        filterEnvOn = s != 0;
        applyFilterEnvDepth();
        return;
    case FilterEnvDepth:
    case FilterEnvInvert: applyFilterEnvDepth(); return;
    case Level:
        // Level and expression both follow a square law: a stored 0.5 gives 0.25, and expression
        // at 0.5 lowers that to 0.0625.
        levelGain = x * x;
        levelTarget = levelGain * expression * expression;
        smoothingActive = true;
        return;
    case Pan:
        // The centre is 0, so a stored 0.5 leaves just the patch's offset.
        panTarget = x - 0.5f + sharedState->panOffset;
        smoothingActive = true;
        return;
    case Redamper: ampEnvParams.setParameter(23, x); return;
    case Overlap: ampEnvParams.setParameter(EnvelopeParams::FastRelease, x); return;
    case OneShot:
    // 999 lies above every MIDI key, which turns the threshold off. Either entry recomputes it
    // from the store.
    case OneShotAbove: oneShotAboveKey = storedValue(OneShot) < 0.5f ? 999 : storedStep(OneShotAbove); return;
    default: break;
    }
    // The enum keeps each block contiguous and in its parameter class's order, so subtracting the
    // first entry gives the number inside the block: AmpDecay is 69 - 60 = 9, as FiltDecay is 45 -
    // 36 = 9. Reordering the enum would send values to the wrong parameters.
    if (c >= FiltInitLevel && c < Level)
        filterEnvParams.setParameter(c - FiltInitLevel, x);
    else if (c >= AmpInitLevel && c < Redamper)
        ampEnvParams.setParameter(c - AmpInitLevel, x);
    else if (c >= Mod3On && c < Mod4On)
        lfo3Params.setParameter(c - Mod3On, x);
    else if (c >= Mod4On && c < ModSource1)
        lfo4Params.setParameter(c - Mod4On, x);
    else if (c >= ModSource1 && c < Mod3Name)
    {
        const std::int32_t i = c - ModSource1;
        const kxParameterType* type = getModMatrixParameterType(i);
        // The matrix takes both the stepped and the raw value, as an entry's type depends on its
        // row. Position 113 is i = 7, the amount of slot 2.
        modMatrix.setParameter(i, type ? type->normalisedToIndex(x) : 0, x);
        ++routeVersion;
    }
}

// --- Keyed data

bool Q7Synth::setData(std::uint32_t key, const void* data, std::size_t size)
{
    // Tested before the key is read as a parameter index, because this block belongs to the patch
    // and not to the common entries.
    if (key == Q7PatchSharedState::dataKey)
    {
        if (data == nullptr || size < sizeof(Q7PatchSharedState))
            return false;
        // The pointer is kept and nothing is copied, so the caller's block must outlive its use
        // here.
        sharedState = static_cast<const Q7PatchSharedState*>(data);
        // These four entries mix the shared state into their applied values, so they are derived
        // again from the stored settings.
        for (const std::int32_t c : {Mono, GlideMode, GlideTime, Pan})
            applyCommon(c, storedValue(c));
        ++routeVersion;
        ++changeCounter;
        return true;
    }
    // The signed 64-bit subtraction lets keys below the common block turn negative and reach the
    // base class through the default case.
    const std::int64_t c = static_cast<std::int64_t>(key) - ownMainCount;
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(size, 0x7fffffff));
    switch (c)
    {
    case Mod3Name: return setDataCopy(lfo3Name, data, data ? length : 0);
    case Mod4Name: return setDataCopy(lfo4Name, data, data ? length : 0);
    case FiltEnvName: return setDataCopy(filterEnvName, data, data ? length : 0);
    case AmpEnvName: return setDataCopy(ampEnvName, data, data ? length : 0);
    case Mod3Data:
    case Mod4Data:
        (c == Mod3Data ? lfo3Params : lfo4Params).setStepData(data, data ? length : 0);
        ++changeCounter;
        return true;
    default: return kxDSP::setData(key, data, size);
    }
}

void* Q7Synth::getData(std::uint32_t key, std::size_t* size)
{
    const std::int64_t c = static_cast<std::int64_t>(key) - ownMainCount;
    std::int32_t length = 0;
    const void* block = nullptr;
    switch (c)
    {
    case Mod3Name: block = getTextData(lfo3Name.get(), &length); break;
    case Mod4Name: block = getTextData(lfo4Name.get(), &length); break;
    case FiltEnvName: block = getTextData(filterEnvName.get(), &length); break;
    case AmpEnvName: block = getTextData(ampEnvName.get(), &length); break;
    case Mod3Data:
    case Mod4Data: block = (c == Mod3Data ? lfo3Params : lfo4Params).getStepData(&length); break;
    default: return kxDSP::getData(key, size);
    }
    // A missing block reports size 0, and a negative length is never passed on as a huge unsigned
    // size.
    if (size)
        *size = block ? static_cast<std::size_t>(std::max(length, 0)) : 0;
    return const_cast<void*>(block);
}

// --- Stream and tempo

bool Q7Synth::setStreamInfo(kxStreamInfo* info)
{
    // Voices, held keys and pedals are dropped even when info is null; that call ends after the
    // reset and leaves the rates as they were.
    releaseAllVoices();
    noteStack.clear();
    sostenutoKeys[0] = sostenutoKeys[1] = 0;
    sustainPressed = sostenutoPressed = false;
    sustainValue = 0.0f;
    if (info == nullptr)
        return true;
    kxDSP::setStreamInfo(info);
    // Must precede the two applyCommon calls below, which build cutoff and glide from sampleTime
    // and logCutoffBase.
    sampleTime = info->sampleRate > 0.0f ? 1.0f / info->sampleRate : sampleTime;
    logCutoffBase = std::log(sampleTime * twoPiTimes20);
    const float controlRate = info->sampleRate / static_cast<float>(controlBlockSize);
    modMatrix.setControlRate(controlRate);
    ampEnvParams.setControlRate(controlRate);
    filterEnvParams.setControlRate(controlRate);
    lfo3Params.setStreamInfo(info, controlRate);
    lfo4Params.setStreamInfo(info, controlRate);
    // Both depend on the rate: a new rate must not leave them at the old one's values.
    applyCommon(Cutoff, storedValue(Cutoff));
    applyCommon(GlideTime, storedValue(GlideTime));
    ++routeVersion;
    // Comes after the targets are renewed, so the next note does not sweep in from the old rate's
    // cutoff. The flag is cleared last because applyCutoff has just set it.
    jumpSmoothedControls();
    smoothingActive = false;
    ++changeCounter;
    return true;
}

void Q7Synth::jumpSmoothedControls() noexcept
{
    smoothCutoff = cutoffTarget;
    smoothFilterEnvDepth = filterEnvDepth;
    smoothLevel = levelTarget;
    smoothPan = panTarget;
    smoothModWheel = modWheel;
    smoothChannelPressure = channelPressure;
}

void Q7Synth::tempoChanged(std::uint64_t flags, double)
{
    if ((flags & kxTempoChanged) != 0 && streamInfo)
    {
        // The length of two beats in seconds: at 120 beats per minute and 44100 Hz, 2 * 22050 /
        // 44100 = 1.
        const auto factor = static_cast<float>(2.0 * streamInfo->samplesPerBeat * static_cast<double>(sampleTime));
        ampEnvParams.setTempoFactor(factor);
        filterEnvParams.setTempoFactor(factor);
    }
    lfo3Params.tempoChanged(flags);
    lfo4Params.tempoChanged(flags);
}

// Smoothing takes one step per call and not per sample, so its speed depends on how often the
// instrument calls this.
void Q7Synth::process(float**, float**, std::int64_t numSamples, std::uint64_t*, std::int64_t) noexcept
{
    assert(numSamples >= 0);
    if (smoothingActive)
    {
        smoothingActive = false;
        // One summed distance decides for all six controls. Each step removes a tenth of it, so a
        // distance of 1 takes 44 steps to fall below 0.01, after which the controls land exactly
        // on their targets.
        const float distance = std::fabs(cutoffTarget - smoothCutoff) +
                               std::fabs(filterEnvDepth - smoothFilterEnvDepth) + std::fabs(levelTarget - smoothLevel) +
                               std::fabs(panTarget - smoothPan) + std::fabs(modWheel - smoothModWheel) +
                               std::fabs(channelPressure - smoothChannelPressure);
        if (distance > 0.01f)
        {
            smoothingActive = true;
            smoothCutoff += (cutoffTarget - smoothCutoff) * 0.1f;
            smoothFilterEnvDepth += (filterEnvDepth - smoothFilterEnvDepth) * 0.1f;
            smoothLevel += (levelTarget - smoothLevel) * 0.1f;
            smoothPan += (panTarget - smoothPan) * 0.1f;
            smoothModWheel += (modWheel - smoothModWheel) * 0.1f;
            smoothChannelPressure += (channelPressure - smoothChannelPressure) * 0.1f;
        }
        else
        {
            jumpSmoothedControls();
        }
        // Also counts the final jump, so that voices take over the exact targets.
        ++changeCounter;
    }
    const double position = streamInfo ? streamInfo->songPosition : 0.0;
    lfo3Params.advancePhase(numSamples, position);
    lfo4Params.advancePhase(numSamples, position);
}

// --- MIDI

bool Q7Synth::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    const Q7MidiRecord record = readMidiRecord(event);
    switch (record.type)
    {
    case Q7MidiRecord::NoteOn: return noteOn(record);
    // By MIDI convention a note-on with velocity 0 is a note-off; it brings no release velocity.
    case 0x90:
        if (record.data2 == 0)
            return noteOff(record.data1, 0, true);
        else
        {
            // Raw bytes carry no patch payload, so a record with transposition 0 and zone gain 1
            // is built and takes the same path as the patch's own.
            Q7MidiRecord on;
            on.type = Q7MidiRecord::NoteOn;
            on.data1 = record.data1;
            on.data2 = record.data2;
            on.payload.noteOn = {0, 0.0f, 1.0f};
            return noteOn(on);
        }
    // The patch's note-off record carries no release velocity (its byte 2 is 0).
    case Q7MidiRecord::NoteOff: return noteOff(record.data1, record.data2, record.data2 == 0);
    case 0x80: return noteOff(record.data1, record.data2, false);
    // Bend is accepted as a patch record; a raw 0xE0 reaches the default case and answers false.
    case Q7MidiRecord::PitchBend: pitchBendRecord(record); return true;
    case Q7MidiRecord::Controller:
    case 0xB0: controller(record.data1, record.data2); return true;
    case Q7MidiRecord::ChannelPressure:
    case 0xD0: channelPressureEvent(record.data1); return true;
    case Q7MidiRecord::KeyPressure:
    case 0xA0: keyPressureEvent(record.data1, record.data2); return true;
    default: return false;
    }
}

// Changes the pitch under running envelopes. keyPitch follows the full interval while pitchTarget
// follows it scaled by key tracking. With glide the current value stays behind to catch up;
// without it, it jumps to the target.
void Q7Synth::moveVoiceToKey(Q7SynthVoice* voice, std::int32_t key, bool glide) noexcept
{
    voice->state = 4;
    const std::int32_t delta = key - voice->key;
    voice->key = key;
    voice->keyPitch += static_cast<float>(delta) * semitone;
    voice->pitchTarget += pitchKeytrack * semitone * static_cast<float>(delta);
    if (!glide)
        voice->glide = voice->pitchTarget;
}

bool Q7Synth::noteOn(Q7MidiRecord record) noexcept
{
    // Leaves before the note stack, so keys pressed while muted are not remembered.
    if (midiMute)
        return false;
    // The stack may refuse a key by its priority mode. That silences the note in mono, while
    // polyphonic play ignores the answer.
    const bool sounds = noteStack.noteOn(record);
    if (!sounds && mono)
        return false;
    // The zones see the transposed key, while the voice and the stack go by the key as played.
    const float gain =
        zoneGain(record.data1 + record.payload.noteOn.transposition, record.data2) * record.payload.noteOn.zoneGain;
    if (gain < 0.001f)
        return false;
    // The record starts its note with the instrument's zone gain; the caller's copy keeps its own.
    record.payload.noteOn.zoneGain = gain;
    const std::int32_t held = noteStack.size();
    // The stack already counts the new key, so held is 1 for a lone key. Legato glide therefore
    // needs another key still down; mode 2 glides regardless.
    const bool glide = glideMode == 2 || (glideMode == 1 && held != 1);
    if (mono)
    {
        if (legato && held != 1)
        {
            for (Q7SynthVoice* v = firstVoice(); v; v = nextVoice(v))
                moveVoiceToKey(v, record.data1, glide);
            return true;
        }
        // The old voices start fading before startNote, since afterwards the new voice would be in
        // the same list and would be faded too.
        for (Q7SynthVoice* v = firstVoice(); v; v = nextVoice(v))
            fastReleaseVoice(v);
        startNote(record, glide);
        return true;
    }
    if (keyPolyLimit != 0)
    {
        std::int32_t found = 0;
        // The list runs from newest to oldest, so with a limit of 2 the second newest voice of
        // this key fades, leaving one plus the new note. A limit of 0 skips the check.
        for (Q7SynthVoice* v = firstVoice(); v; v = nextVoice(v))
            if (v->key == record.data1 && ++found == keyPolyLimit)
            {
                fastReleaseVoice(v);
                break;
            }
    }
    startNote(record, glide);
    return true;
}

void Q7Synth::releaseSynthVoice(Q7SynthVoice* voice, float releaseVelocity) noexcept
{
    voice->state = 1;
    if (voice->releaseVelocity >= 0.0f)
        voice->releaseVelocity = releaseVelocity;
    voice->filterEnvelope.release(false);
    voice->ampEnvelope.release(false);
    voice->lfo1.release();
    voice->lfo2.release();
    voice->lfo3.release();
    voice->lfo4.release();
}

// Lets go of a key: pedals are asked first, then a mono instrument falls back to a key still held,
// and otherwise the voice releases.
bool Q7Synth::noteOff(std::int32_t key, std::int32_t velocity, bool noReleaseVelocity) noexcept
{
    // The stack drops the key and may answer with the record to fall back to; it is copied so that
    // later steps do not depend on the stack's entry.
    const Q7MidiRecord* found = noteStack.removeKey(key);
    Q7MidiRecord fallback;
    if (found)
        fallback = *found;
    float releaseVelocity = 0.0f;
    if (noReleaseVelocity)
        releaseVelocity = Q7SynthVoice::noReleaseVelocity;
    else if (velocity >= 1)
        releaseVelocity = static_cast<float>(velocity - 1) / 126.0f;
    const bool fast = !noReleaseVelocity && velocity == 128;

    // Collected first: starting a fallback note may take voices from this list.
    Q7SynthVoice* voices[Q7VoiceManager::maxVoices];
    const std::int32_t n =
        collectVoices(voices, [key](const Q7SynthVoice* v) { return v->key == key && v->state >= 2; });
    for (std::int32_t i = 0; i < n; ++i)
    {
        Q7SynthVoice* v = voices[i];
        // Repeats the test, because a note started in an earlier round may have taken this voice
        // or given it another key.
        if (!holds(v) || v->key != key || v->state < 2)
            continue;
        // Sostenuto outranks sustain: a captured key waits in state 3 and can still pass to
        // sustain when its pedal comes up.
        if (sostenutoPressed && isSostenutoKey(key))
            v->state = 3;
        else if (sustainPressed)
            v->state = 2;
        else if (found && mono && legato)
        {
            // Another key is still held here, so the Legato and On glide modes both glide.
            moveVoiceToKey(v, fallback.data1, glideMode != 0);
            return true;
        }
        else if (found && mono)
        {
            startNote(fallback, glideMode != 0);
            // The pool may have handed this very record to the new note.
            if (holds(v) && v != firstVoice())
                fastReleaseVoice(v);
        }
        else if (fast)
            fastReleaseVoice(v);
        else
            releaseSynthVoice(v, releaseVelocity);
    }
    return true;
}

void Q7Synth::pitchBendRecord(const Q7MidiRecord& record) noexcept
{
    bendValue = record.payload.pitchBend.bend;
    // The record carries separate ranges up and down in semitones: a bend of -0.5 with a down
    // range of 12 gives -6.
    bendSemitones = bendValue * static_cast<float>(bendValue > 0.0f ? record.data1 : record.data2);
    tuneOffset = record.payload.pitchBend.tuningOffset;
    recomputePitchOffset();
    ++changeCounter;
}

void Q7Synth::keyPressureEvent(std::int32_t key, std::int32_t value) noexcept
{
    for (Q7SynthVoice* v = firstVoice(); v; v = nextVoice(v))
        if (v->key == key)
            v->keyPressure = static_cast<float>(value) / 127.0f;
}

void Q7Synth::channelPressureEvent(std::int32_t value) noexcept
{
    channelPressure = static_cast<float>(value) / 127.0f;
    smoothingActive = true;
    ++changeCounter;
}

void Q7Synth::controller(std::int32_t number, std::int32_t value) noexcept
{
    const float v = static_cast<float>(value) / 127.0f;
    switch (number)
    {
    case 1:
        modWheel = v;
        smoothingActive = true;
        break;
    case 2: breath = v; break;
    case 3: wheel3 = v; break;
    case 4: foot = v; break;
    case 11:
        expression = v;
        levelTarget = levelGain * v * v;
        smoothingActive = true;
        break;
    case 64:
    {
        sustainValue = v;
        // Controller value 64 (0.504) counts as down and 63 (0.496) as up. Voices in state 2
        // release just on the change from down to up; those in state 3 stay with sostenuto.
        const bool down = v >= 0.5f;
        if (sustainPressed && !down)
            for (Q7SynthVoice* voice = firstVoice(); voice; voice = nextVoice(voice))
                if (voice->state == 2)
                    releaseSynthVoice(voice, Q7SynthVoice::noReleaseVelocity);
        sustainPressed = down;
        break;
    }
    case 66:
    {
        const bool down = v >= 0.5f;
        // Captures the keys in state 4 at the moment the pedal goes down; keys played later are
        // not added.
        if (!sostenutoPressed && down)
        {
            for (Q7SynthVoice* voice = firstVoice(); voice; voice = nextVoice(voice))
                if (voice->state == 4 && voice->key >= 0 && voice->key < 128)
                    sostenutoKeys[voice->key >> 6] |= std::uint64_t{1} << (voice->key & 63);
        }
        else if (sostenutoPressed && !down)
        {
            sostenutoKeys[0] = sostenutoKeys[1] = 0;
            for (Q7SynthVoice* voice = firstVoice(); voice; voice = nextVoice(voice))
                if (voice->state == 3)
                {
                    // A captured voice passes to the sustain pedal if that is still down, and
                    // releases otherwise.
                    if (sustainPressed)
                        voice->state = 2;
                    else
                        releaseSynthVoice(voice, Q7SynthVoice::noReleaseVelocity);
                }
        }
        sostenutoPressed = down;
        return;
    }
    case 67: softPedal = v; break;
    case 120:
        // Held keys whose note-offs may never come are forgotten, so no later mono
        // release falls back to one of them.
        noteStack.clear();
        for (Q7SynthVoice* voice = firstVoice(); voice; voice = nextVoice(voice))
            fastReleaseVoice(voice);
        return;
    case 121:
        modWheel = channelPressure = bendValue = bendSemitones = 0.0f;
        expression = 1.0f;
        levelTarget = levelGain;
        // Running the pedals through their own cases also releases the voices they were holding,
        // which resetting the flags alone would not do.
        controller(64, 0);
        controller(66, 0);
        softPedal = 0.0f;
        recomputePitchOffset();
        break;
    case 123:
        noteStack.clear();
        // Releases voices the pedals hold as well, with their normal release, unlike controller
        // 120, which fades them fast.
        for (Q7SynthVoice* voice = firstVoice(); voice; voice = nextVoice(voice))
            releaseSynthVoice(voice, Q7SynthVoice::noReleaseVelocity);
        return;
    default: return;
    }
    ++changeCounter;
}

// --- Voices taken by the pool and the patch

void Q7Synth::fastReleaseVoice(Q7SynthVoice* voice) noexcept
{
    // The voice is not unlinked here, so the loops that call this can still step on to the next
    // one.
    voice->state = 0;
    voice->filterEnvelope.release(false);
    voice->ampEnvelope.release(true);
    voice->lfo1.release();
    voice->lfo2.release();
    voice->lfo3.release();
    voice->lfo4.release();
}

void Q7Synth::stealVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    // The membership test comes before the cast, so a voice outside this instrument's list is left
    // alone.
    if (voice != nullptr && holds(voice))
        fastReleaseVoice(static_cast<Q7SynthVoice*>(voice));
}

float* Q7Synth::getModulationDestination(Q7SynthVoice*, std::int32_t)
{
    return nullptr;
}

} // namespace Fenn::Q7M
