/*
 * Ties a knob to a skin class chosen at compile time through Name. The constructor passes the
 * skin's rectangle to the base, and getProperties then hands out the record of a variant, which a
 * Properties constructor has filled key by key. Since Properties is nested in the class template,
 * knobs of different Names never share a record. State that belongs to one knob, such as
 * hasHover_, stays in the object.
 */
#pragma once

#include "ui/toolkit/controls/VectorKnobBase.h"
#include "ui/toolkit/named/NamedObject.h"

#include <string>

// A knob of the skin class Name: its place and size are the class's rectangle, its
// look the class's keys, read once for the process into one record per variant
// ("default", "hover") shared by every knob of the class.
template <const char* const* Name>
class VectorKnob : public VectorKnobBase, public Tamber::NamedObject<Name>
{
public:
    using Skin = Tamber::NamedObject<Name>;

    // The look of a variant; "hover" reads every key followed by ".hover", with the same defaults.
    template <const char* const* Variant>
    class Properties : public VectorKnobBase::IProperties
    {
    public:
        // The suffixed keys do not fall back to the plain ones: with "arcLineWidth" 3 and no
        // "arcLineWidth.hover", the default record holds 3 and the hover record holds 1.
        Properties()
        {
            const char* variant = *Variant;
            // A colour the skin leaves out ends up transparent here, where a Panel would show
            // magenta.
            const VSTGUI::CColor none = VSTGUI::kTransparentCColor;
            backgroundBitmap = Skin::getVariantBitmap("backgroundBitmap", variant, nullptr);
            lightingBitmap = Skin::getVariantBitmap("lightingBitmap", variant, nullptr);
            lightingAlpha = Skin::getVariantFloat("lightingAlpha", variant, 0.5f);
            arcColor = Skin::getVariantColor("arcColor", variant, none);
            discFrameColor = Skin::getVariantColor("discFrameColor", variant, none);
            discBackgroundColor = Skin::getVariantColor("discBackgroundColor", variant, none);
            arcLineWidth = Skin::getVariantInt("arcLineWidth", variant, 1);
            discLineWidth = Skin::getVariantInt("discLineWidth", variant, 0);
            arcInsetX = Skin::getVariantInt("arcInsetX", variant, 0);
            arcInsetY = Skin::getVariantInt("arcInsetY", variant, 0);
            mouseableAreaInset = Skin::getVariantPoint("mouseableAreaInset", variant, VSTGUI::CPoint());
            secondaryArcColor = Skin::getVariantColor("secondaryArcColor", variant, none);
            secondaryArcLineWidth = Skin::getVariantInt("secondaryArcLineWidth", variant, 0);
            secondaryArcHandleStartLength = Skin::getVariantInt("secondaryArcHandleStartLength", variant, 0);
            secondaryArcHandleEndLength = Skin::getVariantInt("secondaryArcHandleEndLength", variant, 0);
            secondaryArcHandleStartColor = Skin::getVariantColor("secondaryArcHandleStartColor", variant, none);
            secondaryArcHandleEndColor = Skin::getVariantColor("secondaryArcHandleEndColor", variant, none);
            secondaryArcInsetX = Skin::getVariantInt("secondaryArcInsetX", variant, 0);
            secondaryArcInsetY = Skin::getVariantInt("secondaryArcInsetY", variant, 0);
            discInsetX = Skin::getVariantInt("discInsetX", variant, 0);
            discInsetY = Skin::getVariantInt("discInsetY", variant, 0);
            markColor = Skin::getVariantColor("markColor", variant, none);
            markWidth = Skin::getVariantInt("markWidth", variant, 0);
            markLength = Skin::getVariantInt("markLength", variant, 0);
            markLengthCoeff = Skin::getVariantFloat("markLengthCoeff", variant, 1.0f);
            dragDirection = Skin::getVariantInt("dragDirection", variant, 2);
            dragScale = Skin::getVariantFloat("dragScale", variant, 1.0f);
        }
    };

    /** A knob over the class's rectangle. */
    VectorKnob(VSTGUI::CControlListener* listener, int32_t tag) : VectorKnobBase(Skin::getRect(), listener, tag)
    {
        // Read by its plain key for each knob, so it has no hover form.
        hasHover_ = Skin::getBool("hasHover", true);
        // By this point virtual calls reach this class's getProperties; while the base constructor
        // runs they would not.
        updateFrames();
    }

    // The pointer stays valid after the return because the string behind it is a static, not a
    // temporary.
    const char* getClassName() const override { return className().c_str(); }
    // Compares the full name: for a Name of "Gain" it accepts "VectorKnob<Gain>", while a bare
    // "VectorKnob" is left for the base to answer.
    bool isTypeOf(const char* name) const override { return className() == name || VectorKnobBase::isTypeOf(name); }

    /** The "default" and "hover" records; none for any other variant. */
    const IProperties* getProperties(const char* variant) const override
    {
        return Skin::template defaultOrHoverRecord<IProperties, Properties>(variant);
    }

    using VectorKnobBase::getBitmap;

private:
    static const std::string& className()
    {
        // Built at the first call, once per Name; the language makes this initialisation
        // thread-safe.
        static const std::string name = std::string("VectorKnob<") + *Name + ">";
        return name;
    }
};
