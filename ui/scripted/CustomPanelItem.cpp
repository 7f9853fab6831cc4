#include "ui/scripted/CustomPanelItem.h"

#include "platform/gui/CButtonState.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CView.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/toolkit/named/SkinClassNames.h"
#include "ui/toolkit/skin/GuiProperties.h"

namespace Tamber {

using namespace VSTGUI;

namespace {

// The mouse buttons of a button state: left, middle, right, fourth and fifth.
constexpr int32_t buttonMask = 0x30E;
constexpr int32_t doubleClickBit = 0x400;

int32_t pressed(const CButtonState& buttons)
{
    return buttons.getButtonState() & buttonMask;
}

bool isDefaultVariant(const char* variant)
{
    return variant == VARIANT_NONE;
}

} // namespace

CustomPanelItem::~CustomPanelItem()
{
    notifyDeleted();
    if (timerRunning_)
    {
        timer_.cancel();
        timerRunning_ = false;
    }
    leaveRoot();
}

void CustomPanelItem::notifyDeleted()
{
    if (deletedNotified_)
        return;
    deletedNotified_ = true;
    if (wantDeleteNotifications_)
        callScript("whenDeleted");
}

void CustomPanelItem::leaveRoot()
{
    if (root_ == nullptr || static_cast<CustomPanelItem*>(root_) == this)
        return;
    if (duk_context* ctx = root_->getScriptContext(); ctx != nullptr)
        Platform::Script::invalidate(ctx, this);
    root_->unregisterItem(this);
    root_ = nullptr;
}

CView* CustomPanelItem::init(const picojson::value& json, const std::string&, const std::string& className,
                             CustomPluginUI* root)
{
    className_ = className;
    root_ = root;
    if (root != nullptr)
    {
        if (parameterIndex_ == -1)
            parameterIndex_ = root->getParameterIndex(json);
        root->registerItem(className_, this);
        wantChangesNotifications_ = root->getDefaultWantChangesNotifications();
    }
    baseParameterIndex_ = parameterIndex_;
    wantAutomationNotifications_ = false;
    return nullptr;
}

void CustomPanelItem::refresh()
{
    if (CView* view = asView())
        view->setDirty(true);
}

void CustomPanelItem::setVariantText(const std::string& variant)
{
    variant_ = variant;
    if (CView* view = asView())
        view->setDirty(true);
}

CView* CustomPanelItem::asView()
{
    return dynamic_cast<CView*>(this);
}

CControl* CustomPanelItem::asControl()
{
    return dynamic_cast<CControl*>(this);
}

duk_context* CustomPanelItem::getContext() const
{
    return root_ != nullptr ? root_->getScriptContext() : nullptr;
}

CustomPanelItem* CustomPanelItem::getDraggedItem() const
{
    return root_ != nullptr ? root_->getDragPackage().item : nullptr;
}

const char* CustomPanelItem::clickMethodOf(const CButtonState& buttons)
{
    const int32_t down = pressed(buttons);
    if (down == kRButton)
        return "whenRightClick";
    if (down == kLButton)
        return (buttons.getButtonState() & doubleClickBit) != 0 ? "whenDoubleClick" : "whenClick";
    return nullptr;
}

bool CustomPanelItem::dispatchClick(const CButtonState& buttons, const CPoint& where)
{
    const char* method = clickMethodOf(buttons);
    if (method == nullptr)
        return false;
    callScript(method, where.x, where.y);
    return true;
}

bool CustomPanelItem::dispatchDrag(const CButtonState& buttons, const CPoint& where)
{
    if (pressed(buttons) != kLButton)
        return false;
    callScript("whenDrag", where.x, where.y);
    if (root_ != nullptr && static_cast<CustomPanelItem*>(root_) != this && root_->getDragPackage().view != nullptr)
    {
        CPoint point = where;
        root_->trackDrag(root_->getDragPackage().view, point, &root_->getDragPackage());
    }
    return true;
}

bool CustomPanelItem::dispatchRelease(const CButtonState& buttons, const CPoint& where)
{
    const int32_t down = pressed(buttons);
    if (down == kRButton)
        callScript("whenRightRelease", where.x, where.y);
    else if (down == kLButton)
        callScript("whenRelease", where.x, where.y);
    else
        return false;
    if (root_ != nullptr && static_cast<CustomPanelItem*>(root_) != this && root_->getDragPackage().view != nullptr)
    {
        CustomPluginUI::PanelItemDataPackage& package = root_->getDragPackage();
        CPoint point = where;
        root_->endDrag(package.view, point, &package);
        package.item = nullptr;
        package.view = nullptr;
    }
    return true;
}

bool CustomPanelItem::dispatchIdle()
{
    callScript("whenIdle");
    return true;
}

void CustomPanelItem::addTimer(int32_t ms)
{
    if (root_ == nullptr || root_->getMainTimer() == nullptr)
        return;
    // Negative periods from scripts read as 0: every tick.
    const unsigned interval = ms > 0 ? static_cast<unsigned>(ms) : 0U;
    timer_ = root_->getMainTimer()->scheduleCall(this, &CustomPanelItem::onTimer, interval);
}

void CustomPanelItem::removeTimer()
{
    timer_.cancel();
    timerRunning_ = false;
}

bool CustomPanelItem::onTimer(void*&)
{
    duk_context* ctx = getContext();
    if (ctx == nullptr)
    {
        timerRunning_ = false;
        return false;
    }
    const auto result = Platform::Script::callMethod<bool>(ctx, this, "onTimer");
    // Only the boolean true keeps the timer: 1, a missing method or an error stop it.
    timerRunning_ = result.ok() && result.value;
    return timerRunning_;
}

// Skin values ------------------------------------------------------------------------------

template <class T, class Read>
T CustomPanelItem::lookUp(const std::string& key, T defaultValue, Read read) const
{
    const std::string templateClass = GuiProperties::getString(className_, "template", std::string());
    if (!templateClass.empty())
        defaultValue = read(templateClass, key, defaultValue);
    return read(className_, key, defaultValue);
}

std::string CustomPanelItem::getString(const std::string& key, const std::string& defaultValue) const
{
    return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const std::string& d) {
        return GuiProperties::getString(c, k, d);
    });
}

