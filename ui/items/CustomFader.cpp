#include "ui/items/CustomFader.h"

#include "framework/singletons/Executionner.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <map>
#include <memory>

namespace Tamber {

using namespace VSTGUI;

namespace {

// The looks per class and variant and the geometry per class, kept until the teardown registry runs.
struct FaderLooks
{
    std::map<std::string, std::unique_ptr<CustomFader::CustomProperties>> looks;
    std::map<std::string, std::unique_ptr<CustomFader::CustomGlobalProperties>> geometries;
};

FaderLooks& faderLooks()
{
    return *Singleton<FaderLooks>::getInstance();
}

} // namespace

CustomFader::CustomProperties::CustomProperties(const CustomPanelItem& item, const char* variant,
                                                const CustomProperties* plain)
{
    const CColor magenta = GuiProperties::missingColor;
    const auto colour = [&](const char* key, CColor IProperties::*field) {
        return item.getVariantColor(key, plain != nullptr ? plain->*field : magenta, variant);
    };
    backgroundBitmap = item.getVariantBitmap("backgroundBitmap", nullptr, variant);
    handleBitmap = item.getVariantBitmap("handleBitmap", nullptr, variant);
    handleBitmapShadow = item.getVariantBitmap("handleBitmapShadow", nullptr, variant);
    fillBitmap = item.getVariantBitmap("fillBitmap", nullptr, variant);
    borderColor = colour("borderColor", &IProperties::borderColor);
    borderWidth = CustomPanelItem::scaledSize(item.getVariantInt("borderWidth", 1, variant));
    handleBorderWidth = CustomPanelItem::scaledSize(item.getVariantInt("handleBorderWidth", 1, variant));
    backgroundColor = colour("backgroundColor", &IProperties::backgroundColor);
    fillColor = colour("fillColor", &IProperties::fillColor);
    handleBorderColor = colour("handleBorderColor", &IProperties::handleBorderColor);
    handleBackgroundColor = colour("handleBackgroundColor", &IProperties::handleBackgroundColor);
    font = item.getVariantFont("font", variant);
    textColor = colour("textColor", &IProperties::textColor);
    textAlign = GuiProperties::parseTextAlignment(item.getVariantString("textAlign", std::string("left"), variant));
}

CustomFader::CustomGlobalProperties::CustomGlobalProperties(const CustomPanelItem& item)
{
    handleSize = item.getPoint("handleSize", CPoint(0, 0));
    const CRect own = item.getRect();
    const CPoint rangePosition = item.getPoint("handleRange.position", CPoint(0, 0));
    const CPoint rangeSize = item.getPoint("handleRange.size", own.getSize());
    handleRange = CRect(rangePosition, rangeSize);
    isHorizontal = item.getBool("isHorizontal", true);
    isReversed = item.getBool("isReversed", false);
    stripWidth = CustomPanelItem::scaledSize(item.getInt("stripWidth", 4));
    stripInset = CustomPanelItem::scaledSize(item.getInt("stripInset", 0));
    stripOffset = CustomPanelItem::scaledSize(item.getInt("stripOffset", 0));
}

CustomFader::CustomFader(const std::string& className, int32_t parameterIndex)
    : CustomPanelItemControl<CustomFaderView>(nullptr, -1)
{
    CControl::setValue(-1.0f);
    className_ = className;
    parameterIndex_ = parameterIndex;
}

const AbstractSlider::IProperties* CustomFader::getProperties(const char* variant) const
{
    if (className_.empty())
        return CustomFaderView::getProperties(variant);
    auto& plain = faderLooks().looks[className_ + VARIANT_NONE];
    if (!plain)
        plain = std::make_unique<CustomProperties>(*this, VARIANT_NONE, nullptr);
    if (variant == nullptr || variant == VARIANT_NONE || std::string(variant) == VARIANT_NONE)
        return plain.get();
    auto& entry = faderLooks().looks[className_ + variant];
    if (!entry)
        entry = std::make_unique<CustomProperties>(*this, variant, plain.get());
    return entry.get();
}

const AbstractSlider::IGlobalProperties* CustomFader::getGlobalProperties() const
{
    if (className_.empty())
        return CustomFaderView::getGlobalProperties();
    auto& entry = faderLooks().geometries["g" + className_ + VARIANT_NONE];
    if (!entry)
        entry = std::make_unique<CustomGlobalProperties>(*this);
    return entry.get();
}

CView* CustomFader::init(const picojson::value& json, const std::string& text, const std::string& className,
                         CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    const CRect rect = getRect();
    setViewSize(rect, true);
    setMouseableArea(rect);
    setBipolar(getBool("bipolar", false));
    setNumSteps(getInt("numSteps", 0));
    setHasHover(getBool("hasHover", true));
    setTag(parameterIndex_);
    return this;
}

float CustomFader::getDefaultValue() const
{
    if (parameterIndex_ == -1 || root_ == nullptr)
        return CustomFaderView::getDefaultValue();
    return root_->getParameterDefaultValue(parameterIndex_);
}

void CustomFader::setValueAndNotify(float value)
{
    CustomFaderView::setValueAndNotify(value);
    if (wantChangesNotifications_)
        callScript("whenChanged", value);
}

} // namespace Tamber
