#pragma once

#include "engine/modules/context/ModuleEvents.h"

#include <string>

namespace Znt {

class ZntExpansion;
class ZntInstrument;
class ZntLayer;
class ZntModulator;

// The engine's event hub: the events modules fire and answer (ModuleEvents) plus
// the instrument's own. Each fires synchronously on the calling thread, to every
// subscriber in subscription order.
class PluginEvents : public ModuleEvents
{
public:
    using ModuleEvents::ModuleEvents;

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
