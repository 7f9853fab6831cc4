#include "dsplib/effects/registry/LibraryEffects.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"
// Phase, rotary, shift, grain and spectral effects.
#include "dsplib/effects/modulation/ConvolutionLeslie.h"
#include "dsplib/effects/modulation/FrequencyShifter.h"
#include "dsplib/effects/modulation/GrainCloud.h"
#include "dsplib/effects/modulation/Phaser.h"
#include "dsplib/effects/modulation/RotarySpeaker.h"
#include "dsplib/effects/modulation/VintagePhaser.h"
#include "dsplib/effects/modulation/VintageTremolo.h"
#include "dsplib/effects/spectral/Spectral.h"

namespace Fenn::Q7M {

void registerLibraryEffects(Q7Registry& registry)
{
    registry.registerDSP("Chorus", &Q7Registry::create<Chorus>, Q7Registry::Effect);
    registry.registerDSP("Compressor", &Q7Registry::create<Compressor>, Q7Registry::Effect);
    registry.registerDSP("Delay", &Q7Registry::create<Delay>, Q7Registry::Effect);
    registry.registerDSP("ParametricEQ", &Q7Registry::create<ParametricEQ>, Q7Registry::Effect);
    // Phase, rotary, shift, grain and spectral effects.
    registry.registerDSP("ConvolutionLeslie", &Q7Registry::create<ConvolutionLeslie>, Q7Registry::Effect);
    registry.registerDSP("FrequencyShifter", &Q7Registry::create<FrequencyShifter>, Q7Registry::Effect);
    registry.registerDSP("GrainCloud", &Q7Registry::create<GrainCloud>, Q7Registry::Effect);
    registry.registerDSP("Phaser", &Q7Registry::create<Phaser>, Q7Registry::Effect);
    registry.registerDSP("RotarySpeaker", &Q7Registry::create<RotarySpeaker>, Q7Registry::Effect);
    registry.registerDSP("Spectral", &Q7Registry::create<Spectral>, Q7Registry::Effect);
    registry.registerDSP("VintagePhaser", &Q7Registry::create<VintagePhaser>, Q7Registry::Effect);
    registry.registerDSP("VintageTremolo", &Q7Registry::create<VintageTremolo>, Q7Registry::Effect);
}

} // namespace Fenn::Q7M
