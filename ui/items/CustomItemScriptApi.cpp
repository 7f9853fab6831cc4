#include "ui/items/CustomItemScriptApi.h"

#include "platform/gui/CButtonState.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "platform/script/Script.h"
#include "ui/items/CustomButton.h"
#include "ui/items/CustomCanvasScriptApi.h"
#include "ui/items/CustomDropDownMenu.h"
#include "ui/items/CustomEditableVectorBox.h"
#include "ui/items/CustomFader.h"
#include "ui/items/CustomKickButton.h"
#include "ui/items/CustomKnob.h"
#include "ui/items/CustomParameterDisplayer.h"
#include "ui/items/CustomScrollingContainer.h"
#include "ui/items/CustomTabContainer.h"
#include "ui/scripted/CustomContainer.h"
#include "ui/scripted/CustomMouseObserver.h"
#include "ui/scripted/CustomPluginUI.h"
#include "ui/scripted/OpenFileWithSystem.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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
    bool ok = registerProperty<Item>(ctx, "className", [](Item& item) { return item.getClassName(); }, nullptr);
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
    ok = ok && registerProperty<Item>(ctx, "isCommandDown", [](Item& item) { return (modifierBits(item) & 0x20) != 0; },
                                      nullptr);
    ok = ok && registerProperty<Item>(ctx, "isShiftDown", [](Item& item) { return (modifierBits(item) & 0x10) != 0; },
                                      nullptr);
    ok = ok && registerProperty<Item>(ctx, "isAltDown", [](Item& item) { return (modifierBits(item) & 0x40) != 0; },
                                      nullptr);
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
                       return view != nullptr
                                  ? static_cast<int32_t>(view->getViewSize().left) + halfOf(view->getViewSize().getWidth())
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
                       return view != nullptr
                                  ? static_cast<int32_t>(view->getViewSize().top) + halfOf(view->getViewSize().getHeight())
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
    ok = ok && registerMethod<Item>(ctx, "getParent", [](Item& item) -> Item* {
             return dynamic_cast<Item*>(parentOf(item));
         });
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

