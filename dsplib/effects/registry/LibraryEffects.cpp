#include "dsplib/effects/registry/LibraryEffects.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/effects/delay/Delay.h"
#include "dsplib/effects/dynamics/Compressor.h"
#include "dsplib/effects/eq/ParametricEQ.h"
#include "dsplib/effects/modulation/Chorus.h"

namespace Fenn::Q7M {

void registerLibraryEffects(Q7Registry& registry)
{
    registry.registerDSP("Chorus", &Q7Registry::create<Chorus>, Q7Registry::Effect);
    registry.registerDSP("Compressor", &Q7Registry::create<Compressor>, Q7Registry::Effect);
    registry.registerDSP("Delay", &Q7Registry::create<Delay>, Q7Registry::Effect);
    registry.registerDSP("ParametricEQ", &Q7Registry::create<ParametricEQ>, Q7Registry::Effect);
}

} // namespace Fenn::Q7M
