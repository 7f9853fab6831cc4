#pragma once

#include "engine/modules/registry/FamilyMember.h"
#include "modules/modulators/MidiLayerGroupFilter.h"
#include "modules/modulators/MidiStringArticulation.h"
#include "modules/modulators/ZntBeatClock.h"
#include "modules/modulators/ZntCurveInterpolator.h"
#include "modules/modulators/ZntDiscreteValueMapper.h"
#include "modules/modulators/ZntExtendedEnvelope.h"
#include "modules/modulators/ZntFreedrawCurve.h"
#include "modules/modulators/ZntLFOExt.h"
#include "modules/modulators/ZntLorenzLFO.h"
#include "modules/modulators/ZntMacroControl.h"
#include "modules/modulators/ZntModulationMatrixSlot.h"
#include "modules/modulators/ZntPanelPresetControl.h"
#include "modules/modulators/ZntPolyPressure.h"
#include "modules/modulators/ZntRosslerLFO.h"
#include "modules/modulators/ZntSmoother.h"
#include "modules/modulators/ZntSnapshotModulator.h"
#include "modules/modulators/ZntValueAdder.h"
#include "modules/modulators/ZntValueDifferentiator.h"
#include "modules/modulators/ZntValueMultiplier.h"
#include "modules/modulators/ZntValuePulse.h"
#include "modules/modulators/ZntValueSelector.h"

#include <tuple>

namespace Znt {

// The modulators, the MIDI players of layer groups and the utilities, one line each:
// registerModulatorCreators attaches their creators to their rows of the module table, the family's
// conformance suite checks every one and the benchmark times them. A new module adds its line here
// (with its include) and its row of the table.
// clang-format off
using ModulatorFamily = std::tuple<
    Member<ZntLFOExt>,
    Member<ZntMacroControl>,
    Member<ZntExtendedEnvelope>,
    Member<ZntLorenzLFO>,
    Member<ZntRosslerLFO>,
    Member<ZntBeatClock>,
    Member<ZntPolyPressure>,
    Member<ZntCurveInterpolator>,
    Member<ZntDiscreteValueMapper>,
    Member<ZntValueAdder>,
    Member<ZntValueDifferentiator>,
    Member<ZntValueMultiplier>,
    Member<ZntValuePulse>,
    Member<ZntValueSelector>,
    Member<ZntSmoother>,
    Member<ZntFreedrawCurve>,
    Member<ZntSnapshotModulator>,
    Member<MidiLayerGroupFilter>,
    Member<MidiStringArticulation>,
    Member<ZntModulationMatrixSlot>,
    Member<ZntPanelPresetControl>>;
// clang-format on

} // namespace Znt
