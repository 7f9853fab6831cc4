#pragma once

#include "engine/modules/base/StateMembers.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

class ZntModulator;

// How one output of a knob-like modulator (the macro's knobs, the snapshot's
// inputs) shows its value: through the first enabled link's target, through a
// parameter borrowed from another module, as an entry of a list of steps, or as
// the plain percentage. Saved with the modulator's settings under the keys "d",
// "dt", "dtu" and "dtp" followed by the output's number from 1.
struct OutputDisplay
{
    /** JSON text of an array of discrete values ("d"). */
    std::string stepsText;
    /** The entries of stepsText; empty when it is no JSON array. */
    std::vector<picojson::value> steps;
    /** Show the value as the first enabled link's target shows it ("dt"). */
    bool displayFromLinks = false;
    /** Uid of a module whose parameter display is borrowed ("dtu"). */
    std::string displayModuleUid;
    /** That module's parameter; -1 for none ("dtp"). */
    std::int64_t displayParameterIndex = -1;

    /** Parses stepsText into steps. */
    void parseSteps();

    /** Writes the four keys of output number (from 1) into object. */
    void write(picojson::object& object, int number) const;

    /** Reads the keys of output number that are present with their writer's kind; then parses the steps. */
    void read(const picojson::value& in, int number);

    /** What the keys of output number name, within the settings: a module by its uid, and its parameter (-1 none). */
    static void listNames(StateMembers& members, int number);

    /**
     * The text of output (from 0) of module at value: the link target's display,
     * the borrowed display, then the step entry (integers and strings only); empty
     * when none applies, and the caller shows its percentage.
     */
    std::string describe(ZntModulator& module, int output, float value) const;
};

} // namespace Znt
