#pragma once

#include "engine/modules/context/ModuleKindEvents.h"
#include "framework/events/LocalEvents.h"

#include <string>

namespace Znt {

// The part of the engine's event hub that modules fire and answer: the
// framework's hub, the events about links and module kinds, and the events about
// modules coming, going and being renamed. The engine's hub (PluginEvents) derives
// from it and adds the instrument's own events. Each event fires synchronously on
// the calling thread, to every subscriber in subscription order.
class ModuleEvents : public Tamber::LocalEvents, public ModuleKindEvents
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
};

} // namespace Znt
