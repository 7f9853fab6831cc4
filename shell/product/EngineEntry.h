#pragma once

#include <functional>
#include <memory>

namespace Znt {

// What the host framework keeps alive while an engine made by the main entry lives:
// the bundle installs a maker of its GUI guard (the framework's GUI subsystem is
// initialised by the first live engine and shut down with the last); headless
// programs install none.
namespace EngineEntry {

using GuiGuardMaker = std::function<std::shared_ptr<void>()>;

/** Installs the maker (an empty one: no guard). UI thread, before the first engine. */
void setGuiGuardMaker(GuiGuardMaker maker);

/** A new guard from the installed maker; null without one. */
std::shared_ptr<void> makeGuiGuard();

} // namespace EngineEntry
} // namespace Znt
