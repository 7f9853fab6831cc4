#pragma once

// A script of changes for the OBSynth over 120 blocks of 256 frames: every hook that
// reaches its voices, LFOs, envelopes, arpeggiator or sequencer, set before the first
// block and between blocks, the pedal and the mod wheel inside blocks, and keys. The
// tests play it on the rendering thread and from another one and compare what sounds.

#include <cstdint>

#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/instruments/obsynth/OBSynth.h"

namespace OBSynthScript {

constexpr std::int32_t blocks = 120;
constexpr std::int32_t blockFrames = 256;

/** A change made before block `block` renders: a parameter, or with a negative row a
    controller (-row) stamped `time` frames into the block. */
struct Move
{
    std::int32_t block;
    std::int32_t row;
    float value;
    std::int32_t time = 0;
};

struct Key
{
    std::int32_t block;
    std::int32_t key;
    bool on;
};

using P = Fenn::Q7M::OBSynth;

inline constexpr Move moves[] = {
    {0, P::VoiceLfoOsc1PitchOnOff, 1.0f},
    {0, P::VoiceLfoOsc1PitchAmount, 0.7f},
    {0, P::VoiceLfoShape, 1.0f / 7.0f},
    {0, P::VoiceLfoSpeed, 0.55f},
    {0, P::GlobalLfoCutoffOnOff, 1.0f},
    {0, P::GlobalLfoCutoffAmount, 0.8f},
    {0, P::GlobalLfoSpeed, 0.5f},
    {0, P::Env3CutoffOnOff, 1.0f},
    {0, P::Env3CutoffAmount, 0.9f},
    {0, P::ArpeggiatorStepSeqSyncToDaw, 0.0f},
    {0, P::ArpeggiatorSync, 0.0f},
    {0, P::ArpeggiatorSpeed, 0.72f},
    {0, P::StepNote + 0, 0.52f},
    {0, P::StepNote + 1, 0.56f},
    {0, P::StepNote + 2, 0.6f},
    {0, P::StepNote + 3, 0.5f},
    {0, P::StepSequencerNumPlaybackSteps, 0.1f},
    {4, P::VoiceLfoShape, 4.0f / 7.0f},
    {4, P::VoiceLfoGlobalDepth, 0.5f},
    {4, P::Env1Release, 0.3f},
    {4, P::FltDecay, 0.2f},
    {6, P::Env3Attack, 0.4f},
    {8, -1, 100.0f, 100},
    {10, P::VoiceLfoSteps, 0.5f},
    {10, P::VoiceLfoStep1, 0.9f},
    {10, P::VoiceLfoStep2, 0.1f},
    {10, P::VoiceLfoShape, 1.0f},
    {11, P::VoiceLfoOneShot, 1.0f},
    {12, -64, 127.0f, 50},
    {16, P::GlobalLfoShape, 3.0f / 7.0f},
    {16, P::GlobalLfoDirection, 0.5f},
    {16, P::VoiceLfoDirection, 1.0f},
    {18, P::ModWheelVoiceLfoAmount, 0.9f},
    {20, P::ArpeggiatorOn, 1.0f},
    {26, P::ArpeggiatorPlayMode, 2.0f / 7.0f},
    {30, P::ArpeggiatorHold, 0.0f},
    {34, P::GlobalLfoGlobalDepth, 0.3f},
    {40, P::StepSequencerOn, 1.0f},
    {40, P::StepSequencerPlayback, 1.0f},
    {50, P::Oversampling, 0.5f},
    {52, P::StepNote + 33, 0.58f},
    {54, P::StepGate + 1, 1.0f},
    {56, P::LaneTranspose, 0.6f},
    {60, P::StepSequencerRecord, 1.0f},
    {66, P::StepSequencerTie, 1.0f},
    {70, P::StepSequencerRecord, 0.0f},
    {72, P::StepSequencerPlayback, 1.0f},
    {80, P::StepSequencerTimeShiftLeft, 1.0f},
    {84, P::StepSequencerCurrentStep, 0.2f},
    {88, P::Oversampling, 1.0f},
    {90, P::StepSequencerOn, 0.0f},
    {92, -64, 0.0f, 10},
    {96, P::VoicesLfoCalibration, 0.2f},
    {98, P::VoiceLfoSync, 1.0f},
};

inline constexpr Key keys[] = {{0, 60, true},  {0, 64, true},   {14, 60, false}, {14, 64, false},
                               {22, 67, true}, {22, 71, true},  {36, 67, false}, {36, 71, false},
                               {62, 72, true}, {63, 72, false}, {94, 62, true},  {110, 62, false}};

/** Makes the changes due before block `block`: parameters through set(row, value), records
    (controllers, then keys) through send(record). */
template <class Set, class Send>
void playBlock(std::int32_t block, Set&& set, Send&& send)
{
    using Fenn::Q7M::Q7MidiRecord;
    for (const Move& m : moves)
    {
        if (m.block != block)
            continue;
        if (m.row >= 0)
        {
            set(m.row, m.value);
            continue;
        }
        Q7MidiRecord record;
        record.type = Q7MidiRecord::Controller;
        record.data1 = static_cast<std::uint8_t>(-m.row);
        record.data2 = static_cast<std::uint8_t>(m.value);
        record.time = m.time;
        send(record);
    }
    for (const Key& k : keys)
    {
        if (k.block != block)
            continue;
        Q7MidiRecord record;
        record.type = k.on ? Q7MidiRecord::NoteOn : Q7MidiRecord::NoteOff;
        record.data1 = static_cast<std::uint8_t>(k.key);
        record.data2 = k.on ? 100 : 0;
        if (k.on)
            record.payload.noteOn = {0, 0.0f, 1.0f};
        send(record);
    }
}

} // namespace OBSynthScript
