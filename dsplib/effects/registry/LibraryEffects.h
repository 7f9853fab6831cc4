#pragma once

namespace Fenn::Q7M {

class Q7Registry;

/** Gives the DSP registry the creators of the library effects that patches make by
    class name (those of LibraryEffectList.h). Called once at start-up by whoever
    creates library objects by class name (patches, tests). */
void registerLibraryEffects(Q7Registry& registry);

} // namespace Fenn::Q7M
