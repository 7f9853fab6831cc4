#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CColor.h"
#include "ui/toolkit/controls/AbstractBitmapBox.h"
#include "ui/toolkit/controls/KnobArcData.h"

#include <cstddef>
#include <cstdint>

// The rotary control of the editor: a film strip's frame of the value, or without one
// a disc, under a value arc, an optional secondary arc (a range whose two end ticks
// can be dragged), a lighting bitmap and a pointer mark. A linear drag turns it (up
// and right turn it up), shift drags a tenth as far, command-click resets it.
//
// Positions on the dial: a value v is the arc angle 150 - 300 v degrees in the draw
// context's arc convention (0 at twelve o'clock, counter-clockwise: the value 0 lower
// left, 0.5 at the top, 1 lower right, the gap at the bottom). Where the knob places
// points itself (the ticks and the mark) it goes along (cos t, sin t) with
// t = 300 v - 240 degrees in view coordinates (y down): the same positions.
//
// Threads: the UI thread.
class VectorKnobBase : public Tamber::AbstractBitmapBox
{
public:
    /** What a drag moves. */
    enum DragTarget : int32_t
    {
        dragValue = 0,
        dragSecondaryStart = 1,
        dragSecondaryEnd = 2,
    };

    /** How the value arc is drawn. */
    enum ArcMode : int32_t
    {
        unipolarArc = 0, // from the value back to the dial's start
        bipolarArc = 1,  // between the top and the value
        pointerArc = 2,  // a 4-degree arc at the value
    };

    // The look of one variant. A colour (255, 255, 255, 0) paints nothing.
    struct IProperties
    {
        virtual ~IProperties() = default;

        /** A film strip: its frame of the value is drawn and the disc is not. */
        VSTGUI::SharedPointer<VSTGUI::CBitmap> backgroundBitmap;
        /** Drawn over the whole view after the arcs. */
        VSTGUI::SharedPointer<VSTGUI::CBitmap> lightingBitmap;
        float lightingAlpha = 0.5f;
        VSTGUI::CColor arcColor = VSTGUI::kTransparentCColor;
        VSTGUI::CColor discFrameColor = VSTGUI::kTransparentCColor;
        VSTGUI::CColor discBackgroundColor = VSTGUI::kTransparentCColor;
        /** 0: no value arc. */
        int32_t arcLineWidth = 1;
        int32_t discLineWidth = 0;
        /** Inset of the value arc's ellipse from the view. */
        int32_t arcInsetX = 0;
        int32_t arcInsetY = 0;
        /** Inset of the area that takes the mouse. */
        VSTGUI::CPoint mouseableAreaInset;
        VSTGUI::CColor secondaryArcColor = VSTGUI::kTransparentCColor;
        /** 0: no secondary arc (and no ticks to drag). */
        int32_t secondaryArcLineWidth = 0;
        /** Tick lengths outwards from the secondary arc. */
        int32_t secondaryArcHandleStartLength = 0;
        int32_t secondaryArcHandleEndLength = 0;
        VSTGUI::CColor secondaryArcHandleStartColor = VSTGUI::kTransparentCColor;
        VSTGUI::CColor secondaryArcHandleEndColor = VSTGUI::kTransparentCColor;
        int32_t secondaryArcInsetX = 0;
        int32_t secondaryArcInsetY = 0;
        int32_t discInsetX = 0;
        int32_t discInsetY = 0;
        VSTGUI::CColor markColor = VSTGUI::kTransparentCColor;
        /** 0: no mark. */
        int32_t markWidth = 0;
        /** Distance of the mark's outer end from the centre. */
        int32_t markLength = 0;
        /** The part of the length drawn, from the outer end (1: from the centre). */
        float markLengthCoeff = 1.0f;
        /** 0 horizontal drags, 1 vertical drags, 2 both. */
        int32_t dragDirection = 2;
        float dragScale = 1.0f;
    };

    VectorKnobBase(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int32_t tag);

    VANTOR_GUI_CLASS(VectorKnobBase, AbstractBitmapBox)

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** Declines every wheel turn. */
    bool onWheel(const VSTGUI::CPoint& where, float distance, const VSTGUI::CButtonState& buttons) override;
    /** Takes the mouse in the view inset by the current look's "mouseableAreaInset". */
    bool attached(VSTGUI::CView* parent) override;
    /** Shows the frame of the value clamped to the knob's range, stores the value as given and turns the arc. */
    void setValue(float value) override;
    void setMin(float value) override { minimum_ = value; }
    float getMin() const override { return minimum_; }
    void setMax(float value) override { maximum_ = value; }
    float getMax() const override { return maximum_; }
    /** With notify-on-end-of-edit, the listener hears the gesture's one change here. */
    void endEdit() override;
    /** The current look's film strip. */
    VSTGUI::CBitmap* getBitmap() const override;

