#pragma once

#include "engine/modules/modulators/ModuleKindEvents.h"
#include "framework/events/LocalEvents.h"

#include <string>

namespace Znt {

class ZntInstrument;

// The engine's event hub: the framework's hub plus the engine's own events. Each
// fires synchronously on the calling thread, to every subscriber in subscription
// order.
class PluginEvents
    : public Tamber::LocalEvents
    , public ModuleKindEvents
{
public:
    using Tamber::LocalEvents::LocalEvents;

    /** Script text to run in the instance's script context; the listener writes the result back. */
    picoevents::Event<std::string&> evaluateScript;
    /** A module is being renamed (old uid, new uid); fired before the registry changes. */
    picoevents::Event<const std::string&, const std::string&> uidChanged;
    /** A module's custom feedback effect was destroyed (the effect's uid). */
    picoevents::Event<const std::string&> moduleRemoved;
    /** A state written by a newer module version was loaded (the module's display name). */
    picoevents::Event<const std::string&> newerPanelVersion;
    /** The instrument's modules or layout changed; listeners refresh on the UI thread. */
    picoevents::Event<ZntInstrument*> instrumentUpdated;
};

} // namespace Znt
