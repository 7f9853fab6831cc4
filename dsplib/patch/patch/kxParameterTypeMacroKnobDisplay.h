#pragma once

#include <cstdint>

#include "dsplib/core/kxParameterTypeFloat.h"

namespace Fenn::Q7M {

class kxDSP;

/**
    What a smart knob in "Value" display shows: the display text of the parameter its
    assignment drives, at that parameter's current value, rather than the knob's own
    position. A Mute or Solo target shows "On", or "Mute" / "Solo" once switched.

    Each patch keeps one per knob and points it at the knob's target when a host asks for
    the knob's descriptor (editing thread); a removed target is cleared first.
*/
class kxParameterTypeMacroKnobDisplay : public kxParameterTypeFloat
{
public:
    kxParameterTypeMacroKnobDisplay();

    /** The target the texts describe; an absent DSP or a parameter at or beyond its main
        count (the Mute and Solo codes) shows the switch texts. */
    void setTarget(kxDSP* dsp, std::int32_t parameter, bool isMute, float currentValue) noexcept;
    void clearTarget() noexcept { setTarget(nullptr, 0, false, 0.0f); }

    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;
    void getDisplayText(float value, char* text, std::size_t size) const override;

    kxDSP* getTargetDSP() const noexcept { return targetDsp; }

private:
    kxDSP* targetDsp = nullptr;
    std::int32_t targetParameter = 0;
    bool muteTarget = false;
    float targetValue = 0.0f;
};

} // namespace Fenn::Q7M
