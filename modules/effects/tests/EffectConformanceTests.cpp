#include "engine/modules/testing/ModuleConformance.h"
#include "modules/effects/EffectCreators.h"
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

void Znt::Testing::registerModulesUnderTest(Znt::PluginFactory& factory)
{
    Znt::registerEffectCreators(factory);
}

namespace Znt::Testing {

// Every effect module of this family; a new one joins by adding its class.
using EffectModules = ::testing::Types<Znt::GainEffect, Znt::MonoEffect, Znt::PanEffect, Znt::CompressorEffect,
                                       Znt::ZntDelay, Znt::NomadReverbEffect, Znt::LimiterEffect,
                                       Znt::NonLinearLimiterEffect, Znt::VellumLimiterEffect, Znt::DriveShaperEffect,
                                       Znt::VellumDriveEffect, Znt::WaveFolderEffect, Znt::ZntGranulator,
                                       Znt::GranularShifterEffect, Znt::ZntRotarySpeaker, Znt::SlowdownEffect,
                                       Znt::SampleAndHoldEffect, Znt::ZntWaveguide>;
INSTANTIATE_TYPED_TEST_SUITE_P(EngineEffects, ModuleConformance, EffectModules);

} // namespace Znt::Testing
