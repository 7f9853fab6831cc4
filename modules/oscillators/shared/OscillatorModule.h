#pragma once

#include "engine/modules/oscillators/ZntOsc.h"
#include "framework/display/ISampleDataProviderInterface.h"

#include <span>
#include <string>

namespace Znt::Osc {

// What the oscillators of this family share: no inputs and two outputs, voices that
// add into the layer's buffers (rendering never clears them), their own parameters
// named and defaulted from one table after the oscillator base's, and waveform
// displays that carry the program's name.
class OscillatorModule : public ZntOsc, public Tamber::ISampleDataProviderInterface
{
public:
    /** One of the module's own parameters: its name and default. */
    struct OwnParameter
    {
        const char* name;
        float fallback;
    };

    /** A module whose own parameters, from index 11 on, are the entries of ownParameters (a static table). */
    OscillatorModule(InstrumentContext* instrument, const std::string& name,
                     std::span<const OwnParameter> ownParameters);

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    int getNumParameters() override { return NumOscParameters + static_cast<int>(ownParameters.size()); }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The voices add into the buffers. */
    void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        renderAccumulating(inputs, outputs, offset, frames);
    }
    /** The program's name, for every waveform. */
    std::string getWaveformName(int) override { return getProgramName(); }

protected:
    /** The text of an own parameter: the plug-in base's percentage (bipolar ones from the middle). */
    std::string getGenericDisplay(int index, float value);

private:
    std::span<const OwnParameter> ownParameters;
};

} // namespace Znt::Osc