int32_t CustomPanelItem::getInt(const std::string& key, int32_t defaultValue) const
{
    return lookUp(key, defaultValue,
                  [](const std::string& c, const std::string& k, int32_t d) { return GuiProperties::getInt(c, k, d); });
}

bool CustomPanelItem::getBool(const std::string& key, bool defaultValue) const
{
    return lookUp(key, defaultValue,
                  [](const std::string& c, const std::string& k, bool d) { return GuiProperties::getBool(c, k, d); });
}

float CustomPanelItem::getFloat(const std::string& key, float defaultValue) const
{
    return lookUp(key, defaultValue,
                  [](const std::string& c, const std::string& k, float d) { return GuiProperties::getFloat(c, k, d); });
}

CPoint CustomPanelItem::getPoint(const std::string& key, const CPoint& defaultValue) const
{
    return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const CPoint& d) {
        return GuiProperties::getPoint(c, k, d);
    });
}

CColor CustomPanelItem::getColor(const std::string& key, const CColor& defaultValue) const
{
    return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, const CColor& d) {
        return GuiProperties::getColor(c, k, d);
    });
}

CBitmap* CustomPanelItem::getBitmap(const std::string& key, CBitmap* defaultValue) const
{
    return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, CBitmap* d) {
        return GuiProperties::getBitmap(c, k, d);
    });
}

CFontDesc* CustomPanelItem::getFont(const std::string& key, CFontDesc* defaultValue) const
{
    return lookUp(key, defaultValue, [](const std::string& c, const std::string& k, CFontDesc* d) {
        return GuiProperties::getFont(c, k, d);
    });
}

