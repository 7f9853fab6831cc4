#pragma once

namespace Fenn::Q7M {

class Q7Registry;

/** Gives the registry the creators of the library's instruments and MIDI-played effects
    that are built: a patch then makes them by type name. Run once on one thread before
    any patch is loaded. */
void registerLibraryInstruments(Q7Registry& registry);

} // namespace Fenn::Q7M
