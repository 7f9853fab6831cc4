#pragma once

namespace Fenn::Q7M {

class Q7Registry;

/** Gives the DSP registry the creators of every library effect built in this library.
    Called once at start-up by whoever creates library objects by class name (patches,
    tests); each effect issue adds its line here. */
void registerLibraryEffects(Q7Registry& registry);

} // namespace Fenn::Q7M
