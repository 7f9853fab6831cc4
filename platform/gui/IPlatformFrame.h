#pragma once

#include "platform/gui/CRect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VSTGUI {

class CFrame;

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
};

} // namespace VSTGUI