bool registerPanelClass(duk_context* ctx)
{
    using Platform::Script::registerConstructorWith;
    bool ok = registerConstructorWith<CustomContainer>(
        ctx, "Panel", [](const std::string& className) { return new CustomContainer(className); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, CustomContainer>(ctx);
    ok = ok && registerMethod<CustomContainer>(ctx, "addView",
                                               [](CustomContainer& panel, Item* item) { panel.addItem(item); });
    ok = ok && registerMethod<CustomContainer>(ctx, "registerView",
                                               [](CustomContainer& panel, Item* item) { panel.registerItem(item); });
    ok = ok && registerMethod<CustomContainer>(ctx, "removeView",
                                               [](CustomContainer& panel, Item* item) { panel.removeItem(item); });
    ok = ok && registerMethod<CustomContainer>(ctx, "removeAll", [](CustomContainer& panel) { panel.removeAllItems(); });
    return ok;
}

bool registerKnobClass(duk_context* ctx)
{
    using Knob = CustomKnob;
    bool ok = Platform::Script::registerConstructorWith<Knob>(
        ctx, "Knob", [](const std::string& className, int32_t parameter) { return new Knob(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Knob>(ctx);
    ok = ok && registerProperty<Knob>(
                   ctx, "secondaryArcStart", [](Knob& knob) { return knob.getSecondaryArcStart(); },
                   [](Knob& knob, float value) { knob.setSecondaryArcStart(value); });
    ok = ok && registerProperty<Knob>(
                   ctx, "secondaryArcEnd", [](Knob& knob) { return knob.getSecondaryArcEnd(); },
                   [](Knob& knob, float value) { knob.setSecondaryArcEnd(value); });
    // Script widths are used as given (not scaled) and change every knob of the class.
    ok = ok && registerProperty<Knob>(
                   ctx, "secondaryArcLineWidth", [](Knob& knob) { return knob.defaultProperties().secondaryArcLineWidth; },
                   [](Knob& knob, int32_t width) {
                       knob.defaultProperties().secondaryArcLineWidth = width;
                       knob.setDirty(true);
                   });
    ok = ok && registerProperty<Knob>(
                   ctx, "arcLineWidth", [](Knob& knob) { return knob.defaultProperties().arcLineWidth; },
                   [](Knob& knob, int32_t width) {
                       knob.defaultProperties().arcLineWidth = width;
                       knob.setDirty(true);
                   });
    ok = ok && registerProperty<Knob>(
                   ctx, "notifyOnEndEditOnly", [](Knob& knob) { return knob.getNotifyOnEndEditOnly(); },
                   [](Knob& knob, bool onEndOnly) { knob.setNotifyOnEndEditOnly(onEndOnly); });
    ok = ok && registerProperty<Knob>(
                   ctx, "knobMode", [](Knob& knob) { return knob.getKnobMode(); },
                   [](Knob& knob, int32_t mode) { knob.setKnobMode(mode); });
    return ok;
}

// "Button", "KickButton" and "Fader": the common item members only.
template <class Button>
bool registerPlainItemClass(duk_context* ctx, const char* name)
{
    bool ok = Platform::Script::registerConstructorWith<Button>(
        ctx, name, [](const std::string& className, int32_t parameter) { return new Button(className, parameter); });
    return ok && Platform::Script::setBaseClass<CustomPanelItem, Button>(ctx);
}

bool registerTextBoxClasses(duk_context* ctx)
{
    using Box = CustomEditableVectorBox;
    using Displayer = CustomParameterDisplayer;
    bool ok = Platform::Script::registerConstructorWith<Box>(
        ctx, "TextBox", [](const std::string& className, int32_t parameter) { return new Box(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Box>(ctx);
    // Writing the text redraws the box and calls nothing.
    ok = ok && registerProperty<Box>(
                   ctx, "text", [](Box& box) { return box.getText(); },
                   [](Box& box, const std::string& text) { box.setText(text); });
    ok = ok && registerMethod<Box>(ctx, "editText", [](Box& box) { box.editText(); });
    ok = ok && registerMethod<Box>(ctx, "getStringWidth",
                                   [](Box& box, const std::string& text) { return box.getStringWidth(text); });
    ok = ok && Platform::Script::registerConstructorWith<Displayer>(
                   ctx, "ParameterDisplayer",
                   [](const std::string& className, int32_t parameter) { return new Displayer(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<Box, Displayer>(ctx);
    ok = ok && registerProperty<Displayer>(
                   ctx, "showRawValue", [](Displayer& displayer) { return displayer.getShowRawValue(); },
                   [](Displayer& displayer, bool raw) { displayer.setShowRawValue(raw); });
    return ok;
}

bool registerDropDownClass(duk_context* ctx)
{
    using Menu = CustomDropDownMenu;
    bool ok = Platform::Script::registerConstructorWith<Menu>(
        ctx, "DropDown", [](const std::string& className, int32_t parameter) { return new Menu(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<CustomEditableVectorBox, Menu>(ctx);
    ok = ok && registerMethod<Menu>(ctx, "addEntry", [](Menu& menu, const std::string& label, float value) {
             menu.addEntry(label, value);
         });
    ok = ok && registerMethod<Menu>(ctx, "getEntry", [](Menu& menu, int32_t index) { return menu.getEntry(index); });
    ok = ok && registerMethod<Menu>(ctx, "clearEntries", [](Menu& menu) { menu.clearEntries(); });
    ok = ok && registerProperty<Menu>(
                   ctx, "prefix", [](Menu& menu) { return menu.getPrefix(); },
                   [](Menu& menu, const std::string& prefix) { menu.setPrefix(prefix); });
    ok = ok && registerProperty<Menu>(ctx, "currentValue", [](Menu& menu) { return menu.getCurrentValue(); }, nullptr);
    ok = ok && registerProperty<Menu>(ctx, "numEntries", [](Menu& menu) { return menu.getNumEntries(); }, nullptr);
    ok = ok && registerProperty<Menu>(
                   ctx, "current", [](Menu& menu) { return menu.getCurrent(); },
                   [](Menu& menu, int32_t index) { menu.setCurrent(index); });
    ok = ok && registerProperty<Menu>(
                   ctx, "menuButton", [](Menu& menu) { return menu.getMenuButton(); },
                   [](Menu& menu, int32_t mask) { menu.setMenuButton(mask); });
    ok = ok && registerProperty<Menu>(
                   ctx, "numItemsPerColumn", [](Menu& menu) { return menu.getItemsPerColumn(); },
                   [](Menu& menu, int32_t count) { menu.setItemsPerColumn(count); });
    ok = ok && registerProperty<Menu>(
                   ctx, "editButton", [](Menu& menu) { return menu.getEditButton(); },
                   [](Menu& menu, int32_t mask) { menu.setEditButton(mask); });
    ok = ok && registerProperty<Menu>(
                   ctx, "separators", [](Menu& menu) { return menu.getSeparators(); },
                   [](Menu& menu, const std::string& separators) { menu.setSeparators(separators); });
    return ok;
}

bool registerTabbedPanelClass(duk_context* ctx)
{
    using Tabs = CustomTabContainer;
    bool ok = Platform::Script::registerConstructorWith<Tabs>(
        ctx, "TabbedPanel", [](const std::string& className) { return new Tabs(className); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Tabs>(ctx);
    ok = ok && registerMethod<Tabs>(ctx, "addView", [](Tabs& panel, Item* item) { panel.addItem(item); });
    ok = ok && registerMethod<Tabs>(ctx, "removeView", [](Tabs& panel, Item* item) { panel.removeItem(item); });
    ok = ok && registerMethod<Tabs>(ctx, "removeAll", [](Tabs& panel) { panel.removeAllItems(); });
    ok = ok && registerMethod<Tabs>(ctx, "addTab", [](Tabs& panel, Item* item) { panel.addTabItem(item); });
    ok = ok && registerMethod<Tabs>(ctx, "getTab", [](Tabs& panel, int32_t index) { return panel.getTabItem(index); });
    ok = ok && registerProperty<Tabs>(ctx, "numTabs", [](Tabs& panel) { return panel.getNumTabs(); }, nullptr);
    ok = ok && registerProperty<Tabs>(
                   ctx, "activeTab", [](Tabs& panel) { return panel.getShownTab(); },
                   [](Tabs& panel, int32_t index) { panel.setActiveTab(index); });
    return ok;
}

bool registerScrollingPanelClass(duk_context* ctx)
{
    using Scroller = CustomScrollingContainer;
    bool ok = Platform::Script::registerConstructorWith<Scroller>(
        ctx, "ScrollingPanel", [](const std::string& className) { return new Scroller(className); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Scroller>(ctx);
    ok = ok && registerMethod<Scroller>(ctx, "addView", [](Scroller& panel, Item* item) { panel.addItem(item); });
    ok = ok && registerMethod<Scroller>(ctx, "removeView", [](Scroller& panel, Item* item) { panel.removeItem(item); });
    ok = ok && registerMethod<Scroller>(ctx, "removeAll", [](Scroller& panel) { panel.removeAll(true); });
    ok = ok && registerMethod<Scroller>(ctx, "setContainerSize", [](Scroller& panel, int32_t width, int32_t height) {
             panel.setContainerSize(CRect(0, 0, width, height), false);
         });
    ok = ok && registerProperty<Scroller>(
                   ctx, "hasHorizontalScrollbar",
                   [](Scroller& panel) { return panel.hasScrollbar(CScrollView::kHorizontalScrollbar); },
                   [](Scroller& panel, bool on) { panel.setHasScrollbar(CScrollView::kHorizontalScrollbar, on); });
    ok = ok && registerProperty<Scroller>(
                   ctx, "hasVerticalScrollbar",
                   [](Scroller& panel) { return panel.hasScrollbar(CScrollView::kVerticalScrollbar); },
                   [](Scroller& panel, bool on) { panel.setHasScrollbar(CScrollView::kVerticalScrollbar, on); });
    ok = ok && registerProperty<Scroller>(
                   ctx, "horizontalScroll",
                   [](Scroller& panel) { return Scroller::getScroll(panel.getHorizontalScrollbar()); },
                   [](Scroller& panel, float value) { panel.setScroll(panel.getHorizontalScrollbar(), value); });
    ok = ok && registerProperty<Scroller>(
                   ctx, "verticalScroll",
                   [](Scroller& panel) { return Scroller::getScroll(panel.getVerticalScrollbar()); },
                   [](Scroller& panel, float value) { panel.setScroll(panel.getVerticalScrollbar(), value); });
    return ok;
}

bool registerMouseObserverClass(duk_context* ctx)
{
    using Observer = CustomMouseObserver;
    bool ok = Platform::Script::registerConstructorWith<Observer>(
        ctx, "MouseObserver", [](CustomPluginUI* root, Item* item) { return new Observer(root, item); });
    // The destructor cuts the script object loose: a second "forget" is an invalid object.
    ok = ok && registerMethod<Observer>(ctx, "forget", [](Observer& observer) { delete &observer; });
    return ok;
}

} // namespace

bool registerCustomPanelItemScriptMembers(duk_context* ctx)
{
    return registerValueMembers(ctx) && registerFlagMembers(ctx) && registerParameterMembers(ctx) &&
           registerGeometryMembers(ctx) && registerTreeMembers(ctx);
}

bool registerCustomPluginUIScriptClass(duk_context* ctx)
{
    using Root = CustomPluginUI;
    bool ok = Platform::Script::setBaseClass<CustomContainer, Root>(ctx);
    ok = ok && registerMethod<Root>(ctx, "refreshControls", [](Root& root) { root.refreshControls(); });
    ok = ok && registerMethod<Root>(ctx, "getControls",
                                    [](Root& root, const std::string& className) { return root.getControls(className); });
    ok = ok && registerMethod<Root>(ctx, "showFileSelector",
                                    [](Root& root, const std::string& title, const std::string& initialPath, int32_t style,
                                       const std::vector<std::string>& types, bool multiple) {
                                        return root.showFileSelector(title, initialPath, style, types, multiple);
                                    });
    ok = ok && registerProperty<Root>(
                   ctx, "defaultWantChangesNotifications", [](Root& root) { return root.getDefaultWantChangesNotifications(); },
                   [](Root& root, bool wanted) { root.setDefaultWantChangesNotifications(wanted); });
    ok = ok && registerProperty<Root>(ctx, "initialWidth", [](Root& root) { return root.getInitialWidth(); }, nullptr);
    ok = ok && registerProperty<Root>(ctx, "initialHeight", [](Root& root) { return root.getInitialHeight(); }, nullptr);
    return ok;
}

bool registerCustomItemScriptClasses(duk_context* ctx)
{
    bool ok = registerCustomPanelItemScriptMembers(ctx);
    ok = registerPanelClass(ctx) && ok;
    ok = registerKnobClass(ctx) && ok;
    ok = registerPlainItemClass<CustomButton>(ctx, "Button") && ok;
    ok = registerPlainItemClass<CustomKickButton>(ctx, "KickButton") && ok;
    ok = registerPlainItemClass<CustomFader>(ctx, "Fader") && ok;
    ok = registerTextBoxClasses(ctx) && ok;
    ok = registerDropDownClass(ctx) && ok;
    ok = registerTabbedPanelClass(ctx) && ok;
    ok = registerScrollingPanelClass(ctx) && ok;
    ok = registerMouseObserverClass(ctx) && ok;
    ok = registerCanvasScriptClass(ctx) && ok;
    ok = registerCustomPluginUIScriptClass(ctx) && ok;
    return ok;
}

} // namespace Tamber
