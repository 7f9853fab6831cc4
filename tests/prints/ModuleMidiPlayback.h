#pragma once

#include "engine/modules/midi/ZntMidiPlayer.h"

#include <cstdint>

// What a MIDI player module gets when the benchmarks and the module prints run it on its
// own: a chord every 43 blocks (half a second at 512 frames), released 21 blocks later;
// the events it queued within the block are then taken, as a layer takes them, and the
// later ones come a block nearer.
namespace ModuleMidiPlayback {

inline VstMidiEvent midiEvent(std::uint8_t status, std::uint8_t note, std::uint8_t velocity, int frame)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = frame;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(note);
    event.midiData[2] = static_cast<char>(velocity);
    return event;
}

/** Block b's MIDI through a player, in blocks of blockSize frames. */
inline void playMidi(Znt::ZntMidiPlayer& player, int b, int blockSize)
{
    const auto note = static_cast<std::uint8_t>(48 + (b / 43) % 12);
    for (const std::uint8_t interval : {0, 4, 7})
        if (b % 43 == 0)
            player.processMidiEvent(midiEvent(0x90, static_cast<std::uint8_t>(note + interval), 100, 0));
        else if (b % 43 == 21)
            player.processMidiEvent(midiEvent(0x80, static_cast<std::uint8_t>(note + interval), 0, blockSize - 1));
    player.applyPendingClear();
    VstMidiEvent* queued = nullptr;
    while (player.peekEvent(queued) && queued->deltaFrames < blockSize)
        player.popEvent();
    player.shiftEvents(blockSize);
}

} // namespace ModuleMidiPlayback
