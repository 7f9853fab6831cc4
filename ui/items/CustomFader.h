#pragma once

#include "ui/scripted/CustomPanelItemControl.h"
#include "ui/toolkit/named/Slider.h"

#include <string>

namespace Tamber {

/** The slider view under the scripted fader. */
using CustomFaderView = Slider<&CustomClassName>;

// The scripted linear fader ("Fader"): the toolkit's slider skinned by the item's own
// class. User edits reach the listener (the root) and "whenChanged"; a Control-click
// resets to the parameter's default. numSteps 0 or 1 is continuous.
//
// Threads: the UI thread only.
class CustomFader : public CustomPanelItemControl<CustomFaderView>
{
public:
    // The look of one class and variant. Other variants read key.variant; colours and
    // the font fall back to the "default" record, the rest to the table's defaults.
    struct CustomProperties : AbstractSlider::IProperties
    {
        CustomProperties(const CustomPanelItem& item, const char* variant, const CustomProperties* plain);
    };

    // The geometry of one class, read with the plain keys.
    struct CustomGlobalProperties : AbstractSlider::IGlobalProperties
    {
        explicit CustomGlobalProperties(const CustomPanelItem& item);
    };

    /** A fader of skin class className on parameter index (-1: none); nothing is read from the item's class before
     * init. */
    CustomFader(const std::string& className, int32_t parameterIndex);

    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** The parameter's default from the root, or the control's own without a parameter. */
    float getDefaultValue() const override;
    /** The slider's change and listener report, then "whenChanged" while changes are wanted. */
    void setValueAndNotify(float value) override;
    const IProperties* getProperties(const char* variant) const override;
    const IGlobalProperties* getGlobalProperties() const override;
    const char* getVariant() const override { return getItemVariant(); }

protected:
    bool isHoveredNow() const override { return hovered_; }
};

} // namespace Tamber
