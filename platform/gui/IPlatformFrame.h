#pragma once

#include "platform/gui/CRect.h"
#include "platform/gui/IPlatformTextEdit.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VSTGUI {

class CFrame;
class CNewFileSelector;
class COptionMenu;

/** Where a pop-up menu's choice was made: the menu (root or a submenu) and the item's index in it. */
struct PlatformOptionMenuResult
{
    COptionMenu* menu = nullptr;
    int32_t index = -1;
};

/** Mouse cursors a frame can show. */
enum CCursorType : int32_t
{
    kCursorDefault = 0,
    kCursorWait,
    kCursorHSize,
    kCursorVSize,
    kCursorSizeAll,
    kCursorNESWSize,
    kCursorNWSESize,
    kCursorCopy,
    kCursorNotAllowed,
    kCursorHand,
    kCursorIBeam,
};

// The window-system side of an open frame: a native child window inside the host's
// window that shows the frame and feeds it the pointer and the keys.
class IPlatformFrame
{
public:
    virtual ~IPlatformFrame() = default;

    /**
     * The window of frame inside the host's native window parent (an X11 window id on
     * Linux); null when the window system refuses.
     */
    static std::unique_ptr<IPlatformFrame> create(CFrame& frame, void* parent);

    /** Schedules a redraw of rect (frame coordinates). */
    virtual void invalidRect(const CRect& rect) = 0;
    /** Resizes the window. */
    virtual void setSize(const CRect& size) = 0;
    virtual void setCursor(CCursorType cursor) = 0;
    /** The system clipboard's text, empty when it has none. */
    virtual std::string getClipboardText() const = 0;
    virtual void setClipboardText(const std::string& text) = 0;

    /**
     * Shows menu at where (frame coordinates) and waits for the choice; no menu in
     * the result when nothing was chosen. A window system without menus chooses nothing.
     */
    virtual PlatformOptionMenuResult popupMenu(COptionMenu& menu, const CPoint& where)
    {
        (void)menu;
        (void)where;
        return {};
    }
    /** A native text field for callback's view, placed and styled by it; null when there is none. */
    virtual std::unique_ptr<IPlatformTextEdit> createTextEdit(IPlatformTextEditCallback& callback)
    {
        (void)callback;
        return nullptr;
    }
    /** The system's file dialog of style (CNewFileSelector::Style); null when there is none. */
    virtual CNewFileSelector* createFileSelector(int32_t style)
    {
        (void)style;
        return nullptr;
    }
};

} // namespace VSTGUI
