#pragma once

#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/racks/ZntPluginRack.h"

namespace Znt {

// The ordered MIDI players of the instrument or of a layer. Every incoming event
// runs through them before it reaches the voices; while a block renders, the
// events the players queued are taken in time order. Both run on the audio thread
// under the rack's reader count.
class ZntMidiPlayersStack : public ZntPluginRack<ZntMidiPlayer>
{
public:
    using ZntPluginRack<ZntMidiPlayer>::ZntPluginRack;

    /**
     * Runs event through the players from index first on (bypassed ones skipped);
     * false when one swallowed it. pending (when given) tells whether any of those
     * players holds queued events.
     */
    bool processEvent(const VstMidiEvent& event, int first, bool* pending);

    /**
     * Takes the earliest queued event due before limit (the earlier player wins a
     * tie) and runs it through the players after its own. False when none is due
     * (playerIndex -1) or when a later player swallowed it (playerIndex set).
     */
    bool takeNextScheduledEvent(VstMidiEvent& out, int& playerIndex, int limit);

private:
    // The event through players [first, end) of walk; false when one swallowed it.
    static bool passThrough(const Walk& walk, const VstMidiEvent& event, std::size_t first);
};

} // namespace Znt
