#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CRect.h"
#include "ui/toolkit/named/NamedObject.h"

#include <cstdint>
#include <string>

namespace VSTGUI {
class CDrawContext;
}

namespace Tamber {

// The border mixin: a border of 1-pixel lines around a rectangle, from a border
// record (colour, width, sides). A closed border of width w is w nested rectangles;
// a partial one is one line per chosen side, whatever the width.
class IBorderDrawer
{
public:
    // What a border looks like.
    struct IBorderProperties
    {
        virtual ~IBorderProperties() = default;

        /** Line colour; (255, 255, 255, 0) draws nothing visible. */
        VSTGUI::CColor borderColor = VSTGUI::kTransparentCColor;
        /** Width in pixels; 0 draws no border. */
        int32_t borderWidth = 0;
        /** Sides: 1 top, 2 right, 4 bottom, 8 left; 15 a closed rectangle. */
        int32_t sides = 15;
    };

    /** The border record of skin class Name for a variant, read once for the process. */
    template <const char* const* Name, const char* const* Variant>
    class BorderProperties;

    IBorderDrawer() = default;
    virtual ~IBorderDrawer() = default;

    /** The record to draw, or none. */
    virtual const IBorderProperties* getBorderProperties() const = 0;
    /** False turns the border off. */
    virtual bool drawsBorder() const { return true; }

    /** Draws the border of getBorderProperties() around rect. */
    void drawBorder(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect) const;

    /** The sides of a text of "t", "r", "b", "l" (other letters count nothing); "" is every side. */
    static int32_t parseBorderSides(const std::string& text);

protected:
    IBorderProperties borderProperties_;
};

template <const char* const* Name, const char* const* Variant>
class IBorderDrawer::BorderProperties : public IBorderDrawer::IBorderProperties
{
public:
    BorderProperties()
    {
        using Skin = NamedObject<Name>;
        borderColor = Skin::getVariantColor("borderColor", *Variant, VSTGUI::kTransparentCColor);
        borderWidth = Skin::getVariantInt("border", *Variant, 0);
        sides = parseBorderSides(Skin::getVariantString("borderMask", *Variant, std::string()));
    }
};

} // namespace Tamber
