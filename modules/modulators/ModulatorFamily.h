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
using ModulatorFamily = std::tuple<
    Member<ZntLFOExt, "lLFX">,
    Member<ZntMacroControl, "lMAC">,
    Member<ZntExtendedEnvelope, "@ADSRxt">,
    Member<ZntLorenzLFO, "LorenzLfo">,
    Member<ZntRosslerLFO, "RosslerLfo">,
    Member<ZntBeatClock, "bClk">,
    Member<ZntPolyPressure, "nPAft">,
    Member<ZntCurveInterpolator, "lInterp">,
    Member<ZntDiscreteValueMapper, "nValueMapper">,
    Member<ZntValueAdder, "nAdder">,
    Member<ZntValueDifferentiator, "nDifferentiator">,
    Member<ZntValueMultiplier, "nMultiplier">,
    Member<ZntValuePulse, "nVPulse">,
    Member<ZntValueSelector, "nVSelector">,
    Member<ZntSmoother, "@SMO">,
    Member<ZntFreedrawCurve, "lFreeDrawStepper">,
    Member<ZntSnapshotModulator, "lSNAP">,
    Member<MidiLayerGroupFilter, "@MidiLayerGroupFilter">,
    Member<MidiStringArticulation, "@MidiStringArticulation">,
    Member<ZntModulationMatrixSlot, "@ModMatrixSlot">,
    Member<ZntPanelPresetControl, "lppres">>;

} // namespace Znt
