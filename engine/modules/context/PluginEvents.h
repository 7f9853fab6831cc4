#pragma once

#include "engine/modules/context/ModuleEvents.h"

#include <cstdint>
#include <string>

namespace Znt {

class ZntExpansion;
class ZntInstrument;
class ZntLayer;
class ZntModulator;
class ZntProject;

// The engine's event hub: the events modules fire and answer (ModuleEvents) plus
// the instrument's, the engine's and the editor items' own. Each fires
// synchronously on the calling thread, to every subscriber in subscription order;
// the engine creates it and its VST face owns it. A disabled event calls nobody.
//
// Names the system's texts give differently (the landed names are the ones used):
// moduleUidChanged is uidChanged, moduleRemoved (a script's removal request) is
// removeModuleRequested, moduleDeleted is moduleRemoved, addLinkRequest is
// linkCreationRequested, removeLinkRequest is linkRemovalRequested,
// modulationLinkRemoved is linkRemoved, modulationLinkChanged is linkRangeChanged,
// collectModulationLinks is linksQueried, panelUpdateRequired is newerPanelVersion.
class PluginEvents : public ModuleEvents
{
public:
    using ModuleEvents::ModuleEvents;

    /** Asks for the engine's project; the engine writes it into the argument. */
    picoevents::Event<ZntProject*&> queryProject;
    /** Asks for the primary instrument; it writes itself into the argument. */
    picoevents::Event<ZntInstrument*&> queryInstrument;
    /** Sets a parameter of the module of that uid (uid, parameter index, value); the primary instrument does it. */
    picoevents::Event<const std::string&, int, float> setModuleParameter;
    /** A preset is about to load by name. */
    picoevents::Event<> beforePresetLoad;
    /** Raises nothing. */
    picoevents::Event<> spareEvent15;
    /** Asks for a link from its saved record; the primary instrument hands it to the record's modulator. */
    picoevents::Event<Tamber::ModulationLinkModel*> addLinkFromModelRequest;
    /** Stores the instrument's program name and state under a quick slot of the configuration. */
    picoevents::Event<const std::string&> quickSlotSave;
    /** Loads the preset stored under a quick slot of the configuration. */
    picoevents::Event<const std::string&> quickSlotLoad;
    /** A MIDI note filter learned its lowest note (its text). */
    picoevents::Event<const std::string&> midiNoteFilterMinNoteLearned;
    /** A MIDI note filter learned its highest note (its text). */
    picoevents::Event<const std::string&> midiNoteFilterMaxNoteLearned;
    /** A pad learned its note (the pad's name); the engine tells the scripts. */
    picoevents::Event<const std::string&> padLearned;
    /** Asks which pad plays a note (note, out: the pad's name; stays empty when none answers). */
    picoevents::Event<std::uint8_t, std::string&> padByNoteQuery;
    /** Randomizes the parameters of a randomization group ("*": every group) by an amount. */
    picoevents::Event<const std::string&, float> randomize;

    /** The instrument's modules or layout changed; listeners refresh on the UI thread. */
    picoevents::Event<ZntInstrument*> instrumentUpdated;
    /** A layer's polyphony was set. */
    picoevents::Event<ZntLayer*> layerPolyphonyChanged;
    /** An instrument became the one that answers the hub's requests. */
    picoevents::Event<ZntInstrument*> primaryInstrumentChanged;
    /** A layer took a modulator as its layer envelope (layer, modulator). */
    picoevents::Event<ZntLayer*, ZntModulator*> layerEnvelopeChanged;
    /** Raises nothing; the state loader switches it off with instrumentUpdated while it loads. */
    picoevents::Event<> spareEvent1;
    /** Asks the engine to load a preset by name from an expansion (may be null). */
    picoevents::Event<ZntExpansion*, const std::string&> loadPresetFrom;
    /** A state or preset was applied. */
    picoevents::Event<> presetChanged;
    /** A preset of an older format is being loaded: once per format version it steps up to. */
    picoevents::Event<int> presetUpgradeStep;
    /** The instrument's tuning changed. */
    picoevents::Event<ZntInstrument*> tuningChanged;
};

} // namespace Znt
