#pragma once

#include "platform/gui/CRect.h"

#include <cstdint>

namespace VSTGUI {

class CFrame;

// What a frame asks of the editor that owns it: the edit gestures of its controls,
// the host's knob mode, and whether a new frame size may be taken.
class VSTGUIEditorInterface
{
public:
    virtual ~VSTGUIEditorInterface() = default;

    /** The editor's frame, or null while closed. */
    virtual CFrame* getFrame() const = 0;
    /** A control's edit gesture on parameter index starts. */
    virtual void beginEdit(int32_t index) { (void)index; }
    /** A control's edit gesture on parameter index ends. */
    virtual void endEdit(int32_t index) { (void)index; }
    /** The host's knob mode (0 circular, 1 relative circular, 2 linear). */
    virtual int32_t getKnobMode() const { return 0; }
    /** Asked before the frame changes size; false keeps the old size. */
    virtual bool beforeSizeChange(const CRect& newSize, const CRect& oldSize)
    {
        (void)newSize;
        (void)oldSize;
        return true;
    }
};

} // namespace VSTGUI
