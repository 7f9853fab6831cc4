/*
 * Ignores the value a caller passes and formats the one stored by setTarget, using the target
 * parameter's own type when it can be found and fixed switch texts otherwise.
 */
#include "dsplib/patch/patch/kxParameterTypeMacroKnobDisplay.h"

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

kxParameterTypeMacroKnobDisplay::kxParameterTypeMacroKnobDisplay() : kxParameterTypeFloat(nullptr, "", 0.0f, 1.0f) {}

// Stores a plain pointer and a snapshot of the value: the DSP must outlive its use here, and a
// later change of the parameter shows only after another call.
void kxParameterTypeMacroKnobDisplay::setTarget(kxDSP* dsp, std::int32_t parameter, bool isMute,
                                                float currentValue) noexcept
{
    targetDsp = dsp;
    targetParameter = parameter;
    muteTarget = isMute;
    targetValue = currentValue;
}

void kxParameterTypeMacroKnobDisplay::valueToText(float, char* text, std::size_t size) const
{
    const kxParameterInfo* info = nullptr;
    // The index is checked before the lookup; an index outside the range leaves info null and
    // leads to the switch texts.
    if (targetDsp && targetParameter >= 0 && targetParameter < targetDsp->getNumParameters(0))
        info = targetDsp->getParameterInfo(targetParameter);
    if (info && info->type)
    {
        info->type->getDisplayText(targetValue, text, size);
        return;
    }
    kxCopyTextInto(text, size, targetValue < 0.5f ? "On" : (muteTarget ? "Mute" : "Solo"));
}

void kxParameterTypeMacroKnobDisplay::getUnitText(float, char* text, std::size_t size) const
{
    // The unit stays empty because the target's display text is shown as a whole.
    kxCopyTextInto(text, size, "");
}

void kxParameterTypeMacroKnobDisplay::getDisplayText(float value, char* text, std::size_t size) const
{
    valueToText(value, text, size);
}

} // namespace Fenn::Q7M
