#pragma once

#include "engine/modules/context/ModuleEvents.h"

namespace Znt {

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
};

} // namespace Znt