CRect CustomPanelItem::getRect() const
{
    const CPoint position = getPoint("position", CPoint(0.0, 0.0));
    const CPoint size = getPoint("size", CPoint(1.0, 1.0));
    return CRect(position.x, position.y, position.x + size.x, position.y + size.y);
}

namespace {

std::string keyOf(const std::string& key, const char* variant)
{
    return isDefaultVariant(variant) ? key : key + "." + (variant != nullptr ? variant : "");
}

} // namespace

std::string CustomPanelItem::getVariantString(const std::string& key, const std::string& defaultValue,
                                              const char* variant) const
{
    return getString(keyOf(key, variant), defaultValue);
}

int32_t CustomPanelItem::getVariantInt(const std::string& key, int32_t defaultValue, const char* variant) const
{
    return getInt(keyOf(key, variant), defaultValue);
}

bool CustomPanelItem::getVariantBool(const std::string& key, bool defaultValue, const char* variant) const
{
    return getBool(keyOf(key, variant), defaultValue);
}

float CustomPanelItem::getVariantFloat(const std::string& key, float defaultValue, const char* variant) const
{
    return getFloat(keyOf(key, variant), defaultValue);
}

CPoint CustomPanelItem::getVariantPoint(const std::string& key, const CPoint& defaultValue, const char* variant) const
{
    return getPoint(keyOf(key, variant), defaultValue);
}

CColor CustomPanelItem::getVariantColor(const std::string& key, const CColor& defaultValue, const char* variant) const
{
    return getColor(keyOf(key, variant), defaultValue);
}

CBitmap* CustomPanelItem::getVariantBitmap(const std::string& key, CBitmap* defaultValue, const char* variant) const
{
    return getBitmap(keyOf(key, variant), defaultValue);
}

std::string CustomPanelItem::getVariantString(const std::string& key, const char* variant) const
{
    const std::string plain = getString(key, std::string());
    return isDefaultVariant(variant) ? plain : getString(keyOf(key, variant), plain);
}

CColor CustomPanelItem::getVariantColor(const std::string& key, const char* variant) const
{
    const CColor plain = getColor(key, GuiProperties::missingColor);
    return isDefaultVariant(variant) ? plain : getColor(keyOf(key, variant), plain);
}

CBitmap* CustomPanelItem::getVariantBitmap(const std::string& key, const char* variant) const
{
    CBitmap* plain = getBitmap(key, nullptr);
    return isDefaultVariant(variant) ? plain : getBitmap(keyOf(key, variant), plain);
}

CPoint CustomPanelItem::getVariantPoint(const std::string& key, const char* variant) const
{
    const CPoint plain = getPoint(key, CPoint(0.0, 0.0));
    return isDefaultVariant(variant) ? plain : getPoint(keyOf(key, variant), plain);
}

CFontDesc* CustomPanelItem::getVariantFont(const std::string& key, const char* variant) const
{
    CFontDesc* plain = getFont(key, GuiProperties::getInstance()->createFont(GuiProperties::defaultFontSpecification));
    return isDefaultVariant(variant) ? plain : getFont(keyOf(key, variant), plain);
}

int32_t CustomPanelItem::scaledSize(int32_t value)
{
    return static_cast<int32_t>(static_cast<float>(value) * GuiProperties::getScale());
}

CView* CustomPanelItem::prepareChild(CustomPanelItem* item)
{
    if (item == nullptr)
        return nullptr;
    CView* view = item->asView();
    if (item->getRoot() != nullptr)
        return view;
    CustomPluginUI* root = root_;
    CView* self = asView();
    for (CView* parent = self != nullptr ? self->getParentView() : nullptr; root == nullptr && parent != nullptr;
         parent = parent->getParentView())
        root = dynamic_cast<CustomPluginUI*>(parent);
    if (root == nullptr)
        root = dynamic_cast<CustomPluginUI*>(this);
    if (root != nullptr)
        item->init(picojson::value(picojson::object()), std::string(), item->getClassName(), root);
    return view;
}

} // namespace Tamber
