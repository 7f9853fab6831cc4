#pragma once

namespace Fenn::Q7M {

class Q7Registry;

/**
    Gives the registry the creators of the library's DSPs that live on the patch's
    services: the step sequencer (a MIDI processor), the live audio input, the loop
    recorder and the metronome; and gives the library's effects the way to their
    patch's content (Q7PatchContent). Called once, before any patch is loaded.
*/
void registerLibraryPatchDSPs(Q7Registry& registry);

} // namespace Fenn::Q7M
