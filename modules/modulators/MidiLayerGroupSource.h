#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace Znt {

// A MIDI player that publishes a current group name for the layer-group filters
// linked to it (the string articulation picks one per note-on).
//
// The group lives in a small record the source shares with its filters: a filter
// keeps its share and reads the group through it, so a source that goes away, with
// or without a removal event, leaves its filters a record that says so instead of
// a dangling source.
//
// Threads: the source writes the group on the audio thread and its filters read it
// there, later in the processing of the same event; shares are taken and dropped on
// the UI thread.
class MidiLayerGroupSource
{
public:
    // The record a source shares with its filters.
    struct Group
    {
        /** The group chosen last; empty until the first choice. */
        std::string currentGroup;
        /** False once the source is gone: its filters pass every event. */
        std::atomic<bool> sourceAlive{true};
    };

    MidiLayerGroupSource() : group(std::make_shared<Group>()) {}
    virtual ~MidiLayerGroupSource() { group->sourceAlive.store(false, std::memory_order_release); }

    MidiLayerGroupSource(const MidiLayerGroupSource&) = delete;
    MidiLayerGroupSource& operator=(const MidiLayerGroupSource&) = delete;

    /** The group chosen last. Audio thread. */
    const std::string& getCurrentGroup() const noexcept { return group->currentGroup; }

    /** A share of the record, for a filter that links to this source. UI thread. */
    std::shared_ptr<const Group> shareGroup() const noexcept { return group; }

protected:
    std::shared_ptr<Group> group;
};

} // namespace Znt