    void redraw() override { invalid(); }
    /** Pointer travel in pixels for the whole 0..1 range; 0 makes drags do nothing. */
    virtual void setDragRange(int32_t pixels) { dragRange_ = pixels; }
    /** A user change: a value other than the last one reported is set and, unless notify-on-end-of-edit, reported. */
    virtual void setValueAndNotify(float value);
    /** The look of a variant, or none. */
    virtual const IProperties* getProperties(const char* variant) const = 0;
    /** "hover" while hovered, else "default". */
    virtual const char* getVariant() const;
    virtual const IProperties* getCurrentProperties() const { return getProperties(getVariant()); }
    virtual VSTGUI::CColor getArcColor() const;
    virtual VSTGUI::CColor getSecondaryArcColor() const;
    virtual float getSecondaryStart() const { return secondaryStart_; }
    virtual float getSecondaryEnd() const { return secondaryEnd_; }
    /** Stores the bound as given, tells secondaryStartChanged and marks the knob dirty. */
    virtual void setSecondaryStart(float value);
    virtual void setSecondaryEnd(float value);
    /** Hooks for owners that keep the secondary range elsewhere. */
    virtual void secondaryStartChanged() {}
    virtual void secondaryEndChanged() {}
    /** True when the current look draws a secondary arc. */
    virtual bool hasSecondaryArc() const;
    /** Stores the mode and turns the arc by it. */
    virtual void setArcMode(int32_t mode);
    virtual int32_t getArcMode() const { return arcMode_; }
    /** 1 turns drags the other way. */
    virtual void setDragPolarity(int32_t polarity);
    virtual int32_t getDragPolarity() const { return dragPolarity_; }
    /** The value in percent, truncated ("45" for 0.457), into buffer of size bytes; true. */
    virtual bool formatValue(char* buffer, std::size_t size) const;
    /** The value the arc follows. */
    virtual float getKnobValue() const { return getValue(); }
    virtual void setArcStart(float degrees) { arc_.arcStart = degrees; }
    virtual void setArcEnd(float degrees) { arc_.arcEnd = degrees; }
    virtual float getArcStart() const { return arc_.arcStart; }
    virtual float getArcEnd() const { return arc_.arcEnd; }

    int32_t getDragRange() const noexcept { return dragRange_; }
    /** Owners that report on every step (false) or once per gesture, when it ends (true). */
    void setNotifyOnEndEditOnly(bool onEndOnly) noexcept { notifyOnEndEditOnly_ = onEndOnly; }
    bool getNotifyOnEndEditOnly() const noexcept { return notifyOnEndEditOnly_; }
    /** Where the secondary ticks were drawn last ((0, 0) before the first paint with a secondary arc). */
    const VSTGUI::CPoint& getStartTickPoint() const noexcept { return startTickPoint_; }
    const VSTGUI::CPoint& getEndTickPoint() const noexcept { return endTickPoint_; }
    /** What the current (or last) drag moves. */
    DragTarget getDragTarget() const noexcept { return dragTarget_; }

    // The names the scripted knob uses for the same things.
    void setKnobMode(int32_t mode) { setArcMode(mode); }
    int32_t getKnobMode() const { return getArcMode(); }
    void setNumSteps(int32_t steps) { setDragRange(steps); }
    int32_t getNumSteps() const noexcept { return getDragRange(); }
    void setReversed(int32_t reversed) { setDragPolarity(reversed); }
    int32_t getReversed() const { return getDragPolarity(); }
    void setSecondaryArcStart(float value) { setSecondaryStart(value); }
    void setSecondaryArcEnd(float value) { setSecondaryEnd(value); }
    float getSecondaryArcStart() const { return getSecondaryStart(); }
    float getSecondaryArcEnd() const { return getSecondaryEnd(); }

    /** The arc angle of a value: 150 - 300 v. */
    static float arcAngleOf(float value) noexcept { return 150.0f - 300.0f * value; }
    /** The point at distance radius from centre towards value, in view coordinates. */
    static VSTGUI::CPoint pointOnDial(const VSTGUI::CPoint& centre, double radius, float value) noexcept;

protected:
    /** Sets the arc ends by the arc mode and the knob's value. */
    void turnArc();

    int32_t dragRange_ = 100;
    KnobArcData arc_;
    VSTGUI::CPoint downPoint_;
    VSTGUI::CPoint lastPoint_;
    float startValue_ = 0.0f;
    float dragRangeAtDown_ = 0.0f;
    float step_ = 0.0f;
    int32_t arcMode_ = unipolarArc;
    int32_t dragPolarity_ = 0;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    VSTGUI::CPoint startTickPoint_;
    VSTGUI::CPoint endTickPoint_;
    DragTarget dragTarget_ = dragValue;
    float secondaryStart_ = 0.0f;
    float secondaryEnd_ = 0.0f;
    bool notifyOnEndEditOnly_ = false;
};
