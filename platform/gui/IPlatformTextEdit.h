#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CRect.h"

#include <string>

namespace VSTGUI {

class CFontDesc;

// What a native text field asks of the view it edits, and tells it.
class IPlatformTextEditCallback
{
public:
    virtual ~IPlatformTextEditCallback() = default;

    /** Where the field goes, in frame coordinates. */
    virtual CRect platformGetSize() const = 0;
    virtual std::string platformGetText() const = 0;
    virtual CHoriTxtAlign platformGetHoriTxtAlign() const = 0;
    virtual CColor platformGetBackColor() const = 0;
    virtual CColor platformGetFontColor() const = 0;
    /** The font, or null for the system's. */
    virtual CFontDesc* platformGetFont() const = 0;
    /** The user changed the text. */
    virtual void platformTextDidChange() = 0;
    /** The field ends: Return (returnPressed), Escape or the focus going elsewhere. */
    virtual void platformLooseFocus(bool returnPressed) = 0;
};

// A native single-line text field over a view. Destroying it takes it off the screen.
class IPlatformTextEdit
{
public:
    virtual ~IPlatformTextEdit() = default;

    virtual std::string getText() const = 0;
    /** Replaces the text; no change is reported for it. */
    virtual void setText(const std::string& text) = 0;
    /** Takes the callback's look and place again. */
    virtual void updateLook() = 0;
};

} // namespace VSTGUI
