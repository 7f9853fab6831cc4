#pragma once

namespace Fenn::Q7M {

class Q7Registry;

/** Gives the registry's instrument rows (kind 2) the creators of the instruments this
    library builds. Run once on one thread before any patch is loaded. */
void registerLibraryInstruments(Q7Registry& registry);

} // namespace Fenn::Q7M
