#pragma once

#include "framework/events/Event.h"
#include "framework/modulation/ModulationLinkModel.h"

#include <string>
#include <vector>

namespace Znt {

class ZntEffect;
class ZntModulator;
class ZntPlugin;

// The engine hub's events about modulation links and module kinds. The module
// part of the hub (ModuleEvents) carries them; modulators, effects and parallel chains fire
// them, and the instrument and the modulators answer. Every event fires
// synchronously on the calling thread (the UI thread for all of these).
class ModuleKindEvents
{
public:
    /** Asks for a link (modulator, target module, target parameter, source output); the instrument adds it. */
    picoevents::Event<ZntModulator*, ZntPlugin*, int, int> linkCreationRequested;
    /** Asks for the removal of a modulator's link (modulator, link index); the instrument removes it. */
    picoevents::Event<ZntModulator*, int> linkRemovalRequested;
    /** A link is being removed (modulator, link index), before its record goes. */
    picoevents::Event<ZntModulator*, int> linkRemoved;
    /** A script set a link's range (modulator, link index). */
    picoevents::Event<ZntModulator*, int> linkRangeChanged;
    /** An effect rebuilt its voices; modulators linked to it reconnect. */
    picoevents::Event<ZntEffect*> effectChanged;
    /** A modulator rebuilt its voices; modulators linked to it reconnect. */
    picoevents::Event<ZntModulator*> modulatorChanged;
    /** Every modulator appends copies of its links to (target name, parameter or -1) to the list. */
    picoevents::Event<const std::string&, int, std::vector<Tamber::ModulationLinkModel>*> linksQueried;
    /** Asks for the removal of the module with that uid; the instrument removes it. */
    picoevents::Event<const std::string&> removeModuleRequested;
    /** A modulator's processing level changed; parallel chains re-file it. */
    picoevents::Event<ZntModulator*> modulatorProcessingLevelChanged;
};

} // namespace Znt
