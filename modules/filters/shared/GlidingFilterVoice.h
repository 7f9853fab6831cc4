#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "modules/filters/shared/PendingVoiceReset.h"

namespace Znt::Filter {

// What the voices of the gliding analog-model filters (the driven low-pass, the OTA
// and the SH-101) share: stereo, deaf to note-offs, glides that snap to their targets
// when a voice starts, and settings changes that reach the voice as a reset at the
// start of its next block, on the audio thread, never while it renders.
template <class Module>
class GlidingFilterVoice : public ZntPlugin::ZntVoice
{
public:
    explicit GlidingFilterVoice(Module* module) : ZntPlugin::ZntVoice(module), filter(module) {}

    int getNumChannels() override { return 2; }
    /** A filter keeps filtering after its key is released. */
    void noteOff(int, int, int) override {}
    /** New glide times and switches take effect through a reset at the start of the next block. Any thread. */
    void settingsChanged() override { pendingReset.request(); }
    /** The modulation of a global start, then every glide snaps to its target: a new voice does not glide. */
    void applyInitialModulations() override
    {
        ZntPlugin::ZntVoice::applyInitialModulations();
        snapGlides();
    }
    void reset() override { clearState(); }

protected:
    /** Glide coefficients from the settings, every glide on its target, the core's coefficients from the targets. */
    virtual void snapGlides() noexcept = 0;

    /** First thing in render: the reset a settings change asked for. */
    void applyPendingReset()
    {
        if (pendingReset.take())
            clearState();
    }

    /** From clearState: a reset asked for before this one is answered by it. */
    void forgetPendingReset() noexcept { pendingReset.clear(); }

    Module* filter;

private:
    PendingVoiceReset pendingReset;
};

} // namespace Znt::Filter
