/*
 * Stops note-ons whose layer group differs from this filter's own value, by comparing two strings
 * in passes(). Linking takes two steps: readState stores the source's name and drops the old link,
 * then pass 1 of cachePresetParameters looks the name up and takes a share of that source's
 * record. passes() reads the share and filterValue on the audio thread, so both change under a
 * processing suspension.
 */
#include "modules/modulators/MidiLayerGroupFilter.h"

#include "engine/modules/context/InstrumentContext.h"
#include "framework/json/JsonMembers.h"

#include <optional>
#include <utility>

namespace Znt {

MidiLayerGroupFilter::MidiLayerGroupFilter(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
}

MidiLayerGroupFilter::~MidiLayerGroupFilter() = default;

void MidiLayerGroupFilter::start()
{
    ZntMidiPlayer::start();
    // The callback drops the share as well as the name, so every event passes again and neither
    // key is saved.
    followModuleName(layerGroupSource, [this] {
        setLink(nullptr);
        layerGroupSource.clear();
    });
}

std::string MidiLayerGroupFilter::getParameterName(int index)
{
    return index == Unused ? "Unused" : ZntMidiPlayer::getParameterName(index);
}

float MidiLayerGroupFilter::getParameterDefaultValue(int index)
{
    return index == Unused ? 0.0f : ZntMidiPlayer::getParameterDefaultValue(index);
}

std::string MidiLayerGroupFilter::getParameterDisplay(int index, float value)
{
    return ZntMidiPlayer::getParameterDisplay(index, value);
}

bool MidiLayerGroupFilter::readState(picojson::value& in, bool fullState)
{
    {
        // The suspension covers just the members passes() reads; layerGroupSource is not one of
        // them and is set after the block.
        const ScopedProcessingSuspension held(getInstrument());
        filterValue = Tamber::Json::stringOr(in, "filterValue");
        linkedSource.reset();
    }
    layerGroupSource = Tamber::Json::stringOr(in, "layerGroupSource");
    return ZntMidiPlayer::readState(in, fullState);
}

void MidiLayerGroupFilter::writeState(picojson::value& out, bool omitSelf)
{
    ZntMidiPlayer::writeState(out, omitSelf);
    if (!isLinked())
        return;
    picojson::object& object = out.get<picojson::object>();
    object["layerGroupSource"] = picojson::value(layerGroupSource);
    object["filterValue"] = picojson::value(filterValue);
}

void MidiLayerGroupFilter::listStateMembers(StateMembers& members)
{
    ZntMidiPlayer::listStateMembers(members);
    // A source that names no module is a link that did not take; one that is no group
    // source leaves the filter open, as an unlinked one is.
    members.read("filterValue", TextKind).namesModule("layerGroupSource");
}

void MidiLayerGroupFilter::cachePresetParameters(int pass)
{
    ZntMidiPlayer::cachePresetParameters(pass);
    if (pass != 1 || layerGroupSource.empty())
        return;
    const std::optional<Tamber::InternalPlugin*> entry = findRegistryEntry(layerGroupSource);
    if (!entry.has_value())
    {
        layerGroupSource.clear();
        setLink(nullptr);
        return;
    }
    auto* source = dynamic_cast<MidiLayerGroupSource*>(*entry);
    // The cast gives null for a module that is no group source; its name stays in layerGroupSource
    // while the link is empty.
    setLink(source != nullptr ? source->shareGroup() : nullptr);
}

void MidiLayerGroupFilter::setLink(std::shared_ptr<const MidiLayerGroupSource::Group> group)
{
    const ScopedProcessingSuspension held(getInstrument());
    linkedSource = std::move(group);
}

bool MidiLayerGroupFilter::isLinked() const noexcept
{
    // The acquire load pairs with the release store in the source's destructor; the share keeps
    // the record itself readable after that.
    return linkedSource != nullptr && linkedSource->sourceAlive.load(std::memory_order_acquire);
}

bool MidiLayerGroupFilter::passes(const VstMidiEvent& event) const noexcept
{
    const auto status = static_cast<std::uint8_t>(event.midiData[0]);
    // The mask drops the channel, so 0x93 counts as a note-on just as 0x90 does.
    if ((status & 0xF0) != 0x90 || !isLinked())
        return true;
    // Same bytes: case and spaces count.
    return linkedSource->currentGroup == filterValue;
}

} // namespace Znt
