#pragma once

#include "engine/modules/context/ModuleEvents.h"

namespace Znt {

class ZntInstrument;

// The engine's event hub: the events modules fire and answer (ModuleEvents) plus
// the instrument's own. Each fires synchronously on the calling thread, to every
// subscriber in subscription order.
class PluginEvents : public ModuleEvents
{
public:
    using ModuleEvents::ModuleEvents;

    /** The instrument's modules or layout changed; listeners refresh on the UI thread. */
    picoevents::Event<ZntInstrument*> instrumentUpdated;
};

} // namespace Znt
