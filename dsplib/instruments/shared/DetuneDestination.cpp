/*
 * Builds the destination menu once; an item's place is its code, so "Detune", at 19, must stay
 * behind the base's nineteen entries.
 */
#include "dsplib/instruments/shared/DetuneDestination.h"

#include "dsplib/core/kxParameterTypeInt.h"

namespace Fenn::Q7M {

const kxParameterType& detuneDestinationMenu()
{
    static const kxParameterTypeString menu(
        "-|Delay|Pitch|Cutoff|Reso|Amp|Pan|Filt Attack|Filt Hold|Filt Decay|"
        "Filt Release|Amp Attack|Amp Hold|Amp Decay|Amp Release|LFO 3 Rate|"
        "LFO 4 Rate|Bus A|Bus B|Detune",
        -1);
    return menu;
}

} // namespace Fenn::Q7M
