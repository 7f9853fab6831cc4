#include "ui/items/CustomKnob.h"

#include "framework/singletons/Executionner.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>
#include <map>
#include <memory>

namespace Tamber {

using namespace VSTGUI;

namespace {

const CColor transparentWhite{255, 255, 255, 0};

// One look per class and variant, kept until the teardown registry runs.
struct KnobLooks
{
    std::map<std::string, std::unique_ptr<CustomKnob::CustomProperties>> looks;
};

std::map<std::string, std::unique_ptr<CustomKnob::CustomProperties>>& knobLooks()
{
    return Singleton<KnobLooks>::getInstance()->looks;
}

} // namespace

CustomKnob::CustomProperties::CustomProperties(const CustomPanelItem& item, const char* variant,
                                               const CustomProperties* plain)
{
    const CColor magenta = GuiProperties::missingColor;
    // "default value" keys of other variants fall back to the plain record.
    const auto colour = [&](const char* key, CColor CustomProperties::*field) {
        return item.getVariantColor(key, plain != nullptr ? plain->*field : magenta, variant);
    };
    backgroundBitmap =
        item.getVariantBitmap("backgroundBitmap", plain != nullptr ? plain->backgroundBitmap.get() : nullptr, variant);
    textureBitmap = item.getVariantBitmap("textureBitmap", nullptr, variant);
    lightingBitmap = item.getVariantBitmap("lightingBitmap", nullptr, variant);
    textureAlpha = item.getVariantFloat("textureAlpha", 0.5f, variant);
    lightingAlpha = item.getVariantFloat("lightingAlpha", 0.5f, variant);
    textColor = colour("textColor", &CustomProperties::textColor);
    arcColor = colour("arcColor", &CustomProperties::arcColor);
    arcLineWidth = CustomPanelItem::scaledSize(item.getVariantInt("arcLineWidth", 1, variant));
    arcInsetX = CustomPanelItem::scaledSize(item.getVariantInt("arcInsetX", 0, variant));
    arcInsetY = CustomPanelItem::scaledSize(item.getVariantInt("arcInsetY", 0, variant));
    mouseableAreaInset = item.getVariantPoint("mouseableAreaInset", CPoint(0, 0), variant);
    secondaryArcColor = colour("secondaryArcColor", &CustomProperties::secondaryArcColor);
    secondaryArcLineWidth = CustomPanelItem::scaledSize(item.getVariantInt("secondaryArcLineWidth", 0, variant));
    secondaryArcHandleStartLength =
        CustomPanelItem::scaledSize(item.getVariantInt("secondaryArcHandleStartLength", 0, variant));
    secondaryArcHandleEndLength =
        CustomPanelItem::scaledSize(item.getVariantInt("secondaryArcHandleEndLength", 0, variant));
    secondaryArcHandleStartColor =
        colour("secondaryArcHandleStartColor", &CustomProperties::secondaryArcHandleStartColor);
    secondaryArcHandleEndColor = colour("secondaryArcHandleEndColor", &CustomProperties::secondaryArcHandleEndColor);
    secondaryArcInsetX = CustomPanelItem::scaledSize(item.getVariantInt("secondaryArcInsetX", 0, variant));
    secondaryArcInsetY = CustomPanelItem::scaledSize(item.getVariantInt("secondaryArcInsetY", 0, variant));
    discInsetX = CustomPanelItem::scaledSize(item.getVariantInt("discInsetX", 0, variant));
    discInsetY = CustomPanelItem::scaledSize(item.getVariantInt("discInsetY", 0, variant));
    discLineWidth = CustomPanelItem::scaledSize(item.getVariantInt("discLineWidth", 0, variant));
    discFrameColor = item.getVariantColor("discFrameColor", transparentWhite, variant);
    discBackgroundColor = item.getVariantColor("discBackgroundColor", transparentWhite, variant);
    markColor = colour("markColor", &CustomProperties::markColor);
    markWidth = CustomPanelItem::scaledSize(item.getVariantInt("markWidth", 0, variant));
    markLength = CustomPanelItem::scaledSize(item.getVariantInt("markLength", 1, variant));
    markLengthCoeff = item.getVariantFloat("markLengthCoeff", 1.0f, variant);
    dragDirection = item.getVariantInt("dragDirection", 2, variant);
    dragScale = item.getVariantFloat("dragScale", 1.0f, variant);
}

CustomKnob::CustomKnob(const std::string& className, int32_t parameterIndex)
    : CustomPanelItemControl<CustomKnobView>(nullptr, -1)
{
    setNumSteps(200);
    className_ = className;
    parameterIndex_ = parameterIndex;
}

CustomKnob::CustomProperties& CustomKnob::defaultProperties() const
{
    auto& entry = knobLooks()[className_ + VARIANT_NONE];
    if (!entry)
        entry = std::make_unique<CustomProperties>(*this, VARIANT_NONE, nullptr);
    return *entry;
}

const VectorKnobBase::IProperties* CustomKnob::getProperties(const char* variant) const
{
    if (variant == nullptr || variant == VARIANT_NONE)
        return &defaultProperties();
    const CustomProperties& plain = defaultProperties();
    auto& entry = knobLooks()[className_ + variant];
    if (!entry)
        entry = std::make_unique<CustomProperties>(*this, variant, &plain);
    return entry.get();
}

CView* CustomKnob::init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    CBitmap* bitmap = defaultProperties().backgroundBitmap.get();
    setNumSteps(getInt("numSteps", 200));
    setKnobMode(getBool("bipolar", false) ? 1 : 0);
    // A frame count below 1 would divide the strip by nothing: it reads as one frame.
    const int32_t frames = std::max(1, getInt("numFrames", 1));
    CRect rect;
    if (bitmap != nullptr)
    {
        const CPoint position = getPoint("position", CPoint(0, 0));
        rect = CRect(position.x, position.y, position.x + bitmap->getWidth(),
                     position.y + static_cast<double>(static_cast<int32_t>(bitmap->getHeight()) / frames));
    }
    else
        rect = getRect();
    setViewSize(rect, true);
    updateFrames();
    setHasHover(getBool("hasHover", true));
    setTag(parameterIndex_);
    return this;
}

void CustomKnob::setValueAndNotify(float value)
{
    CustomKnobView::setValueAndNotify(value);
    if (wantChangesNotifications_ && !getNotifyOnEndEditOnly())
        callScript("whenChanged", value);
}

void CustomKnob::endEdit()
{
    CustomKnobView::endEdit();
    if (wantChangesNotifications_ && getNotifyOnEndEditOnly())
        callScript("whenChanged", getValue());
}

float CustomKnob::getDefaultValue() const
{
    if (parameterIndex_ == -1 || root_ == nullptr)
        return CustomKnobView::getDefaultValue();
    return root_->getParameterDefaultValue(parameterIndex_);
}

void CustomKnob::secondaryStartChanged()
{
    callScript("whenSecondaryArcStartChanged", getSecondaryArcStart());
}

void CustomKnob::secondaryEndChanged()
{
    callScript("whenSecondaryArcEndChanged", getSecondaryArcEnd());
}

CMouseEventResult CustomKnob::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    dispatchRelease(buttons, where);
    return CustomKnobView::onMouseUp(where, buttons);
}

} // namespace Tamber
