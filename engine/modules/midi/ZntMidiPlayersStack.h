#pragma once

#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/racks/ZntPluginRack.h"

#include <algorithm>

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

    /**
     * Cuts frames at the events the players scheduled within them: render(from,
     * count) for each stretch and dispatch(event) between stretches, in time order;
     * an event due before the position is dispatched at it. An event a later player
     * swallowed is passed over and the search goes on. Audio thread.
     */
    template <class Render, class Dispatch>
    void splitAtScheduledEvents(int frames, Render&& render, Dispatch&& dispatch)
    {
        int position = 0;
        for (;;)
        {
            VstMidiEvent event{};
            int player = -1;
            if (!takeNextScheduledEvent(event, player, frames))
            {
                if (player >= 0)
                    continue;
                if (position < frames)
                    render(position, frames - position);
                return;
            }
            const int at = std::clamp(event.deltaFrames, position, frames);
            if (at > position)
                render(position, at - position);
            dispatch(event);
            position = at;
        }
    }

    /** Every player's queued events come frames earlier (after a block of that length). */
    void advanceScheduledEvents(int frames);

private:
    // The event through players [first, end) of walk; false when one swallowed it.
    static bool passThrough(const Walk& walk, const VstMidiEvent& event, std::size_t first);
};

} // namespace Znt
