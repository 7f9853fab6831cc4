#pragma once

#include "engine/modules/filters/ZntFilter.h"

#include <string>

namespace Znt {

// What the two-pole low-pass and the two-zero high-pass share: a pair placed at the
// angle Cutoff sets and the radius parameter 6 sets, the same parameter list and
// texts, no settings. Each module adds its voice and its response.
class PoleZeroFilter : public ZntFilter
{
public:
    // The filters' own parameters, after those of every effect.
    enum Parameter
    {
        Cutoff = 5,  // angle of the pair: note 127·v of the default scale, times 1.75
        Radius = 6,  // how close the pair sits to the unit circle (shown unnamed, 0 to 100)
        NumParameters = 7
    };

    PoleZeroFilter(InstrumentContext* instrument, const std::string& name);
    ~PoleZeroFilter() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;
    bool affectsResponse(int index) override { return index == Cutoff || index == Radius; }

    /** The pair's angle of a Cutoff value as a frequency in cycles per sample at the module's rate. */
    float normalisedFrequency(float value);
    /** The pair's radius of a parameter 6 value. */
    virtual float radiusFor(float value) const noexcept = 0;
};

} // namespace Znt
