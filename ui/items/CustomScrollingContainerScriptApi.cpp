/*
 * Publishes the scroll view to Duktape scripts as "ScrollingPanel", through small lambdas that
 * forward to CustomScrollingContainer. The constructor is registered first, then the link to the
 * item's class, then the members. Each step runs only if those before it succeeded, so the first
 * failure skips the rest and becomes the result.
 */
#include "ui/items/CustomScrollingContainerScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomScrollingContainer.h"

#include <cstdint>
#include <string>

namespace Tamber {

using namespace VSTGUI;
using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

bool registerScrollingPanelScriptClass(duk_context* ctx)
{
    using Scroller = CustomScrollingContainer;
    using Item = CustomPanelItem;
    // The script's argument is only stored as the class name; the skin is read later, in init.
    bool ok = Platform::Script::registerConstructorWith<Scroller>(
        ctx, "ScrollingPanel", [](const std::string& className) { return new Scroller(className); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Scroller>(ctx);
    ok = ok && registerMethod<Scroller>(ctx, "addView", [](Scroller& panel, Item* item) { panel.addItem(item); });
    ok = ok && registerMethod<Scroller>(ctx, "removeView", [](Scroller& panel, Item* item) { panel.removeItem(item); });
    ok = ok && registerMethod<Scroller>(ctx, "removeAll", [](Scroller& panel) { panel.removeAll(true); });
    // The content always starts at 0,0, and false means that the scroll view is not asked to keep
    // the currently visible area in view.
    ok = ok && registerMethod<Scroller>(ctx, "setContainerSize", [](Scroller& panel, int32_t width, int32_t height) {
             panel.setContainerSize(CRect(0, 0, width, height), false);
         });
    // The getter reads the style bit and the setter changes that bit alone, so switching one bar
    // leaves the other as it was.
    ok = ok && registerProperty<Scroller>(
                   ctx, "hasHorizontalScrollbar",
                   [](Scroller& panel) { return panel.hasScrollbar(CScrollView::kHorizontalScrollbar); },
                   [](Scroller& panel, bool on) { panel.setHasScrollbar(CScrollView::kHorizontalScrollbar, on); });
    ok = ok && registerProperty<Scroller>(
                   ctx, "hasVerticalScrollbar",
                   [](Scroller& panel) { return panel.hasScrollbar(CScrollView::kVerticalScrollbar); },
                   [](Scroller& panel, bool on) { panel.setHasScrollbar(CScrollView::kVerticalScrollbar, on); });
    // The bar is looked up at each access, since switching it off and on may replace it. With no
    // bar a read gives 0 and a write does nothing; a written 1.5 is stored as 1.
    ok = ok && registerProperty<Scroller>(
                   ctx, "horizontalScroll",
                   [](Scroller& panel) { return Scroller::getScroll(panel.getHorizontalScrollbar()); },
                   [](Scroller& panel, float value) { panel.setScroll(panel.getHorizontalScrollbar(), value); });
    ok = ok &&
         registerProperty<Scroller>(
             ctx, "verticalScroll", [](Scroller& panel) { return Scroller::getScroll(panel.getVerticalScrollbar()); },
             [](Scroller& panel, float value) { panel.setScroll(panel.getVerticalScrollbar(), value); });
    return ok;
}

} // namespace Tamber
