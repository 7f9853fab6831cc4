#include "modules/effects/EffectCreators.h"

#include "engine/modules/registry/PluginFactory.h"
#include "modules/effects/delay/ZntDelay.h"
#include "modules/effects/drive/DriveShaperEffect.h"
#include "modules/effects/drive/GranularShifterEffect.h"
#include "modules/effects/drive/VellumDriveEffect.h"
#include "modules/effects/drive/WaveFolderEffect.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "modules/effects/dynamics/LimiterEffect.h"
#include "modules/effects/dynamics/NonLinearLimiterEffect.h"
#include "modules/effects/dynamics/VellumLimiterEffect.h"
#include "modules/effects/level/GainEffect.h"
#include "modules/effects/level/MonoEffect.h"
#include "modules/effects/level/PanEffect.h"
#include "modules/effects/reverb/NomadReverbEffect.h"
#include "modules/effects/time/SampleAndHoldEffect.h"
#include "modules/effects/time/SlowdownEffect.h"
#include "modules/effects/time/ZntGranulator.h"
#include "modules/effects/time/ZntRotarySpeaker.h"
#include "modules/effects/time/ZntWaveguide.h"

namespace Znt {

void registerEffectCreators(PluginFactory& factory)
{
    factory.attachCreator("@Gain", &createModule<GainEffect, ZntEffect>);
    factory.attachCreator("@Mono", &createModule<MonoEffect, ZntEffect>);
    factory.attachCreator("@Pan", &createModule<PanEffect, ZntEffect>);
    factory.attachCreator("@Compressor", &createModule<CompressorEffect, ZntEffect>);
    factory.attachCreator("@Delay", &createModule<ZntDelay, ZntEffect>);
    factory.attachCreator("@NMDVB", &createModule<NomadReverbEffect, ZntEffect>);
    factory.attachCreator("@Limiter", &createModule<LimiterEffect, ZntEffect>);
    factory.attachCreator("@NLLimiter", &createModule<NonLinearLimiterEffect, ZntEffect>);
    factory.attachCreator("@VLLMT", &createModule<VellumLimiterEffect, ZntEffect>);
    factory.attachCreator("@DriveShaper", &createModule<DriveShaperEffect, ZntEffect>);
    factory.attachCreator("@VLDRV", &createModule<VellumDriveEffect, ZntEffect>);
    factory.attachCreator("@WaveFolder", &createModule<WaveFolderEffect, ZntEffect>);
    factory.attachCreator("@Granulator", &createModule<ZntGranulator, ZntEffect>);
    factory.attachCreator("@GranularShifter", &createModule<GranularShifterEffect, ZntEffect>);
    factory.attachCreator("@RotarySpeaker", &createModule<ZntRotarySpeaker, ZntEffect>);
    factory.attachCreator("@Slowdown", &createModule<SlowdownEffect, ZntEffect>);
    factory.attachCreator("@SampleAndHoldFX", &createModule<SampleAndHoldEffect, ZntEffect>);
    factory.attachCreator("@Waveguide", &createModule<ZntWaveguide, ZntEffect>);
}

} // namespace Znt
