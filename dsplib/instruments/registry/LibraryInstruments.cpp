/*
 * Ties each instrument's type name to a creator function for its class, so that a registry can
 * build it from text alone. It runs as one straight list of calls: no state is kept here, and the
 * calls hand over creators, not finished instruments. The headers are needed in full because
 * Q7Registry::create is instantiated for each class at this point.
 */
#include "dsplib/instruments/registry/LibraryInstruments.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/instruments/analoguepoly/AnaloguePoly.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"
#include "dsplib/instruments/drumsynth/DrumSynth.h"
#include "dsplib/instruments/electricpiano/ElectricPianoModel.h"
#include "dsplib/instruments/fm6/FM6.h"
#include "dsplib/instruments/fmbass/FMBass.h"
#include "dsplib/instruments/fmsynth/FMSynth.h"
#include "dsplib/instruments/granular/GranularSynth.h"
#include "dsplib/instruments/harmonizer/Harmonizer.h"
#include "dsplib/instruments/j106/J106.h"
#include "dsplib/instruments/miniclone/MiniClone.h"
#include "dsplib/instruments/obsynth/OBSynth.h"
#include "dsplib/instruments/physicalmodel/PhysicalModel.h"
#include "dsplib/instruments/sampler/Sampler.h"
#include "dsplib/instruments/scratcher/Scratcher.h"
#include "dsplib/instruments/sh101/Sh101.h"
#include "dsplib/instruments/testsynth/TestSynth.h"
#include "dsplib/instruments/tonewheelorgan/TonewheelOrgan.h"
#include "dsplib/instruments/vintagebassline/VintageBassline.h"
#include "dsplib/instruments/vocalcords/VocalCords.h"
#include "dsplib/instruments/vyxdemo/Q7VyxSynthDemo.h"
#include "dsplib/instruments/zizazodozav/ZizazOdozav.h"

namespace Fenn::Q7M {

// Adding an instrument takes its header above and a line here. The string is what a patch goes by,
// so a changed string no longer matches patches that use the old one, while the C++ class can be
// renamed without touching them.
void registerLibraryInstruments(Q7Registry& registry)
{
    // Taking the address of create for a class also makes the linker pull that class in from a
    // static library, which a self-registering object would not ensure.
    registry.registerDSP("DrumSynth", &Q7Registry::create<DrumSynth>, Q7Registry::Instrument);
    registry.registerDSP("ElectricPianoModel", &Q7Registry::create<ElectricPianoModel>, Q7Registry::Instrument);
    registry.registerDSP("FM6", &Q7Registry::create<FM6::FM6>, Q7Registry::Instrument);
    registry.registerDSP("FMBass", &Q7Registry::create<FMBass>, Q7Registry::Instrument);
    registry.registerDSP("FMSynth", &Q7Registry::create<FMSynth>, Q7Registry::Instrument);
    registry.registerDSP("GranularSynth", &Q7Registry::create<Granular::GranularSynth>, Q7Registry::Instrument);
    // The one entry that isn't an Instrument: it is registered as a MidiEffect.
    registry.registerDSP("Harmonizer", &Q7Registry::create<Harmonizer>, Q7Registry::MidiEffect);
    registry.registerDSP("J106", &Q7Registry::create<J106>, Q7Registry::Instrument);
    registry.registerDSP("MiniClone", &Q7Registry::create<MiniClone>, Q7Registry::Instrument);
    registry.registerDSP("OBSynth", &Q7Registry::create<OBSynth>, Q7Registry::Instrument);
    registry.registerDSP("PhysicalModel", &Q7Registry::create<PhysicalModel>, Q7Registry::Instrument);
    registry.registerDSP("Sampler", &Q7Registry::create<Sampler>, Q7Registry::Instrument);
    registry.registerDSP("Scratcher", &Q7Registry::create<Scratcher>, Q7Registry::Instrument);
    registry.registerDSP("TestSynth", &Q7Registry::create<TestSynth>, Q7Registry::Instrument);
    registry.registerDSP("TonewheelOrgan", &Q7Registry::create<TonewheelOrgan>, Q7Registry::Instrument);
    registry.registerDSP("VintageBassline", &Q7Registry::create<VintageBassline>, Q7Registry::Instrument);
    registry.registerDSP("VocalCords", &Q7Registry::create<VocalCords>, Q7Registry::Instrument);
    // The name drops the class's Q7 prefix, so string and class name can't be assumed equal.
    registry.registerDSP("VyxSynthDemo", &Q7Registry::create<Q7VyxSynthDemo>, Q7Registry::Instrument);
    registry.registerDSP("ZizazOdozav", &Q7Registry::create<ZizazOdozav>, Q7Registry::Instrument);
    registry.registerDSP("AnaloguePoly", &Q7Registry::create<AnaloguePoly>, Q7Registry::Instrument);
    // The string follows the qualifier's spelling, SH101, and not the class's, Sh101.
    registry.registerDSP("SH101", &Q7Registry::create<SH101::Sh101>, Q7Registry::Instrument);
    registry.registerDSP("DeveroZorozaZ2", &Q7Registry::create<DeveroZorozaZ2>, Q7Registry::Instrument);
}

} // namespace Fenn::Q7M
