/*
 * Runs a drum pad as a small pressed/released state machine. A left press and its release switch
 * pressed_ and activeAlpha_ together, ask for a redraw and then call the script, so the script
 * already finds the new state. Drawing reads the same two fields, and a separate engine event
 * reports learned pads.
 */
#include "ui/items/CustomPad.h"

#include "ui/items/ItemEngineAccess.h"
#include "ui/items/LeftButtonOnly.h"
#include "ui/toolkit/named/SkinClassNames.h"

namespace Znt {

using namespace VSTGUI;

CustomPad::CustomPad(const std::string& className) : CustomZntItem(className) {}

CView* CustomPad::init(const picojson::value& json, const std::string& text, const std::string& className,
                       Tamber::CustomPluginUI* root)
{
    CView* view = CustomContainer::init(json, text, className, root);
    // Without an engine the pad still plays its part in the UI but never calls "whenPadLearned".
    if (PluginEvents* events = eventsOf(*this))
        subscribe(events->padLearned, [this](const std::string& name) { padLearned(name); });
    return view;
}

const char* CustomPad::getItemVariant() const
{
    return pressed_ ? Tamber::VARIANT_SELECTED : CustomContainer::getItemVariant();
}

CMouseEventResult CustomPad::onMouseDown(CPoint&, const CButtonState& buttons)
{
    // Any other button or combination is left unhandled and changes no state.
    if (!leftButtonOnly(buttons))
        return kMouseEventNotHandled;
    pressed_ = true;
    activeAlpha_ = 1.0f;
    invalid();
    callScript("whenSet");
    return kMouseEventHandled;
}

CMouseEventResult CustomPad::onMouseMoved(CPoint&, const CButtonState&)
{
    // Moves are consumed whatever the buttons; dragging changes neither the look nor the state.
    return kMouseEventHandled;
}

CMouseEventResult CustomPad::onMouseUp(CPoint&, const CButtonState& buttons)
{
    if (!leftButtonOnly(buttons))
        return kMouseEventNotHandled;
    pressed_ = false;
    activeAlpha_ = 0.0f;
    invalid();
    callScript("whenUnset");
    return kMouseEventHandled;
}

CBitmap* CustomPad::getDrawBackground() const
{
    if (pressed_ && activeBitmap_)
        return activeBitmap_.get();
    // Reached while pressed only if no active bitmap is loaded; the variant is then "selected".
    const IProperties* look = getProperties(getItemVariant());
    return look != nullptr ? look->backgroundBitmap.get() : nullptr;
}

void CustomPad::drawBackgroundBitmap(CDrawContext* context, const CRect& updateRect)
{
    // The lower layer is the plain look even while pressed, since the active bitmap is laid over
    // it.
    if (const IProperties* look = getProperties(Tamber::VARIANT_NONE); look != nullptr && look->backgroundBitmap)
        drawBitmap(context, updateRect, look->backgroundBitmap.get(), 1.0f);
    if (activeAlpha_ != 0.0f && activeBitmap_)
        drawBitmap(context, updateRect, activeBitmap_.get(), activeAlpha_);
}

void CustomPad::setActiveBackground(const std::string& key)
{
    activeBackground_ = key;
    activeBitmap_ = getBitmap(key, nullptr);
    invalid();
}

void CustomPad::setUseAlphaVelocity(bool use)
{
    useAlphaVelocity_ = use;
    invalid();
}

void CustomPad::padLearned(const std::string& name)
{
    // The match is exact, case included: a pad named "Kick" ignores "kick".
    if (name == internalPad_)
        callScript("whenPadLearned");
}

} // namespace Znt
