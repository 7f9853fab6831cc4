#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "ui/items/CustomZntItem.h"
#include "ui/scripted/CustomContainer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// The scripted XY pad ("XYPad"): a panel on which the user drags a marker (the
// hotspot, an item the script hands over) inside an active rectangle; the horizontal
// position drives one engine parameter and the vertical one another. Both values are
// held by two invisible controls in the root's parameter map, so automation and
// presets move the hotspot, and a drag sets both parameters inside edit gestures. The
// background cross-fades four corner bitmaps by the position, with an optional mask
// centred on the hotspot.
//
// Threads: the UI thread only.
class CustomXYPad : public CustomZntItem<Tamber::CustomContainer>
{
public:
    // One of the two value holders: never shown or added to a view; a value set on it
    // (by the root, from the engine) moves the hotspot.
    class FakeControl : public VSTGUI::CControl
    {
    public:
        FakeControl(CustomXYPad& pad, int32_t tag);
        void setValue(float value) override;
        /** Sets the value without moving the hotspot (a drag step). */
        void storeValue(float value) { CControl::setValue(value); }
        void draw(VSTGUI::CDrawContext*) override {}

    private:
        CustomXYPad& pad_;
    };

    CustomXYPad(const std::string& className, int32_t xTag, int32_t yTag);
    /** Takes both controls out of the root's parameter map. */
    ~CustomXYPad() override;

    /** The panel's init, the skin keys, then both controls into the root's parameter map. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;
    /** Moves the hotspot's centre to the value on the control's axis (unclamped). */
    void placeHotspot(FakeControl& control, float value);

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    /** The corner bitmaps weighted by the position, then the mask on the hotspot. */
    void drawBackgroundBitmap(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;

    // Script members ----------------------------------------------------------------------------
    Tamber::CustomPanelItem* getHotspot() const { return hotspotView() != nullptr ? hotspotItem_ : nullptr; }
    void setHotspot(Tamber::CustomPanelItem* item);
    float getValueX() const { return x_.getValue(); }
    void setValueX(float value);
    float getValueY() const { return y_.getValue(); }
    void setValueY(float value);
    void addVertex(Tamber::CustomPanelItem* item);
    void removeVertex(Tamber::CustomPanelItem* item);
    /** Corner bitmap index (0..3; others are ignored) from the value of a full skin key. */
    void setCornerBitmap(int32_t index, const std::string& key);

    const VSTGUI::CRect& getActiveRectangle() const noexcept { return active_; }
    VSTGUI::CBitmap* getCornerBitmap(int index) const { return corners_[static_cast<std::size_t>(index)].get(); }
    const std::vector<VSTGUI::CView*>& getVertices() const noexcept { return vertices_; }
    FakeControl& getControlX() noexcept { return x_; }
    FakeControl& getControlY() noexcept { return y_; }

private:
    /** Gives the item its root and adds its view to the pad; the view, or null when it has none. */
    VSTGUI::CView* adopt(Tamber::CustomPanelItem* item);
    /** The hotspot's view while it is still a child of the pad; else null. */
    VSTGUI::CView* hotspotView() const;
    /** The value of a coordinate in the active range; 0 for a range without extent. */
    static float fractionOf(double coordinate, double low, double high);
    void applyDragValue(FakeControl& control, float value);
    void settleOnEngineValue(FakeControl& control);

    FakeControl x_;
    FakeControl y_;
    std::vector<VSTGUI::CView*> vertices_;
    VSTGUI::CView* hotspotView_ = nullptr;
    Tamber::CustomPanelItem* hotspotItem_ = nullptr;
    VSTGUI::CRect active_;
    bool flipY_ = false;
    std::array<VSTGUI::SharedPointer<VSTGUI::CBitmap>, 4> corners_;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> mask_;
    float maskAlpha_ = 1.0f;
};

} // namespace Znt
