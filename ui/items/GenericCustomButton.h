#pragma once

#include "platform/gui/CBitmap.h"
#include "platform/gui/CViewContainer.h"
#include "ui/items/CustomButtonProperties.h"
#include "ui/scripted/CustomPanelItemControl.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tamber {

// A scripted film-strip button over the toolkit button Button: the frame follows the
// value (and the other way) while the bitmap has more than one frame; a new frame
// tells the script "whenSet" or "whenUnset". Buttons of one radio group share the
// value range, one slice each, and setting one clears the others of its group.
// Base of the latching and the kick button and of the instrument buttons.
//
// Threads: the UI thread only.
template <class Button>
class GenericCustomButton : public CustomPanelItemControl<Button>
{
public:
    using CustomProperties = CustomButtonProperties;

    /** A button of skin class className on parameter index (-1: none), frameCount frames until init. */
    GenericCustomButton(const std::string& className, int32_t parameterIndex, int32_t frameCount)
        : CustomPanelItemControl<Button>(frameCount, nullptr, -1)
    {
        this->className_ = className;
        this->parameterIndex_ = parameterIndex;
    }

    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override
    {
        CustomPanelItem::init(json, text, className, root);
        VSTGUI::CBitmap* bitmap = getButtonBitmap(VARIANT_NONE);
        radioGroup_ = this->getString("radioGroup", std::string());
        radioDepth_ = this->getInt("radioDepth", 0);
        radioIndex_ = this->getInt("radioIndex", 0);
        radioSize_ = this->getInt("radioSize", 0);
        mouseableAreaInset_ = this->getPoint("mouseableAreaInset", VSTGUI::CPoint(0, 0));
        // A frame count below 1 would divide the strip by nothing: it reads as one frame.
        const int32_t frames = std::max(1, this->getInt("numFrames", 2));
        const VSTGUI::CPoint position = this->getPoint("position", VSTGUI::CPoint(0, 0));
        VSTGUI::CRect rect(position.x, position.y, position.x + 1.0, position.y + 1.0);
        if (bitmap != nullptr)
            rect = VSTGUI::CRect(position.x, position.y, position.x + bitmap->getWidth(),
                                 position.y + static_cast<double>(static_cast<int32_t>(bitmap->getHeight()) / frames));
        this->setViewSize(rect, true);
        this->setMouseableArea(rect);
        this->updateFrames();
        this->setHasHover(this->getBool("hasHover", true));
        this->setTag(this->parameterIndex_);
        return this;
    }

    /** The mouse-sensitive area is the view shrunk by the inset. */
    bool attached(VSTGUI::CView* parent) override
    {
        VSTGUI::CRect area = this->getViewSize();
        area.inset(mouseableAreaInset_.x, mouseableAreaInset_.y);
        this->setMouseableArea(area);
        return CustomPanelItemControl<Button>::attached(parent);
    }

    // Every press, move and release reaches the script before the button reacts.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        this->dispatchClick(buttons, where);
        return Button::onMouseDown(where, buttons);
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        this->dispatchDrag(buttons, where);
        return Button::onMouseMoved(where, buttons);
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override
    {
        this->dispatchRelease(buttons, where);
        return Button::onMouseUp(where, buttons);
    }

    const char* getVariant() const override { return this->getItemVariant(); }
    VSTGUI::CBitmap* getVariantBitmap(const char* variant) const override { return getButtonBitmap(variant); }
    using CustomPanelItem::getVariantBitmap;

    /** "backgroundBitmap" of the class and variant; other variants do not fall back to the default's. */
    VSTGUI::CBitmap* getButtonBitmap(const char* variant) const
    {
        return CustomButtonProperties::of(*this, variant).backgroundBitmap.get();
    }

    /** In a radio group of N slices: 1 inside this member's slice (the last one closed at 1), else 0. */
    int32_t valueToFrame(float value) const override
    {
        if (!inRadioRange())
            return Button::valueToFrame(value);
        const float size = static_cast<float>(radioSize_);
        const float low = static_cast<float>(radioIndex_) / size;
        const float high = static_cast<float>(radioIndex_ + 1) / size;
        return (low <= value && value < high) || (high == 1.0f && value == 1.0f) ? 1 : 0;
    }

    /** In a radio group: the slice's start, its end for the last member, else its middle; frame 0 the mirror. */
    float frameToValue(int32_t frame) const override
    {
        if (!inRadioRange())
            return Button::frameToValue(frame);
        const float size = static_cast<float>(radioSize_);
        float set = (static_cast<float>(radioIndex_ + 1) / size + static_cast<float>(radioIndex_) / size) / 2.0f;
        if (radioIndex_ == 0)
            set = 0.0f;
        else if (radioSize_ == radioIndex_ + 1)
            set = 1.0f;
        return frame == 1 ? set : 1.0f - set;
    }

    /** Shows frame and tells the script; frame 1 of a radio member clears the rest of its group. */
    void setState(int32_t frame) override
    {
        if (radioGroup_.empty())
        {
            this->setFrame(frame);
            this->callScript(frame == 1 ? "whenSet" : "whenUnset");
            this->callScript("whenChanged");
            return;
        }
        if (frame != 1)
            return;
        this->callScript("whenSet");
        this->setFrame(1);
        VSTGUI::CView* view = this;
        for (int32_t level = 0; level < radioDepth_ && view->getParentView() != nullptr; ++level)
            view = view->getParentView();
        auto* group = dynamic_cast<VSTGUI::CViewContainer*>(view->getParentView());
        if (group == nullptr)
            return;
        std::vector<GenericCustomButton*> members;
        collectMembers(*group, std::max(0, radioDepth_), members);
        for (GenericCustomButton* member : members)
        {
            if (member == this || member->radioGroup_ != radioGroup_)
                continue;
            if (radioSize_ != 0)
                member->setValue(this->getValue());
            else
                member->setFrame(0);
            member->callScript("whenUnset");
        }
    }

    const std::string& getRadioGroup() const noexcept { return radioGroup_; }
    int32_t getRadioDepth() const noexcept { return radioDepth_; }
    int32_t getRadioIndex() const noexcept { return radioIndex_; }
    int32_t getRadioSize() const noexcept { return radioSize_; }

protected:
    bool isHoveredNow() const override { return this->hovered_; }

private:
    bool inRadioRange() const noexcept { return !radioGroup_.empty() && radioSize_ != 0; }

    // The buttons of this kind among the container's children and, for each level of
    // depth left, among the children of its child containers.
    static void collectMembers(VSTGUI::CViewContainer& container, int32_t depth,
                               std::vector<GenericCustomButton*>& members)
    {
        for (int32_t index = 0; index < container.getNbViews(); ++index)
        {
            VSTGUI::CView* child = container.getView(index);
            if (auto* button = dynamic_cast<GenericCustomButton*>(child))
                members.push_back(button);
            else if (auto* inner = dynamic_cast<VSTGUI::CViewContainer*>(child); inner != nullptr && depth > 0)
                collectMembers(*inner, depth - 1, members);
        }
    }

    std::string radioGroup_;
    int32_t radioDepth_ = 0;
    int32_t radioIndex_ = 0;
    int32_t radioSize_ = 0;
    VSTGUI::CPoint mouseableAreaInset_;
};

} // namespace Tamber
