/*
 * Turns key events and parameter values into the synthesizer's mono output, copied to both
 * channels. midiEvent sorts keys between the queue, the pattern's transposition and the voice;
 * beginBlock then takes what was queued and runs the arpeggiator or the sequencer. renderVoices
 * cuts the block into pieces, filling the shared LFO and noise buffers before the voice reads
 * them, and processOutput filters, degrades and scales the result in place. setStreamInfo sizes
 * those buffers and derives the rate-dependent coefficients, so it has to run before any
 * rendering; the constructor ends with it.
 */
#include "dsplib/instruments/sh101/Sh101.h"

#include <algorithm>
#include <cmath>

#include "dspblocks/random/RandomSources.h"
#include "dsplib/instruments/shared/CloneVoiceMath.h"

namespace Fenn::Q7M::SH101 {

using CloneVoiceMath::flushed;

namespace {

constexpr float pi = 3.14159265358979f;

bool isOn(float x) noexcept
{
    return x > 0.5f;
}

} // namespace

// Entry 488 is ratio 1, entry 0 is 1/8 and entry 976 is 8; the entries above 976 continue the same
// curve past three octaves. The table is built on the first call and shared by all instances.
const float* Sh101::pitchRatioTable() noexcept
{
    static const std::array<float, 1024> table = [] {
        std::array<float, 1024> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = std::exp2(3.0f * (2.0f * static_cast<float>(i) / 976.0f - 1.0f));
        return t;
    }();
    return table.data();
}

// --- Life cycle

Sh101::Sh101(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SequencerHost(parent_, info, voiceWeight, SequencerRows::of<Sh101>())
{
    // The descriptors must be filled before initParameters is handed their address below.
    buildDescriptors();
    for (std::int32_t i = 0; i < numVoices; ++i)
    {
        voices[static_cast<std::size_t>(i)].setInstrument(this);
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    arp.stepLength = 2000;
    arp.gate = 0.5f;
    arp.swing = 0.0f;
    arp.beatSyncStart = false;
    for (Sequencer::Step& step : sequencer.lanes[0].steps)
        step = Sequencer::Step{};
    sequencer.numSteps = numSteps;
    sequencer.stepLength = 2000;
    sequencer.stepGates.fill(0.5f);
    sequencer.syncToHost = true;
    sequencer.singleGate = false;
    // One voice: a new key while one is held changes its note, the same key retriggers it.
    polyphony = 1;
    legatoMode = true;
    returnToHeldNote = true;
    repeatedNoteMode = Retrigger;
    setPressureQueuesEnabled(false);
    // Called for its side effect: the table is built here and not at the first lookup.
    pitchRatioTable();
    initParameters(descriptors.data(), NumParameters, NumParameters);
    Sh101::setStreamInfo(info);
}

Sh101::~Sh101() = default;

bool Sh101::setStreamInfo(kxStreamInfo* info)
{
    Q7VyxSynth<64, 0>::setStreamInfo(info);
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    const float period = 1.0f / rate;
    // r rescales per-sample factors tuned at 44100 Hz so that they last the same time at other
    // rates. At 44100 the gate falls to 0.75 in 64 samples; at 88200 r is 0.5 and it takes 128.
    const float r = 44100.0f * period;
    controls.sampleRate = rate;
    controls.period = period;
    controls.pitchScale = period;
    controls.bendSemitones = 0.0f;
    controls.rawBend = 0.0f;
    controls.gateFallFactor = std::pow(0.75f, r / 64.0f);
    controls.gateRiseFactor = std::exp2(-r / 32.0f);
    // A one-pole coefficient for a 4 Hz corner, period / (period + 1 / (2 pi f)) with both parts
    // multiplied by f. The noise filters below use the same form at 1000 and 2800 Hz.
    dcCoefficient = 4.0f * period / (4.0f * period + 1.0f / (2.0f * pi));
    dcInput = dcOutput = 0.0f;
    decimatorPhase = decimatorHeld = decimatorPrevious = 0.0f;
    sequencer.resetStream(streamInfo ? rate : 0.0f);
    // The three buffers must have the same, nonzero size: renderVoices takes its chunk length from
    // lfoBuffer and advances by it.
    const std::int32_t blockSize = streamInfo && streamInfo->blockSize > 0 ? streamInfo->blockSize : 512;
    for (std::vector<float>* buffer : {&lfoBuffer, &envelopeScratch, &noiseBuffer})
        buffer->assign(static_cast<std::size_t>(blockSize), 0.0f);
    noiseCoefficient1 = 1000.0f * period / (1000.0f * period + 1.0f / (2.0f * pi));
    noiseCoefficient2 = 2800.0f * period / (2800.0f * period + 1.0f / (2.0f * pi));
    noiseState1 = noiseState2 = 0.0f;
    arp.reset();
    keyQueue.clear();
    // The flag is down only while the stored values are replayed, which sets a replay apart from a
    // later change. The replay comes after the new rate and period are in place.
    lengthFromRecording = false;
    replayValues();
    lengthFromRecording = true;
    lfoPhase = -1.0f;
    return true;
}

// --- MIDI

bool Sh101::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord record = readMidiRecord(event);
    if (!takeKeyEvent(record))
        return Q7VyxSynth<64, 0>::midiEvent(event);
    const bool toArpeggiator = keysToArpeggiator.load(std::memory_order_acquire);
    if (record.type == Q7MidiRecord::NoteOff)
    {
        // A release enters the queue whether or not the arpeggiator is on; the setting only
        // decides if the voice gets it too.
        keyQueue.push(record.time, Q7NoteOn{record});
        if (toArpeggiator)
            return true;
        return Q7VyxSynth<64, 0>::midiEvent(&record);
    }
    const std::int32_t sequencerKeys = keysToSequencer.load(std::memory_order_acquire);
    // Recording writes the step (the clock stands still while recording).
    if (sequencerKeys == KeysRecord)
        recordKey(record.data1, record.data2);
    bool consumed = false;
    // A key while the pattern plays to the host's transport moves it; it sounds nothing itself.
    if (sequencerKeys != KeysPlay && streamInfo && streamInfo->transportFlag)
    {
        // Key 60 is the neutral one, so key 67 shifts the pattern up by 7. There is a single slot:
        // of several keys before the next block, the last one counts.
        keyTranspose.store(static_cast<std::int32_t>(record.data1) - 60, std::memory_order_release);
        consumed = true;
    }
    keyQueue.push(record.time, Q7NoteOn{record});
    if (consumed || toArpeggiator)
        return true;
    return Q7VyxSynth<64, 0>::midiEvent(&record);
}

void Sh101::keyPressed(const Q7MidiRecord& record) noexcept
{
    arp.noteOn(record.data1, record.data2, keyOffset(record));
}

void Sh101::beginBlock(std::int64_t numSamples) noexcept
{
    // The exchange empties the slot, so a key is applied once. noTranspose, -1000, cannot be
    // mistaken for a key, since note numbers 0..127 give -60..67.
    if (const std::int32_t t = keyTranspose.exchange(noTranspose, std::memory_order_acq_rel); t != noTranspose)
        sequencer.transpose = t;
    takeKeys(numSamples);
    endBlock(numSamples);
}

void Sh101::endBlock(std::int64_t n) noexcept
{
    // The arpeggiator has precedence: in a block it handles, the sequencer's clock does not move.
    if (runArpeggiator(n))
        return;
    if (sequencer.running && !sequencer.recording)
    {
        sequencer.advance(n);
    }
    else if (sequencer.notesOn != 0)
    {
        sequencer.stopPending = true;
    }
    else if (!sequencer.running)
    {
        return;
    }
    if (sequencer.stopPending)
        sequencer.releaseAll(1);
    showCurrentStep(sequencer.currentStep + 1);
}

// --- Tempo, position and controllers

void Sh101::tempoChanged(std::uint64_t flags, double value)
{
    Q7VyxSynth<64, 0>::tempoChanged(flags, value);
    const std::int32_t step = stepAtSongPosition(flags, kxTransportStarted | kxPositionJumped);
    if (step < 0)
        return;
    sequencer.transpose = 0;
    jumpToStep(step);
    showCurrentStep(sequencer.currentStep + 1);
    // The LFO where it would be had it run from the song's start.
    const double p = streamInfo->songPosition;
    // Beats times samples per beat gives the samples since the song's start. With an increment of
    // 0.001 a cycle is 2000 samples, so sample 4500 lies 500 into its cycle and the phase is -0.5.
    // The remainder is taken in double, before narrowing to float.
    const double b = streamInfo->samplesPerBeat;
    if (lfoIncrement > 0.0f)
        lfoPhase = static_cast<float>(std::fmod(p * b, static_cast<double>(lfoCycle))) * lfoIncrement - 1.0f;
}

void Sh101::controlChange(const Q7MidiRecord& record)
{
    if (record.data1 == 1)
        controls.modWheel = static_cast<float>(record.data2) / 127.0f;
}

void Sh101::resetAllControllers()
{
    controls.pitchScale = controls.period;
    controls.bendSemitones = 0.0f;
    controls.rawBend = 0.0f;
    controls.modWheel = 0.0f;
    setSustain(false);
}

void Sh101::pitchBend(const Q7MidiRecord& record)
{
    const float b = record.payload.pitchBend.bend;
    // The record brings separate ranges for bending up and down. Half a bend up with a range of 2
    // gives 1 semitone, a factor of about 1.059 on the period.
    const float range = static_cast<float>(b > 0.0f ? record.data1 : record.data2);
    controls.bendSemitones = b * range + record.payload.pitchBend.tuningOffset;
    controls.rawBend = b;
    controls.pitchScale = std::exp2(controls.bendSemitones / 12.0f) * controls.period;
}

// --- LFO, noise and voices

float Sh101::tickLfo() noexcept
{
    float p = lfoPhase;
    // The phase runs from -1 to 1 and wraps on the tick after it passes the end, so lfoPhase may
    // stand at or above 1 between calls. Random shapes draw their next value at this wrap.
    if (p >= 1.0f)
    {
        p -= 2.0f;
        if (lfoShape == 6 || lfoShape == 7)
        {
            lfoPreviousRandom = lfoRandom;
            lfoRandom = randomUnipolar();
        }
    }
    lfoPhase = p + lfoIncrement;
    float out = 0.0f;
    switch (lfoShape)
    {
    case 0: out = (p + 1.0f) * 0.5f; break;
    case 1: out = 1.0f - (p + 1.0f) * 0.5f; break;
    case 2: out = 1.0f - std::fabs(p); break;
    // A sine shape made of two parabolas: 0 at p = -0.5, 0.5 at p = 0 and 1 at p = 0.5.
    case 3: out = 2.0f * p * (1.0f - std::fabs(p)) + 0.5f; break;
    case 4: out = p < 0.0f ? 1.0f : 0.0f; break;
    // Rests at 0.5, which fillModulationBuffers maps to 0, so this square swings only upward from
    // the centre.
    case 5: out = p < 0.0f ? 1.0f : 0.5f; break;
    case 6: out = lfoRandom; break;
    // Glides from the previous random value at p = -1 to the current one at p = 1.
    case 7: out = lfoRandom + (lfoPreviousRandom - lfoRandom) * (1.0f - p) * 0.5f; break;
    default: break;
    }
    lfoValue = out;
    return out;
}

void Sh101::fillModulationBuffers(std::int64_t n) noexcept
{
    float* noise = noiseBuffer.data();
    fillRandomBipolar(noise, static_cast<int>(n));
    for (std::int64_t i = 0; i < n; ++i)
    {
        const float x = std::clamp(8.0f * noise[i], -1.0f, 1.0f);
        noiseState1 = flushed(noiseState1 + (x - noiseState1) * noiseCoefficient1);
        noiseState2 = flushed(noiseState2 + (noiseState1 - noiseState2) * noiseCoefficient2);
        noise[i] = std::clamp(noiseState2, -0.9f, 0.9f);
    }
    // The amount sets how much of the depth depends on the wheel: at 0 the LFO is always full, at
    // 1 it follows the wheel, and at 0.5 with the wheel down half the depth remains.
    const float depth = 1.0f + values[ModWheelLfoAmount] * (controls.modWheel - 1.0f);
    float* lfo = lfoBuffer.data();
    for (std::int64_t i = 0; i < n; ++i)
        lfo[i] = (2.0f * tickLfo() - 1.0f) * depth;
    // Noise replaces the LFO's values only after tickLfo has run for each sample, so the phase
    // keeps moving and can still time the voice's gate.
    if (lfoShape == 8)
        for (std::int64_t i = 0; i < n; ++i)
            lfo[i] = noise[i] * depth;
}

bool Sh101::anyVoiceActive() const noexcept
{
    for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
        if (!getActiveVoice(i)->done)
            return true;
    return false;
}

bool Sh101::renderActiveVoices(float* left, float* right, std::int64_t n) noexcept
{
    // Filled once per piece and read by every voice; n must not exceed the buffers' size.
    fillModulationBuffers(n);
    bool rendered = false;
    for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
    {
        Q7VyxSynthVoiceBase* v = getActiveVoice(i);
        if (v->done)
            continue;
        rendered = true;
        if (!v->render(left, right, n))
            v->done = true;
    }
    return rendered;
}

bool Sh101::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::int64_t offset) noexcept
{
    if (!anyVoiceActive())
    {
        // Without a sounding voice nothing calls tickLfo, so the phase is advanced here by the
        // whole block.
        lfoPhase += static_cast<float>(frames) * lfoIncrement;
        if (lfoPhase >= 1.0f)
            lfoPhase -= static_cast<float>(static_cast<std::int64_t>(lfoPhase) + 1);
        return false;
    }
    const auto chunk = static_cast<std::int64_t>(lfoBuffer.size());
    bool rendered = false;
    for (std::int64_t start = 0; start < frames; start += chunk)
    {
        const std::int64_t n = std::min(chunk, frames - start);
        float* left = outputs[0] + offset + start;
        float* right = outputs[1] + offset + start;
        if (controls.vcaEnvTrigger != 0)
        {
            // The call stands left of the || so that it is made even when an earlier piece has
            // already rendered something.
            rendered = renderActiveVoices(left, right, n) || rendered;
            continue;
        }
        // "Lfo" trigger: the first half of each LFO cycle opens the voice, the second closes it.
        for (std::int64_t done = 0; done < n;)
        {
            const double phase = lfoPhase;
            const double period = lfoPeriod;
            // Samples until the phase passes 1 and, below, until it passes 0, where lfoPeriod
            // samples cover a phase distance of 1. With a period of 1000 and phase -0.25, toZero
            // is 251 and toWrap 1251. The cap keeps a huge period within the integer's range, and
            // the added 1 lets the piece include the sample that reaches the edge.
            const auto toWrap = static_cast<std::int64_t>(std::min((1.0 - phase) * period, 1.0e12)) + 1;
            const auto toZero =
                static_cast<std::int64_t>(std::min((phase < 0.0 ? -phase : 2.0 - phase) * period, 1.0e12)) + 1;
            const std::int64_t m = std::min({toWrap, toZero, n - done});
            rendered = renderActiveVoices(left + done, right + done, m) || rendered;
            done += m;
            for (std::int32_t i = 0; i < getActiveVoiceCount(); ++i)
            {
                auto* v = static_cast<Voice*>(getActiveVoice(i));
                if (v->done)
                    continue;
                // A piece cut short by the chunk's end matches neither distance and leaves the
                // gate alone; the next pass measures again from the current phase.
                if (m == toZero)
                    v->lfoGateOff();
                else if (m == toWrap)
                    v->lfoGateOn();
            }
        }
    }
    return rendered;
}

// --- Output stage

void Sh101::processOutput(float** outputs, std::int64_t frames, std::uint64_t* flags, std::int64_t offset) noexcept
{
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    const bool silent = flags != nullptr && (*flags & kxProcessOutputSilent) != 0;
    const float keep = 1.0f - dcCoefficient;
    for (std::int64_t i = 0; i < frames; ++i)
    {
        // A silent block feeds zeros instead of reading the buffer, so the DC filter's tail still
        // rings out. Only when that tail is below 1e-6 are the stages after it skipped.
        const float x = silent ? 0.0f : left[i];
        dcOutput = flushed((dcOutput + x - dcInput) * keep);
        dcInput = x;
        left[i] = dcOutput;
    }
    const bool settled = silent && std::fabs(dcOutput) < 1e-6f;
    if (settled)
    {
        decimatorPhase = decimatorHeld = decimatorPrevious = 0.0f;
    }
    else
    {
        const float decimate = values[DecimatorAmount];
        const float crush = values[BitCrushAmount];
        if (isOn(values[LofiOnOff]) && (decimate != 0.0f || crush != 0.0f))
        {
            // The right channel holds the dry signal for the mix below and is overwritten at the
            // end.
            std::copy(left, left + frames, right);
            if (decimate != 0.0f)
            {
                for (std::int64_t i = 0; i < frames; ++i)
                {
                    const float x = left[i];
                    decimatorPhase += 1.0f;
                    // A phase in (0, 1] places the sampling instant between the last two inputs.
                    if (decimatorPhase > 0.0f)
                    {
                        decimatorHeld = decimatorPhase * x + (1.0f - decimatorPhase) * decimatorPrevious;
                        // With a factor of 4 the phase restarts at -3 and is positive again four
                        // samples later, so each value is held for four samples; a factor of 1
                        // takes every sample.
                        decimatorPhase = 1.0f - controls.decimatorFactor;
                    }
                    decimatorPrevious = x;
                    left[i] = decimatorHeld;
                }
            }
            if (crush != 0.0f)
                for (std::int64_t i = 0; i < frames; ++i)
                    left[i] = std::trunc(left[i] * controls.crushLevels) * controls.crushStep;
            const float wet = values[LofiDryWet];
            for (std::int64_t i = 0; i < frames; ++i)
                left[i] = wet * left[i] + (1.0f - wet) * right[i];
        }
        const float volume = values[OutputVolume] * 0.25f;
        for (std::int64_t i = 0; i < frames; ++i)
            left[i] *= volume;
    }
    // Every stage above worked on the left channel alone, so this copy is what gives the right one
    // its signal.
    std::copy(left, left + frames, right);
}

} // namespace Fenn::Q7M::SH101
