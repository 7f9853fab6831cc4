#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "modules/modulators/MidiLayerGroupSource.h"

#include <memory>
#include <string>

namespace Znt {

// "@MidiLayerGroupFilter", "Group Filtering": lets a note-on through only while the
// group its linked source chose equals the filter's own value. The string
// articulation in the instrument's MIDI players picks a string per note; a filter
// in each layer, each with another value, lets the note into the layer of that
// string only. Every other event passes; unlinked, everything passes.
//
// Threads: the gate runs on the audio thread. The link and the filter value change
// on the UI thread (states, the after-load pass, rename and removal events) while
// the instrument holds the audio thread off.
class MidiLayerGroupFilter : public ModuleKit<MidiLayerGroupFilter, ZntMidiPlayer, "@MidiLayerGroupFilter">
{
public:
    enum Parameter
    {
        Unused = 5, // no effect
        NumParameters = 6
    };

    class Voice : public ZntMidiPlayer::MidiPlayerVoice
    {
    public:
        explicit Voice(MidiLayerGroupFilter* module) : MidiPlayerVoice(module), filter(module) {}

        int getNumChannels() override { return 2; }
        bool render(float**, float**, int, int) noexcept override { return true; }
        /** The gate. */
        bool processEvent(const VstMidiEvent& event) override { return filter->passes(event); }

    private:
        MidiLayerGroupFilter* filter;
    };

    MidiLayerGroupFilter(InstrumentContext* instrument, const std::string& name);
    ~MidiLayerGroupFilter() override;

    /** The module start, then the hub's rename and removal events keep the link. */
    void start() override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    /** Takes "filterValue" and "layerGroupSource" (empty when absent) and unlinks; the after-load pass links. */
    bool readState(picojson::value& in, bool fullState) override;
    /** The base's program state; the two keys only while linked. */
    void writeState(picojson::value& out, bool omitSelf) override;
    /** The two keys, written only while linked: the source names a module by its uid. */
    void listStateMembers(StateMembers& members) override;
    /** Pass 1 links to the group source of that name: an unknown name is cleared, a module that is no source leaves it
     * unlinked. */
    void cachePresetParameters(int pass) override;

    /** True for an event that goes on: every non-note-on, and note-ons of the filter's group or while unlinked. */
    bool passes(const VstMidiEvent& event) const noexcept;

    bool isLinked() const noexcept;
    const std::string& getLayerGroupSource() const noexcept { return layerGroupSource; }
    const std::string& getFilterValue() const noexcept { return filterValue; }

private:
    /** Replaces the link with the audio thread held off. */
    void setLink(std::shared_ptr<const MidiLayerGroupSource::Group> group);

    std::string layerGroupSource;
    std::shared_ptr<const MidiLayerGroupSource::Group> linkedSource;
    std::string filterValue;
};

} // namespace Znt
