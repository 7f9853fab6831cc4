#pragma once

#include <cstdint>

namespace Tamber {

// What the engine's VST2 face tells its editor beyond the plain AEffEditor calls.
// The engine editor implements it next to its toolkit base; an editor without it
// simply hears nothing of these.
class VstEditorHooks
{
public:
    virtual ~VstEditorHooks() = default;

    /** The host has opened the editor inside its window (after open). */
    virtual void onEditorOpened() {}

    /** The host is closing the editor (before close). */
    virtual void onEditorClosed() {}

    /** Processing was suspended (true) or resumed (false) by the host. */
    virtual void setSuspended(bool suspended) { (void)suspended; }

    /** The host's mouse-wheel request; the answer goes back to the host. */
    virtual intptr_t onMouseWheel(float distance)
    {
        (void)distance;
        return 0;
    }
};

} // namespace Tamber
