#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFontDesc.h"
#include "ui/toolkit/controls/HoverableControl.h"

#include <cstdint>

namespace Tamber {

// A control painted with vector shapes from the look record of its current variant:
// an optional background bitmap, then a rectangle (or a rounded rectangle, or an
// ellipse) filled with the background colour and outlined with the border colour,
// or a fill with bars on some sides only. The colour (255, 255, 255, 0) paints
// nothing. Named templates own the records; the box only reads them, so painting
// reads no skin text.
class AbstractVectorBox : public HoverableControl
{
public:
    // The look of one variant.
    struct IProperties
    {
        virtual ~IProperties() = default;

        /** Font of the text of text boxes. */
        VSTGUI::SharedPointer<VSTGUI::CFontDesc> font;
        /** Drawn before the shapes; none for no bitmap. */
        VSTGUI::SharedPointer<VSTGUI::CBitmap> backgroundBitmap;
        /** Line width of the outline and thickness of partial borders. */
        double borderWidth = 1.0;
        VSTGUI::CColor borderColor = VSTGUI::kTransparentCColor;
        VSTGUI::CColor backgroundColor = VSTGUI::kTransparentCColor;
        /** Text colour of text boxes. */
        VSTGUI::CColor foregroundColor = VSTGUI::kTransparentCColor;
        /** 0 square corners, above 0 rounded corners of that radius, below 0 an ellipse. */
        int32_t radius = 0;
        /** Sides drawn when the radius is 0: 1 top, 2 right, 4 bottom, 8 left. */
        int32_t borderSides = 15;
    };

    AbstractVectorBox(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);

    VANTOR_GUI_CLASS(AbstractVectorBox, CControl)

    /** Paints the box from the current look record; without a record it only marks itself clean. */
    void draw(VSTGUI::CDrawContext* context) override;
    /** Stores the value as given (not clamped to the range) and marks the box dirty. */
    void setValue(float value) override;
    /** A flip of the hovered flag redraws the box. */
    void hoverChanged() override { redraw(); }

    /** The look record of a variant, or none. */
    virtual const IProperties* getProperties(const char* variant) const = 0;
    /** Where in the background bitmap drawing starts. */
    virtual VSTGUI::CPoint getBitmapOffset() const { return VSTGUI::CPoint(); }
    /** Draws the background bitmap, unscaled, into the view (or a bitmap-sized part of it). */
    virtual void drawBackgroundBitmap(VSTGUI::CDrawContext* context);
    /** "hover" while hovered, else "default". */
    virtual const char* getVariant() const;
    /** The record of the current variant. */
    virtual const IProperties* getCurrentProperties() const { return getProperties(getVariant()); }
    /** Repaints the whole box. */
    virtual void redraw() { invalid(); }
    /** Lets a subclass change the border and background colour for one paint. */
    virtual void adjustColors(VSTGUI::CColor& borderColor, VSTGUI::CColor& backgroundColor)
    {
        (void)borderColor;
        (void)backgroundColor;
    }
    virtual VSTGUI::CBitmap* getBitmap() const { return getBackgroundBitmap(); }
    /** The current record's background bitmap. */
    virtual VSTGUI::CBitmap* getBackgroundBitmap() const;
    /** True: the bitmap is drawn into the whole view; false: into its own size at the top-left. */
    virtual bool isBitmapSizedToView() const { return true; }
};

} // namespace Tamber
