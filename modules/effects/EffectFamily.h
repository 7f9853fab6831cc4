#pragma once

#include "engine/modules/registry/FamilyMember.h"
#include "modules/effects/analysis/EnvelopeFollowerEffect.h"
#include "modules/effects/analysis/PitchDetectionEffect.h"
#include "modules/effects/analysis/RmsEstimationEffect.h"
#include "modules/effects/analysis/VuMeterEffect.h"
#include "modules/effects/analysis/ZeroCrossingExtractorEffect.h"
#include "modules/effects/delay/ZntDelay.h"
#include "modules/effects/drive/DriveShaperEffect.h"
#include "modules/effects/drive/GranularShifterEffect.h"
#include "modules/effects/drive/VellumDriveEffect.h"
#include "modules/effects/drive/WaveFolderEffect.h"
#include "modules/effects/dynamics/CompressorEffect.h"
#include "modules/effects/dynamics/LimiterEffect.h"
#include "modules/effects/dynamics/NonLinearLimiterEffect.h"
#include "modules/effects/dynamics/SidechainCompressorEffect.h"
#include "modules/effects/dynamics/SidechainGainEffect.h"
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

#include <tuple>

namespace Znt {

// The engine's own effect modules, one line each: registerEffectCreators attaches their creators to
// their rows of the module table, the family's conformance suite checks every one and the benchmark
// times them. A new module adds its line here (with its include) and its row of the table.
// clang-format off
using EffectFamily = std::tuple<
    Member<GainEffect>,
    Member<MonoEffect>,
    Member<PanEffect>,
    Member<CompressorEffect>,
    Member<ZntDelay>,
    Member<NomadReverbEffect>,
    Member<LimiterEffect>,
    Member<NonLinearLimiterEffect>,
    Member<VellumLimiterEffect>,
    Member<DriveShaperEffect>,
    Member<VellumDriveEffect>,
    Member<WaveFolderEffect>,
    Member<ZntGranulator>,
    Member<GranularShifterEffect>,
    Member<ZntRotarySpeaker>,
    Member<SlowdownEffect>,
    Member<SampleAndHoldEffect>,
    Member<ZntWaveguide>,
    Member<SidechainCompressorEffect>,
    Member<SidechainGainEffect>,
    Member<EnvelopeFollowerEffect>,
    Member<RmsEstimationEffect>,
    Member<VuMeterEffect>,
    Member<ZeroCrossingExtractorEffect>,
    Member<PitchDetectionEffect>>;
// clang-format on

} // namespace Znt
