#include "ui/scripted/CustomPanelItemScriptApi.h"

#include "platform/gui/CButtonState.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/script/Script.h"
#include "ui/scripted/CustomPanelItem.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/scripted/OpenFileWithSystem.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace Tamber {

using namespace VSTGUI;
using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

namespace {

using Item = CustomPanelItem;

// Geometry setters: the old area is redrawn, the rectangle and mouse area set, the new area redrawn.
void moveView(Item& item, CRect rect)
{
    CView* view = item.asView();
    if (view == nullptr)
        return;
    view->invalid();
    view->setViewSize(rect, true);
    view->setMouseableArea(rect);
    view->invalid();
}

int32_t coordinate(Item& item, CCoord CRect::*edge)
{
    CView* view = item.asView();
    return view != nullptr ? static_cast<int32_t>(view->getViewSize().*edge) : 0;
}

// Integer division truncating toward zero, as the item's centre is read and written.
int32_t halfOf(double extent)
{
    return static_cast<int32_t>(extent) / 2;
}

int32_t modifierBits(Item& item)
{
    CustomPluginUI* root = item.getRoot();
    CFrame* frame = root != nullptr ? root->getFrame() : nullptr;
    return frame != nullptr ? frame->getCurrentMouseButtons().getButtonState() : 0;
}

void retag(Item& item, int32_t oldIndex)
{
    CControl* control = item.asControl();
    control->setTag(item.getParameterIndex());
    control->invalid();
    if (CustomPluginUI* root = item.getRoot())
        root->changeControlTag(control, oldIndex, item.getParameterIndex());
}

// The item's parent container, found in its root's tree when the view is not attached yet.
CViewContainer* parentOf(Item& item)
{
    CView* view = item.asView();
    if (view == nullptr)
        return nullptr;
    if (auto* parent = dynamic_cast<CViewContainer*>(view->getParentView()))
        return parent;
    return item.getRoot() != nullptr ? item.getRoot()->findContainerOf(view) : nullptr;
}

void clickAtCentre(Item& item, int32_t button)
{
    CView* view = item.asView();
    if (view == nullptr)
        return;
    const CRect& rect = view->getViewSize();
    CPoint where(rect.left + rect.getWidth() * 0.5, rect.top + rect.getHeight() * 0.5);
    const CButtonState buttons(button);
    view->onMouseDown(where, buttons);
    CPoint up = where;
    view->onMouseUp(up, buttons);
}

bool registerValueMembers(duk_context* ctx)
{
    bool ok = registerProperty<Item>(
        ctx, "className", [](Item& item) { return item.getClassName(); }, nullptr);
    const auto getValue = [](Item& item) {
        CControl* control = item.asControl();
        return control != nullptr ? control->getValue() : 0.0f;
    };
    const auto setValue = [](Item& item, float value) {
        CControl* control = item.asControl();
        if (control != nullptr && !(control->getValue() == value))
            control->setValue(value);
    };
    ok = ok && registerMethod<Item>(ctx, "getValue", getValue);
    ok = ok && registerMethod<Item>(ctx, "setValue", setValue);
    ok = ok && registerProperty<Item>(ctx, "value", getValue, setValue);
    ok = ok && registerProperty<Item>(
                   ctx, "defaultValue",
                   [](Item& item) {
                       CControl* control = item.asControl();
                       return control != nullptr ? control->getDefaultValue() : 0.0f;
                   },
                   [](Item& item, float value) {
                       if (CControl* control = item.asControl())
                           control->setDefaultValue(value);
                   });
    ok = ok && registerMethod<Item>(ctx, "setValueAutomated", [](Item& item, float value) {
             CControl* control = item.asControl();
             if (control == nullptr)
                 return;
             control->setValue(value);
             if (CControlListener* listener = control->getListener())
                 listener->valueChanged(control);
         });
    return ok;
}

bool registerFlagMembers(duk_context* ctx)
{
    bool ok = registerProperty<Item>(
        ctx, "acceptDrop", [](Item& item) { return item.getAcceptDrop(); },
        [](Item& item, bool accept) { item.setAcceptDrop(accept); });
    ok = ok && registerProperty<Item>(
                   ctx, "wantIdle",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr && view->wantsIdle();
                   },
                   [](Item& item, bool wanted) {
                       if (CView* view = item.asView())
                           view->setWantsIdle(wanted);
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "wantAutomationNotifications", [](Item& item) { return item.getWantAutomationNotifications(); },
                   [](Item& item, bool wanted) { item.setWantAutomationNotifications(wanted); });
    ok = ok && registerProperty<Item>(
                   ctx, "wantDeleteNotifications", [](Item& item) { return item.getWantDeleteNotifications(); },
                   [](Item& item, bool wanted) { item.setWantDeleteNotifications(wanted); });
    ok = ok && registerProperty<Item>(
                   ctx, "wantChangesNotifications", [](Item& item) { return item.getWantChangesNotifications(); },
                   [](Item& item, bool wanted) { item.setWantChangesNotifications(wanted); });
    ok = ok && registerProperty<Item>(
                   ctx, "alpha",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr ? view->getAlphaValue() : 1.0f;
                   },
                   [](Item& item, float alpha) {
                       if (CView* view = item.asView())
                           view->setAlphaValue(std::clamp(alpha, 0.0f, 1.0f));
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "visible",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr && view->isVisible() && view->getAlphaValue() > 0.0f;
                   },
                   [](Item& item, bool visible) {
                       if (CView* view = item.asView())
                       {
                           view->setVisible(visible);
                           view->invalid();
                       }
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "mouseEnabled",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr && view->getMouseEnabled();
                   },
                   [](Item& item, bool enabled) {
                       if (CView* view = item.asView())
                           view->setMouseEnabled(enabled);
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "isCommandDown", [](Item& item) { return (modifierBits(item) & 0x20) != 0; }, nullptr);
    ok = ok && registerProperty<Item>(
                   ctx, "isShiftDown", [](Item& item) { return (modifierBits(item) & 0x10) != 0; }, nullptr);
    ok = ok && registerProperty<Item>(
                   ctx, "isAltDown", [](Item& item) { return (modifierBits(item) & 0x40) != 0; }, nullptr);
    return ok;
}

bool registerParameterMembers(duk_context* ctx)
{
    bool ok = registerProperty<Item>(
        ctx, "vstParameter", [](Item& item) { return item.getBaseParameterIndex(); },
        [](Item& item, int32_t base) {
            if (item.asControl() == nullptr)
                return;
            const int32_t offset = item.getParameterIndex() - item.getBaseParameterIndex();
            const int32_t old = item.getParameterIndex();
            item.setBaseParameterIndex(base);
            item.setParameterIndex(base + offset);
            retag(item, old);
        });
    ok = ok && registerProperty<Item>(
                   ctx, "vstParameterOffset",
                   [](Item& item) { return item.getParameterIndex() - item.getBaseParameterIndex(); },
                   [](Item& item, int32_t offset) {
                       if (item.asControl() == nullptr)
                           return;
                       const int32_t old = item.getParameterIndex();
                       item.setParameterIndex(item.getBaseParameterIndex() + offset);
                       retag(item, old);
                   });
    return ok;
}

bool registerGeometryMembers(duk_context* ctx)
{
    bool ok = registerProperty<Item>(
        ctx, "x", [](Item& item) { return coordinate(item, &CRect::left); },
        [](Item& item, int32_t x) {
            if (CView* view = item.asView())
                moveView(item, CRect(view->getViewSize()).moveTo(x, view->getViewSize().top));
        });
    ok = ok && registerProperty<Item>(
                   ctx, "y", [](Item& item) { return coordinate(item, &CRect::top); },
                   [](Item& item, int32_t y) {
                       if (CView* view = item.asView())
                           moveView(item, CRect(view->getViewSize()).moveTo(view->getViewSize().left, y));
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "xcenter",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr ? static_cast<int32_t>(view->getViewSize().left) +
                                                    halfOf(view->getViewSize().getWidth())
                                              : 0;
                   },
                   [](Item& item, int32_t x) {
                       if (CView* view = item.asView())
                       {
                           const CRect& rect = view->getViewSize();
                           moveView(item, CRect(rect).moveTo(x - halfOf(rect.getWidth()), rect.top));
                       }
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "ycenter",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr ? static_cast<int32_t>(view->getViewSize().top) +
                                                    halfOf(view->getViewSize().getHeight())
                                              : 0;
                   },
                   [](Item& item, int32_t y) {
                       if (CView* view = item.asView())
                       {
                           const CRect& rect = view->getViewSize();
                           moveView(item, CRect(rect).moveTo(rect.left, y - halfOf(rect.getHeight())));
                       }
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "width",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr ? static_cast<int32_t>(view->getViewSize().getWidth()) : 0;
                   },
                   [](Item& item, int32_t width) {
                       if (CView* view = item.asView())
                           moveView(item, CRect(view->getViewSize()).setWidth(width));
                   });
    ok = ok && registerProperty<Item>(
                   ctx, "height",
                   [](Item& item) {
                       CView* view = item.asView();
                       return view != nullptr ? static_cast<int32_t>(view->getViewSize().getHeight()) : 0;
                   },
                   [](Item& item, int32_t height) {
                       if (CView* view = item.asView())
                           moveView(item, CRect(view->getViewSize()).setHeight(height));
                   });
    return ok;
}

bool registerTreeMembers(duk_context* ctx)
{
    bool ok = registerProperty<Item>(
        ctx, "variant", [](Item& item) { return item.getVariantText(); },
        [](Item& item, const std::string& variant) { item.setVariantText(variant); });
    ok = ok && registerProperty<Item>(
                   ctx, "userData", [](Item& item) { return item.getUserData(); },
                   [](Item& item, int32_t value) { item.setUserData(value); });
    ok = ok && registerMethod<Item>(ctx, "addTimer", [](Item& item, int32_t ms) { item.addTimer(ms); });
    ok = ok && registerMethod<Item>(ctx, "removeTimer", [](Item& item) { item.removeTimer(); });
    ok = ok && registerMethod<Item>(ctx, "destroy", [](Item& item) {
             CView* view = item.asView();
             CustomPluginUI* root = item.getRoot();
             // The root is the editor's own view: scripts cannot take it away.
             if (view == nullptr || dynamic_cast<CustomPluginUI*>(&item) != nullptr)
                 return;
             if (root != nullptr)
                 root->releaseLater(view);
             else if (auto* parent = dynamic_cast<CViewContainer*>(view->getParentView()))
                 parent->removeView(view, true);
             else
                 view->forget();
         });
    ok = ok && registerMethod<Item>(ctx, "getParent",
                                    [](Item& item) -> Item* { return dynamic_cast<Item*>(parentOf(item)); });
    ok = ok && registerMethod<Item>(ctx, "toFront", [](Item& item) {
             CView* view = item.asView();
             CViewContainer* parent = parentOf(item);
             if (parent == nullptr)
                 return;
             parent->removeView(view, false);
             parent->addView(view);
         });
    ok = ok && registerMethod<Item>(ctx, "click", [](Item& item) { clickAtCentre(item, kLButton); });
    ok = ok && registerMethod<Item>(ctx, "rightClick", [](Item& item) { clickAtCentre(item, kRButton); });
    ok = ok && registerMethod<Item>(ctx, "setModal", [](Item& item) {
             CustomPluginUI* root = item.getRoot();
             if (CFrame* frame = root != nullptr ? root->getFrame() : nullptr)
                 frame->setModalView(item.asView());
         });
    ok = ok && registerMethod<Item>(ctx, "clearModal", [](Item& item) {
             CustomPluginUI* root = item.getRoot();
             if (CFrame* frame = root != nullptr ? root->getFrame() : nullptr)
                 frame->setModalView(nullptr);
         });
    ok = ok && registerMethod<Item>(ctx, "refresh", [](Item& item) { item.refresh(); });
    ok = ok && registerMethod<Item>(ctx, "openFile", [](Item&, const std::string& path) { openFileWithSystem(path); });
    ok = ok && registerMethod<Item>(ctx, "getClipboardText", [](Item& item) {
             CustomPluginUI* root = item.getRoot();
             CFrame* frame = root != nullptr ? root->getFrame() : nullptr;
             return frame != nullptr ? frame->getClipboard() : std::string();
         });
    ok = ok && registerMethod<Item>(ctx, "startDrag", [](Item& item) {
             if (CustomPluginUI* root = item.getRoot())
             {
                 root->getDragPackage().item = &item;
                 root->getDragPackage().view = item.asView();
             }
         });
    ok = ok && registerMethod<Item>(ctx, "toFrameX", [](Item& item, int32_t x) {
             CView* view = item.asView();
             if (view == nullptr)
                 return x;
             CPoint point(x, 0);
             return static_cast<int32_t>(view->localToFrame(point).x);
         });
    ok = ok && registerMethod<Item>(ctx, "toFrameY", [](Item& item, int32_t y) {
             CView* view = item.asView();
             if (view == nullptr)
                 return y;
             CPoint point(0, y);
             return static_cast<int32_t>(view->localToFrame(point).y);
         });
    ok = ok && registerMethod<Item>(ctx, "getProperty",
                                    [](Item& item, const std::string& key) { return item.getVariantString(key, ""); });
    return ok;
}

} // namespace

bool registerCustomPanelItemScriptMembers(duk_context* ctx)
{
    return registerValueMembers(ctx) && registerFlagMembers(ctx) && registerParameterMembers(ctx) &&
           registerGeometryMembers(ctx) && registerTreeMembers(ctx);
}

} // namespace Tamber
