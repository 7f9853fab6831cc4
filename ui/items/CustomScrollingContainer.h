#pragma once

#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/scrolling/ScrollingContainer.h"

#include <string>

namespace Tamber {

/** The scroll view under the scripted scrolling panel. */
using CustomScrollingContainerView = ScrollingContainer<&CustomClassName>;

// The scripted scrolling panel ("ScrollingPanel"): a window onto a larger content area
// into which scripts add items, with skinned scrollbars that scripts switch on and off
// and whose positions they read and set. A click that neither a child nor the script
// takes falls through to the views beneath (unlike a panel).
//
// Threads: the UI thread only.
class CustomScrollingContainer : public CustomPanelItem, public CustomScrollingContainerView
{
public:
    /** A panel laid out from the fixed class "CustomClass" until init. */
    CustomScrollingContainer();
    /** The same, of skin class className (nothing of it is read before init). */
    explicit CustomScrollingContainer(const std::string& className);

    /** Size, content, both scrollbars, their width and look, the background, then a "content" child. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** Gives the item its UI root when it has none; its view. */
    VSTGUI::CView* prepareItem(CustomPanelItem* item) { return prepareChild(item); }
    /** Script "addView": prepared, then into the content. */
    void addItem(CustomPanelItem* item);
    /** Script "removeView": the root lets the item go, then its view leaves the content, released. */
    void removeItem(CustomPanelItem* item);

    /** Style bit 1 or 2 on or off; the scrollbar is made or removed. */
    void setHasScrollbar(int32_t styleBit, bool on);
    bool hasScrollbar(int32_t styleBit) const noexcept { return (getStyle() & styleBit) != 0; }
    /** A scrollbar's value; 0 without the scrollbar. */
    static float getScroll(const VSTGUI::CScrollbar* bar);
    /** Sets a scrollbar's value clamped to 0..1 and scrolls the content to it; nothing without the scrollbar. */
    void setScroll(VSTGUI::CScrollbar* bar, float value);

    void onIdle() override { dispatchIdle(); }
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

private:
    // Scrollbars made after construction are drawn with the skin too.
    void useDrawer();
    void addContent(const picojson::value& content, const std::string& text);
};

} // namespace Tamber
