/*
 * Sends events through the players in rack order until one swallows them, and picks the earliest
 * event out of all their queues. Both paths share passThrough, and both honour a pending clear
 * before a queue is read.
 */
#include "engine/modules/midi/ZntMidiPlayersStack.h"

namespace Znt {

bool ZntMidiPlayersStack::passThrough(const Walk& walk, const VstMidiEvent& event, std::size_t first)
{
    for (std::size_t i = first; i < walk.size(); ++i)
    {
        ZntMidiPlayer* player = walk.at(i);
        if (player->isBypassed())
            continue;
        player->applyPendingClear();
        if (!player->processMidiEvent(event))
            return false;
    }
    return true;
}

bool ZntMidiPlayersStack::processEvent(const VstMidiEvent& event, int first, bool* pending)
{
    Walk walk(*this);
    // A negative index starts at the first player.
    const std::size_t start = first > 0 ? static_cast<std::size_t>(first) : 0;
    if (start >= walk.size())
    {
        if (pending != nullptr)
            *pending = false;
        return true;
    }

    const bool passed = passThrough(walk, event, start);

    if (pending != nullptr)
    {
        *pending = false;
        // A second walk after the event has passed, so events queued in response to it count, as
        // do those of players behind one that swallowed it.
        for (std::size_t i = start; i < walk.size(); ++i)
        {
            ZntMidiPlayer* player = walk.at(i);
            if (player->isBypassed())
                continue;
            player->applyPendingClear();
            if (player->hasPendingEvents())
            {
                *pending = true;
                break;
            }
        }
    }
    return passed;
}

bool ZntMidiPlayersStack::takeNextScheduledEvent(VstMidiEvent& out, int& playerIndex, int limit)
{
    playerIndex = -1;
    Walk walk(*this);
    ZntMidiPlayer* source = nullptr;
    for (std::size_t i = 0; i < walk.size(); ++i)
    {
        ZntMidiPlayer* player = walk.at(i);
        if (player->isBypassed())
            continue;
        player->applyPendingClear();
        VstMidiEvent* queued = nullptr;
        // The limit shrinks to each hit. With limit 256 and events at 40, 40 and 10, the first 40
        // is taken, the second is not below it, and 10 wins.
        if (player->peekEvent(queued) && queued->deltaFrames < limit)
        {
            // Copied before popEvent takes the entry off its queue.
            out = *queued;
            playerIndex = static_cast<int>(i);
            limit = queued->deltaFrames;
            source = player;
        }
    }
    if (source == nullptr)
        return false;
    source->popEvent();
    return passThrough(walk, out, static_cast<std::size_t>(playerIndex) + 1);
}

void ZntMidiPlayersStack::advanceScheduledEvents(int frames)
{
    // Bypassed players are shifted too.
    forEach([frames](ZntMidiPlayer* player) { player->shiftEvents(frames); });
}

} // namespace Znt
