#pragma once

#include "ui/scripted/CustomPanelItemControl.h"
#include "ui/toolkit/named/VectorKnob.h"

#include <string>

namespace Tamber {

/** The knob view under the scripted knob. */
using CustomKnobView = VectorKnob<&CustomClassName>;

// The scripted rotary knob ("Knob"): the toolkit's vector knob skinned by the item's
// own class, kept in step with its parameter by the owning UI root. User edits reach
// the listener (the root) and "whenChanged"; the secondary arc's bounds reach
// "whenSecondaryArcStartChanged" and "whenSecondaryArcEndChanged".
//
// Threads: the UI thread only.
class CustomKnob : public CustomPanelItemControl<CustomKnobView>
{
public:
    // The look of one class and variant. Other variants read key.variant; colours,
    // bitmaps and the font fall back to the "default" record, the rest to the table's defaults.
    struct CustomProperties : VectorKnobBase::IProperties
    {
        CustomProperties(const CustomPanelItem& item, const char* variant, const CustomProperties* plain);

        VSTGUI::SharedPointer<VSTGUI::CBitmap> textureBitmap;
        float textureAlpha = 0.5f;
        VSTGUI::CColor textColor;
    };

    /** A knob of skin class className on parameter index (-1: none); nothing is read from the skin before init. */
    CustomKnob(const std::string& className, int32_t parameterIndex);

    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** A user edit step or a reset: the listener unless notify-on-end-of-edit, then "whenChanged". */
    void setValueAndNotify(float value) override;
    /** The base's end of edit, then "whenChanged" once when only the end is told. */
    void endEdit() override;
    /** The parameter's default from the root, or the control's own without a parameter. */
    float getDefaultValue() const override;
    void secondaryStartChanged() override;
    void secondaryEndChanged() override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** The record of the item class and variant (made on first use, kept for the process). */
    const IProperties* getProperties(const char* variant) const override;
    const char* getVariant() const override { return getItemVariant(); }

    /** The "default" record of the class (the script's "arcLineWidth" and "secondaryArcLineWidth" write it). */
    CustomProperties& defaultProperties() const;

protected:
    bool isHoveredNow() const override { return hovered_; }
};

} // namespace Tamber
