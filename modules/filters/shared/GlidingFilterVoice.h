#pragma once

#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/ZntPlugin.h"
#include "modules/filters/shared/FilterVoice.h"
#include "modules/filters/shared/PendingVoiceReset.h"

namespace Znt::Filter {

// What the voices of the gliding analog-model filters (the driven low-pass, the OTA
// and the SH-101) share: stereo, deaf to note-offs, glides that snap to their targets
// when a voice starts, and settings changes that reach the voice as a reset at the
// start of its next block, on the audio thread, never while it renders. Each has a
// gliding cutoff (normalised frequency, cycles per sample) and a gliding resonance,
// whose value each filter scales its own way.
template <class Module>
class GlidingFilterVoice : public FilterVoice<>
{
public:
    explicit GlidingFilterVoice(Module* module) : FilterVoice<>(module), filter(module) {}

    /** New glide times and switches take effect through a reset at the start of the next block. Any thread. */
    void settingsChanged() override { pendingReset.request(); }
    /** The modulation of a global start, then every glide snaps to its target: a new voice does not glide. */
    void applyInitialModulations() override
    {
        ZntPlugin::ZntVoice::applyInitialModulations();
        snapGlides();
    }

    const Tamber::Dsp::Smoother& getCutoffSmoother() const noexcept { return cutoff; }
    const Tamber::Dsp::Smoother& getRezSmoother() const noexcept { return resonance; }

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

    /** The cutoff glides to the frequency of a normalised Cutoff value. */
    void setCutoffTarget(float value) noexcept
    {
        cutoff.setTarget(filter->cutoffToFrequency(value) * filter->getInverseSampleRate());
    }

    /** From snapGlides: the glide times of the settings, then cutoff and resonance on their targets. */
    void snapCutoffAndResonance() noexcept
    {
        const float rate = filter->getSampleRate();
        cutoff.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(filter->getCutoffSmoothingTimeMs(), rate));
        resonance.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(filter->getRezSmoothingTimeMs(), rate));
        cutoff.snap();
        resonance.snap();
    }

    Module* filter;
    Tamber::Dsp::Smoother cutoff;
    Tamber::Dsp::Smoother resonance;

private:
    PendingVoiceReset pendingReset;
};

} // namespace Znt::Filter
