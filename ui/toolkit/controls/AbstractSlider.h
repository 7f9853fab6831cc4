#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "ui/toolkit/controls/HoverableControl.h"

#include <cstdint>
#include <string>

namespace Tamber {

// The skinned fader: a background, a strip with a fill, a handle and an optional
// label, horizontal (left to right) or vertical (bottom to top), optionally reversed
// or bipolar (filled from the middle). A press on the handle or in its range makes
// the value jump to the pointer; steps quantise it, shift moves it a tenth as far,
// command-click resets it. Its look comes from two records the control never owns:
// one per variant and one for its geometry. The rectangles are recomputed on every
// value, bipolar and size change, never while drawing.
//
// Threads: the UI thread.
class AbstractSlider : public HoverableControl
{
public:
    // The look of one variant. Colours a skin lacks read as opaque magenta, except the
    // fill, which is transparent.
    struct IProperties
    {
        virtual ~IProperties() = default;

        /** Drawn over the whole view instead of the background colours. */
        VSTGUI::SharedPointer<VSTGUI::CBitmap> backgroundBitmap;
        /** Drawn into the handle instead of the handle colours. */
        VSTGUI::SharedPointer<VSTGUI::CBitmap> handleBitmap;
        /** Drawn centred on the handle, over it. */
        VSTGUI::SharedPointer<VSTGUI::CBitmap> handleBitmapShadow;
        /** The outer background band. */
        VSTGUI::CColor borderColor = VSTGUI::kTransparentCColor;
        /** Width of that band. */
        int32_t borderWidth = 1;
        /** Width of the handle's outer band. */
        int32_t handleBorderWidth = 1;
        /** The background inside the band. */
        VSTGUI::CColor backgroundColor = VSTGUI::kTransparentCColor;
        /** Fill of the strip when there is no fill bitmap. */
        VSTGUI::CColor fillColor = VSTGUI::kTransparentCColor;
        VSTGUI::SharedPointer<VSTGUI::CBitmap> fillBitmap;
        VSTGUI::CColor handleBorderColor = VSTGUI::kTransparentCColor;
        VSTGUI::CColor handleBackgroundColor = VSTGUI::kTransparentCColor;
        /** The label's font. */
        VSTGUI::SharedPointer<VSTGUI::CFontDesc> font;
        VSTGUI::CColor textColor = VSTGUI::kTransparentCColor;
        VSTGUI::CHoriTxtAlign textAlign = VSTGUI::kLeftText;
        /** Offset of the label's rectangle. */
        VSTGUI::CPoint textPosition;
    };

    // The geometry, shared by every variant.
    struct IGlobalProperties
    {
        virtual ~IGlobalProperties() = default;

        /** Handle width and height. */
        VSTGUI::CPoint handleSize;
        /** Where the handle travels, relative to the view's top-left corner. */
        VSTGUI::CRect handleRange;
        /** Left to right; false is bottom to top. */
        bool isHorizontal = true;
        /** The handle sits at 1 - value. */
        bool isReversed = false;
        /** Thickness of the strip. */
        int32_t stripWidth = 4;
        /** Shortening of the strip at both ends (not bipolar). */
        int32_t stripInset = 0;
        /** 0 centres the strip across the range; else its distance from the range's top (or left). */
        int32_t stripOffset = 0;
    };

    AbstractSlider(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);

    VANTOR_GUI_CLASS(AbstractSlider, CControl)

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** Declines every wheel turn: a fader under the pointer must not steal the editor's scrolling. */
    bool onWheel(const VSTGUI::CPoint& where, float distance, const VSTGUI::CButtonState& buttons) override;
    /** Resizes, then lays the slider out again. */
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    /** Stores a different value as given (not clamped) and lays the slider out; an equal value does nothing. */
    void setValue(float value) override;
    float getDefaultValue() const override { return 0.0f; }
    void hoverChanged() override { redraw(); }

    /** "hover" while hovered, else "default". */
    virtual const char* getVariant() const;
    virtual void redraw() { invalid(); }
    /** The stored value as it is. */
    virtual float getRawValue() const { return value_; }
    /** A user change: setValue, then the listener's valueChanged when there is a listener. */
    virtual void setValueAndNotify(float value);
    virtual const IProperties* getCurrentProperties() const { return getProperties(getVariant()); }
    /** The look record of a variant, or none. */
    virtual const IProperties* getProperties(const char* variant) const = 0;
    virtual const IGlobalProperties* getGlobalProperties() const = 0;
    virtual VSTGUI::CColor getFillColor() const = 0;
    virtual VSTGUI::CBitmap* getFillBitmap() const = 0;
    /** The label in the record's font and text colour, in the view less a pixel each side, moved by the text position.
     */
    virtual void drawText(VSTGUI::CDrawContext* context, const std::string& text, VSTGUI::CHoriTxtAlign alignment);
    virtual void drawFill(VSTGUI::CDrawContext* context, const IProperties& properties);
    virtual void drawHandle(VSTGUI::CDrawContext* context, const IProperties& properties);
    /** Places the strip, the fill and the handle for the value, and marks the view dirty. */
    virtual void updateGeometry();

    /** A change of the flag lays the slider out again. */
    void setBipolar(bool bipolar);
    bool isBipolar() const noexcept { return bipolar_; }
    /** 0 (or 1) is continuous; n >= 2 allows n evenly spaced values. */
    void setNumSteps(int32_t steps) noexcept { numSteps_ = steps; }
    int32_t getNumSteps() const noexcept { return numSteps_; }
    /** Drawn over the slider when not empty. */
    void setLabel(const std::string& label);
    const std::string& getLabel() const noexcept { return label_; }

    const VSTGUI::CRect& getStripRect() const noexcept { return stripRect_; }
    const VSTGUI::CRect& getFillRect() const noexcept { return fillRect_; }
    const VSTGUI::CRect& getHandleRect() const noexcept { return handleRect_; }

protected:
    /** The handle range in the view's parent coordinates, shrunk by 2 pixels on every side: where a press takes. */
    VSTGUI::CRect pointerRange() const;

    int32_t numSteps_ = 0;
    bool bipolar_ = false;
    VSTGUI::CRect stripRect_;
    VSTGUI::CRect fillRect_;
    VSTGUI::CRect handleRect_;
    std::string label_;
};

} // namespace Tamber
