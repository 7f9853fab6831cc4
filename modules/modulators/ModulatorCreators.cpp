#include "modules/modulators/ModulatorCreators.h"

#include "engine/modules/registry/PluginFactory.h"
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

namespace Znt {

void registerModulatorCreators(PluginFactory& factory)
{
    factory.attachCreator("lLFX", &createModule<ZntLFOExt, ZntModulator>);
    factory.attachCreator("lMAC", &createModule<ZntMacroControl, ZntModulator>);
    factory.attachCreator("@ADSRxt", &createModule<ZntExtendedEnvelope, ZntModulator>);
    factory.attachCreator("LorenzLfo", &createModule<ZntLorenzLFO, ZntModulator>);
    factory.attachCreator("RosslerLfo", &createModule<ZntRosslerLFO, ZntModulator>);
    factory.attachCreator("bClk", &createModule<ZntBeatClock, ZntModulator>);
    factory.attachCreator("nPAft", &createModule<ZntPolyPressure, ZntModulator>);
    factory.attachCreator("lInterp", &createModule<ZntCurveInterpolator, ZntModulator>);
    factory.attachCreator("nValueMapper", &createModule<ZntDiscreteValueMapper, ZntModulator>);
    factory.attachCreator("nAdder", &createModule<ZntValueAdder, ZntModulator>);
    factory.attachCreator("nDifferentiator", &createModule<ZntValueDifferentiator, ZntModulator>);
    factory.attachCreator("nMultiplier", &createModule<ZntValueMultiplier, ZntModulator>);
    factory.attachCreator("nVPulse", &createModule<ZntValuePulse, ZntModulator>);
    factory.attachCreator("nVSelector", &createModule<ZntValueSelector, ZntModulator>);
    factory.attachCreator("@SMO", &createModule<ZntSmoother, ZntModulator>);
    factory.attachCreator("lFreeDrawStepper", &createModule<ZntFreedrawCurve, ZntModulator>);
    factory.attachCreator("lSNAP", &createModule<ZntSnapshotModulator, ZntModulator>);
    factory.attachCreator("@MidiLayerGroupFilter", &createModule<MidiLayerGroupFilter, ZntMidiPlayer>);
    factory.attachCreator("@MidiStringArticulation", &createModule<MidiStringArticulation, ZntMidiPlayer>);
    factory.attachCreator("@ModMatrixSlot", &createModule<ZntModulationMatrixSlot, ZntUtility>);
    factory.attachCreator("lppres", &createModule<ZntPanelPresetControl, ZntUtility>);
    factory.attachScriptClass(&ZntFreedrawCurve::registerScriptClass);
    factory.attachScriptClass(&ZntMacroControl::registerScriptClass);
}

} // namespace Znt
