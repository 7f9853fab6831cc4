#pragma once

#include "engine/modules/base/ZntPlugin.h"
#include "framework/modulation/ModulationTarget.h"
#include "framework/voices/IVoiceWithFadeout.h"

#include <cstdint>

namespace Tamber {
class TuningScale;
}

namespace Znt {

// The base of every module voice: a fading voice of the module's voice manager
// and, at once, the modulation target of the module's parameters. Its target
// values are the voice's working copy of the parameters: the module's values when
// the voice starts, then changed by parameter changes and by modulation. When the
// module has a custom feedback effect, each voice owns one voice of it (its child
// voice), which processes this voice's output.
//
// Audio thread, except construction (the module's createVoiceManager) and the
// walks the module makes while the audio thread is held off.
class ZntPlugin::ZntVoice : public Tamber::IVoiceWithFadeout, public Tamber::ModulationTarget
{
public:
    /** A voice of module, with a working copy of each of its parameters. */
    explicit ZntVoice(ZntPlugin* module);
    ~ZntVoice() override;

    /** The modulation pass, then the child voice's. */
    void applyModulations() override;
    /**
     * applyModulations, except that a voice of a global module, which every note of its
     * parent's module holds, runs it only once between two control ticks of its module.
     */
    void applyModulationsOncePerTick();
    /** Marks the module's voices as linked (its ticks pass them from now on), then links. */
    void addConnection(Tamber::ModulationLink* link) override;
    /** Whether the parent voice's pass runs this voice's (else its module's tick does). */
    virtual bool isModulatedByParent() const noexcept { return observer != nullptr; }
    /** Takes the module's values, restarts the child voice, sends every parameter, clears the state. */
    void start() override;
    void suspend() override { resetToFresh(); }
    void resume() override {}
    /** Drops the incoming links, tells the parent voice and releases the child voice. */
    void finish() override;
    void observedVoiceDestroyed(Tamber::IVoice* voice) override;
    void observedVoiceFinished(Tamber::IVoice* voice) override;
    void observedVoiceStarted(Tamber::IVoice* voice) override { (void)voice; }

    /** The module's current value of a parameter. */
    virtual float getOwnerParameter(int index);
    virtual bool isOwnerParameterBipolar(int index);
    /** The module's settings changed. */
    virtual void settingsChanged() {}
    /** clearState, every working value to setParameter, clearState again. */
    virtual void applyAllParameters();
    virtual void setBlockSize(int frames) { (void)frames; }
    virtual void resetAfterProgramChange() { clearState(); }
    /** The modulation pass of a voice without parent, right after a global start. */
    virtual void applyInitialModulations();
    /** A new working value from modulation: sent to setParameter when it changed. */
    void setModulation(int index, float value) override;
    /** Pulses the child voice's bypass when the module is bypassed and the child's module is not. */
    virtual void setBypassed(bool bypassed);
    /** The note changed (legato, pitch wheel): layer voices pass it to their oscillators. */
    virtual void pitchChanged(float value) { (void)value; }
    /** Once per control block while the module follows the host tempo. */
    virtual void setTempo(float bpm) { (void)bpm; }
    virtual void setTempoSync(bool on) { (void)on; }
    /** Rendered instead of render while the module is bypassed and renders when bypassed. */
    virtual void renderBypassed(float** outputs, int offset, int frames) noexcept
    {
        (void)outputs;
        (void)offset;
        (void)frames;
    }
    /** This voice when id is its module's serial number, else the child voice's answer, else null. */
    virtual ZntVoice* findVoiceOfModule(std::int64_t id);
    /** Concrete voices clear their DSP state (every start does). */
    virtual void clearState() {}
    /**
     * clearState, and what the voice keeps from note to note on purpose (filters that carry
     * over): the DSP part of a reset (resetToFresh), which leaves the voice's sound as a
     * fresh one's. Audio thread too: no allocation, no lock.
     */
    virtual void clearForReset() { clearState(); }
    /**
     * What a reset calls (resetAllVoices, the host's suspend): the modulated working values
     * back to the module's own (endModulations), then clearForReset, which snaps the DSP
     * onto them. A glide would otherwise start from what the last pass made of the sources'
     * outputs before the reset. Audio thread too: no allocation, no lock.
     */
    void resetToFresh();

    // The modulation target's view: the module's own values.
    float getParameterValue(int index) override;
    bool isParameterBipolar(int index) override;

    /** The instrument's tuning scale, or the default scale without an instrument. */
    const Tamber::TuningScale& getTuningScale() const;

    /** The working value of a parameter; 0 outside. */
    float getWorkingValue(int index) const noexcept { return getModulationSafe(index); }

    /** The module this voice belongs to. */
    ZntPlugin* getModule() const noexcept { return module; }

    /** The feedback effect's voice that processes this voice; null when none. */
    ZntVoice* getChildVoice() const noexcept { return childVoice; }

    /** The voice this one plays under, or null. */
    Tamber::IVoice* getParentVoice() const noexcept { return observer; }

    /** A parameter value reached the voice through a change or modulation; concrete voices map it onto their DSP. */
    void setParameter(int index, float value, float previous) override;

protected:
    friend class ZntPlugin;

    // Stores a new working value; a NaN copy always counts as changed.
    bool replaceWorkingValue(int index, float value, float& previous) noexcept;

    // Updates the module's modulated copy when this voice is its newest (or the module plays none).
    void publishModulatedValue(int index, float value);

    // Releases the child voice back to its manager and forgets it.
    void releaseChildVoice();

    float getModulationSafe(int index) const noexcept
    {
        return index >= 0 && static_cast<std::size_t>(index) < values_.size() ? values_[static_cast<std::size_t>(index)]
                                                                              : 0.0f;
    }

    ZntPlugin* module;
    ZntVoice* childVoice = nullptr;

private:
    // The module's control tick of the last once-per-tick pass, when there was one since start.
    std::uint32_t passTick = 0;
    bool passedSinceStart = false;
};

} // namespace Znt

namespace Znt {

// The loops of the walks below, over a manager the caller already holds.
namespace detail {

template <class F>
void forEachActiveVoiceOf(Tamber::IVoiceManager& manager, F& f)
{
    for (unsigned i = 0, n = manager.getNumActiveVoices(); i < n; ++i)
        if (Tamber::IVoice* voice = manager.getActiveVoice(i))
            f(static_cast<ZntPlugin::ZntVoice&>(*voice));
}

template <class F>
void forEachVoiceOf(Tamber::IVoiceManager& manager, F& f)
{
    forEachActiveVoiceOf(manager, f);
    for (std::size_t i = 0, n = manager.getPool().getTop(); i < n; ++i)
        if (Tamber::IVoice* voice = manager.getPoolVoice(i))
            f(static_cast<ZntPlugin::ZntVoice&>(*voice));
}

} // namespace detail

template <class F>
void ZntPlugin::forEachActiveVoice(F&& f) const
{
    Reader manager(this);
    if (manager)
        detail::forEachActiveVoiceOf(*manager.get(), f);
}

template <class F>
void ZntPlugin::forEachVoice(F&& f) const
{
    Reader manager(this);
    if (manager)
        detail::forEachVoiceOf(*manager.get(), f);
}

template <class F>
void ZntPlugin::forEachVoiceUnguarded(F&& f) const
{
    if (Tamber::IVoiceManager* manager = peekVoiceManager())
        detail::forEachVoiceOf(*manager, f);
}

} // namespace Znt
