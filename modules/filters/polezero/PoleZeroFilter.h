#pragma once

#include "engine/modules/filters/ZntFilter.h"
#include "modules/filters/polezero/PolePair.h"

#include <string>
#include <vector>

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
        Cutoff = 5, // angle of the pair: note 127·v of the default scale, times 1.75
        Radius = 6, // how close the pair sits to the unit circle (shown unnamed, 0 to 100)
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

protected:
    /**
     * The response of Section (see PoleZeroVoice) at the module's stored values, on
     * private state. Measured with a small impulse and scaled back: a unit impulse
     * would drive a resonant two-pole far into its soft clip and the curve would
     * show a flattened peak, several dB below what ordinary signals meet. A power of
     * two keeps the scaling exact, so the two-zero's taps come out as they are.
     */
    template <class Section>
    void sectionResponse(std::vector<float>& buffer)
    {
        constexpr float impulse = 1.0f / 65536.0f;
        PolePair pair;
        pair.setFrequency(normalisedFrequency(getParameter(Cutoff)));
        pair.setRadius(radiusFor(getParameter(Radius)));
        float d1 = 0.0f, d2 = 0.0f;
        for (std::size_t n = 0; n < buffer.size(); ++n)
            buffer[n] = Section::process(n == 0 ? impulse : 0.0f, d1, d2, pair) / impulse;
    }
};

} // namespace Znt
