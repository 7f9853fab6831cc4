/*
 * Adds a detune slot per voice to the base synth and keeps it current. Parameter values land in
 * plain members, which a voice copies when it starts or when the change counter has moved. In a
 * block, beginVoiceBlock comes first and settles the delay and pending changes; tickIfDue then
 * rebuilds the slot at control rate.
 */
#include "dsplib/instruments/shared/DetuneSynth.h"

#include <cmath>

#include "dsplib/core/kxParameterTypeFloat.h"

#include "dsplib/instruments/shared/DetuneDestination.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypePercent percentType;

/** C5: the voices' pitch at the base's pitch 0 runs at this rate. */
constexpr float pitchBaseFrequency = 523.25116f;

} // namespace

DetuneSynth::OwnTable DetuneSynth::makeOwnTable(const kxParameterInfo& afterCommon)
{
    return {{
        {"Detune", "Detune", &percentType, "Oscillator detune", Detune, 0, 0.5f, 0},
        {"Shape", "Shape", &percentType, "Saw to Square wave", Shape, 0, 0.0f, 0},
        {"Sub", "Sub", &percentType, "Sub-oscillator mix", Sub, 0, 0.0f, 0},
        afterCommon,
    }};
}

DetuneSynth::DetuneSynth(kxDSP_Parent* parent_, kxStreamInfo* info, const OwnTable& ownTable) : Q7Synth(parent_, info)
{
    initParameters(ownTable.data(), NumOwnMain, NumParameters);
    // Pitch is logarithmic, so offsets add: at 44100 Hz this is ln(523.25116 / 44100), about
    // -4.434.
    pitchBase = std::log(pitchBaseFrequency * sampleTime);
    // During construction this virtual call reaches DetuneSynth's version, not a derived class's
    // override.
    for (std::int32_t i = 0; i < NumOwnMain; ++i)
        setParameter(i, values[i]);
}

bool DetuneSynth::setStreamInfo(kxStreamInfo* info)
{
    Q7Synth::setStreamInfo(info);
    pitchBase = std::log(pitchBaseFrequency * sampleTime);
    for (std::int64_t i = 0; i < numMainParameters; ++i)
        setParameter(i, values[i]);
    return true;
}

void DetuneSynth::setParameter(std::int64_t index, float value)
{
    Q7Synth::setParameter(index, value);
    switch (index)
    {
    case Detune: detuneValue = value; break;
    case Shape: shapeValue = value; break;
    // Squared for a finer low end: 0.5 gives a level of 0.25.
    case Sub: subLevel = value * value; break;
    default: break;
    }
}

bool DetuneSynth::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    const Q7MidiRecord record = noteOffForSilentNoteOn(event);
    return Q7Synth::midiEvent(&record);
}

const kxParameterType* DetuneSynth::getModMatrixParameterType(std::int32_t i)
{
    // isDestinationColumn has no upper limit, so the matrix size is checked here.
    if (isDestinationColumn(i) && i < ModMatrix::numParameters)
        return &detuneDestinationMenu();
    return Q7Synth::getModMatrixParameterType(i);
}

float* DetuneSynth::getModulationDestination(Q7SynthVoice* voice, std::int32_t)
{
    return voice ? &static_cast<Voice*>(voice)->detune : nullptr;
}

void DetuneSynth::startDetuneVoice(Voice& voice, const Q7MidiRecord& record, bool glide) noexcept
{
    startVoice(&voice, record, glide);
    voice.ownPitchOffset = pitchBase;
    voice.detuneBase = voice.detune = detuneValue;
}

// With a delay of 100 and blocks of 64, the first call answers -1 and leaves 36; the second
// answers 36. A delay equal to n also skips the whole block.
std::int64_t DetuneSynth::beginVoiceBlock(Voice& voice, std::int64_t n) noexcept
{
    std::int64_t start = 0;
    if (voice.delayCountdown > 0)
    {
        if (voice.delayCountdown >= n)
        {
            voice.delayCountdown -= static_cast<std::int32_t>(n);
            return -1;
        }
        start = voice.delayCountdown;
        voice.delayCountdown = 0;
    }
    if (voice.changeCountSeen != changeCounter)
    {
        updateVoice(&voice);
        voice.detuneBase = detuneValue;
    }
    return start;
}

bool DetuneSynth::tickIfDue(Voice& voice) noexcept
{
    if (--voice.tickCountdown > 0)
        return false;
    voice.tickCountdown = voice.tickLength;
    // The slot returns to its base before the matrix adds its part; otherwise the modulation would
    // pile up from tick to tick.
    voice.detune = voice.detuneBase;
    tickVoiceModulation(&voice);
    return true;
}

} // namespace Fenn::Q7M
