#pragma once

#include "platform/gui/CBitmap.h"
#include "ui/toolkit/named/NamedObject.h"
#include "ui/toolkit/scrolling/IScrollingContainer.h"
#include "ui/toolkit/scrolling/ScrollbarDrawer.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <string>

namespace Tamber {

// A scroll container built from its skin class Name: its rectangle, "workspaceSize",
// "scrollbarWidth", "workspaceBackgroundBitmap", "autohideScrollbars" and
// "backgroundColor", with skinned scrollbars.
template <const char* const* Name>
class ScrollingContainer : public IScrollingContainer, public ScrollbarDrawer
{
public:
    using Skin = NamedObject<Name>;

    /** The view from the skin, with style (both scrollbars, no frame by default). */
    explicit ScrollingContainer(int32_t style = kHorizontalScrollbar | kVerticalScrollbar | kDontDrawFrame)
        : ScrollingContainer(classRect(), Skin::getPoint("workspaceSize", VSTGUI::CPoint()), style,
                             classScrollbarWidth())
    {
    }

    /** The view at size with a content size, style and scrollbar width, the rest from the skin. */
    ScrollingContainer(const VSTGUI::CRect& size, const VSTGUI::CPoint& contentSize, int32_t style,
                       VSTGUI::CCoord scrollbarWidth)
        : IScrollingContainer(size, contentSize, scrollbarWidth, style)
    {
        loadProperties(*Name);
        if (VSTGUI::CBitmap* bitmap = Skin::getBitmap("workspaceBackgroundBitmap", nullptr))
        {
            setContainerSize(VSTGUI::CRect(0.0, 0.0, bitmap->getWidth(), bitmap->getHeight()), false);
            setBackground(bitmap);
            sc_->setBackground(bitmap);
        }
        if (Skin::getBool("autohideScrollbars", false))
            setStyle(getStyle() | kAutoHideScrollbars);
        setBackgroundColor(Skin::getColor("backgroundColor", VSTGUI::kTransparentCColor));
        if (vsb_ != nullptr)
            vsb_->setDrawer(this);
        if (hsb_ != nullptr)
            hsb_->setDrawer(this);
    }

private:
    static VSTGUI::CRect classRect()
    {
        const std::string templateName = GuiProperties::getInstance()->getString(std::string(*Name) + ".template");
        const VSTGUI::CRect fallback = templateName.empty() ? VSTGUI::CRect(0.0, 0.0, 1.0, 1.0)
                                                            : GuiProperties::getInstance()->getRect(templateName);
        return GuiProperties::getInstance()->getRect(*Name, fallback);
    }
    static VSTGUI::CCoord classScrollbarWidth()
    {
        return Skin::getInt("scrollbarWidth", GuiProperties::getInstance()->getInt("scrollbarWidth", 10));
    }
};

} // namespace Tamber
