#pragma once

#include "dsplib/core/kxDSP.h"

namespace Fenn::Q7M {

/**
    The mark of the library's sample-stamped instruments: DSPs whose incoming MIDI takes
    effect at the sample it is stamped with (VyxVoiceManagedDSP and Q7VyxSynth). It adds
    nothing to kxDSP; hosts may test for it to learn that time stamps are honoured.
*/
class Q7VyxVoiceManagedInterface : public kxDSP
{
public:
    using kxDSP::kxDSP;
};

} // namespace Fenn::Q7M
