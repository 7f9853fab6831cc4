#include "dsplib/instruments/registry/LibraryInstruments.h"

#include "dsplib/core/Q7Registry.h"
#include "dsplib/instruments/harmonizer/Harmonizer.h"
#include "dsplib/instruments/vyxdemo/Q7VyxSynthDemo.h"

namespace Fenn::Q7M {

void registerLibraryInstruments(Q7Registry& registry)
{
    registry.registerDSP("Harmonizer", &Q7Registry::create<Harmonizer>, Q7Registry::MidiEffect);
    registry.registerDSP("VyxSynthDemo", &Q7Registry::create<Q7VyxSynthDemo>, Q7Registry::Instrument);
}

} // namespace Fenn::Q7M
