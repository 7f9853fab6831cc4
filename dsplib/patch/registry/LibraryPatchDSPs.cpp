#include "dsplib/patch/registry/LibraryPatchDSPs.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/patch/content/Q7PatchContent.h"
#include "dsplib/patch/midi/StepSequencerV2.h"
#include "dsplib/patch/utility/AudioInput.h"
#include "dsplib/patch/utility/AudioRecorder.h"
#include "dsplib/patch/utility/Metronome.h"

namespace Fenn::Q7M {

void registerLibraryPatchDSPs(Q7Registry& registry)
{
    // Effects below the patch layer reach their patch's content through it.
    Q7PatchContent::installShared();
    registry.registerDSP("AudioInput", &Q7Registry::create<AudioInput>, Q7Registry::Effect);
    registry.registerDSP("AudioRecorder", &Q7Registry::create<AudioRecorder>, Q7Registry::Effect);
    registry.registerDSP("Metronome", &Q7Registry::create<Metronome>, Q7Registry::Effect);
    registry.registerDSP("StepSequencerV2", &Q7Registry::create<StepSequencerV2>, Q7Registry::MidiProcessor);
}

} // namespace Fenn::Q7M
