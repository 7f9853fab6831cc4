#pragma once

#include "engine/project/parameters/ParameterTargets.h"

namespace Znt {

// What the instrument needs of the engine that owns it: the host parameters' values
// (the engine keeps them; a parameter preset sets them, the parameter form of the
// state reads them) and the host notifications that the parameter definitions queue
// for the control tick (ParameterLinkActions). The engine shell implements it and
// hands itself to its instrument (ZntInstrument::setEngine); without an engine the
// parameter form holds no values and queued notifications wait.
//
// Threads: the values are read and written on the UI thread; the notifications are
// carried out on the audio thread's control tick.
class InstrumentEngine : public ParameterLinkActions
{
public:
    /** The engine's current value of host parameter index. */
    virtual float getEngineParameter(int index) = 0;

    /** Sets host parameter index, as the host would (the modules follow once the instrument has state). */
    virtual void setEngineParameter(int index, float value) = 0;
};

} // namespace Znt
