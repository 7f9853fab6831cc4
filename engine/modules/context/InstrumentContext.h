#pragma once

#include "framework/modulation/ModulationLink.h"
#include "framework/plugin/InternalPlugin.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <string>

namespace Tamber {
class IBlockSizeBuffers;
class TuningScale;
} // namespace Tamber

namespace Znt {

class ModuleEvents;
class ProjectContext;
class ZntExpansion;
class ZntPlugin;

// What modules need of the instrument they live in: the instance's hub and uid
// registry, the project, the bookkeeping of modules that come, go and are copied,
// the pause protocol, the modulation-link pool, the render buffers and the tuning
// scale. The instrument (ZntInstrument) implements it; the module library knows
// nothing else of the instrument. A module without an instrument (in tools) gets
// null and uses the defaults of each service.
//
// Threads: everything but the render buffers, the current output buffers, the
// tuning scale and the pitch-bend range is for the UI thread; those are read on the
// audio thread.
class InstrumentContext
{
public:
    virtual ~InstrumentContext() = default;

    /** The instance's engine hub; the modules' framework hub too. */
    virtual ModuleEvents* getModuleEvents() const noexcept = 0;
    /** The registry of live modules by uid. */
    virtual Tamber::InternalPluginRegistry* getModuleRegistry() const noexcept = 0;
    /** The loaded project; null when there is none. */
    virtual ProjectContext* getProject() const noexcept = 0;

    /** A module was bound to the instrument (an effects bus joins the bus list). */
    virtual void registerModule(ZntPlugin* module) = 0;
    /** A module is going: the instrument and the project forget it. */
    virtual void unregisterModule(ZntPlugin* module) = 0;
    /** The instrument's modules or layout changed: listeners refresh on the UI thread. */
    virtual void notifyChangedAsync(bool force) = 0;
    /** A placed copy of an instrument-level module with new uids; null when the instrument cannot hold one. */
    virtual ZntPlugin* duplicateModule(ZntPlugin* module) = 0;
    /** Raises the copy counter and answers the new value (the prefix of copied uids). */
    virtual std::uint64_t nextCopyCount() noexcept = 0;
    /** True while the instrument applies a state or preset (the audio thread is held off). */
    virtual bool isSettingState() const noexcept = 0;
    /**
     * Whether script text carried in a module state that is read now may run: a
     * state the instrument applies from a host chunk, a user preset or a quick slot
     * is not the product's own, and its scripts are ignored.
     */
    virtual bool runsStateScripts() const noexcept = 0;
    /**
     * A state being read names a module (by its registry key) that no factory makes:
     * the module is left out, and the instrument names every such key once the state
     * is applied. Nothing by default (tools without an instrument).
     */
    virtual void reportUnknownModule(const std::string& key) { (void)key; }
    /**
     * A state being read holds a member it could not take (what names the member and
     * why: a kind other than expected, a member no module has, a link or a clone that did
     * not take): the member is left out, and the instrument names every such member once
     * the state is applied, with the unknown modules. Nothing by default.
     */
    virtual void reportUnusableMember(const std::string& what) { (void)what; }
    /**
     * Whether module may take state, a program state (or with settingsOnly its settings
     * alone), that a script or a panel preset gives it after it was built: false, with the
     * instrument's alert, when the instrument's modules would then take more memory than a
     * state's may. Any state by default.
     */
    virtual bool admitsModuleState(ZntPlugin& module, const picojson::value& state, bool settingsOnly)
    {
        (void)module;
        (void)state;
        (void)settingsOnly;
        return true;
    }

    /** Makes the audio thread skip blocks until the matching resume; returns once no block runs. Pauses nest. */
    virtual void suspendProcessing() noexcept = 0;
    /** Undoes one suspendProcessing. */
    virtual void resumeProcessing() noexcept = 0;

    /** The pool that modulator voices take their links from. */
    virtual Tamber::ModulationLinkPool& getLinkPool() noexcept = 0;
    /** A modulator loaded a state carrying count links. */
    virtual void addModulationLinkCount(std::uint64_t count) noexcept = 0;

    /** Two output and two scratch channels of control-block length that layer voices render into. */
    virtual Tamber::IBlockSizeBuffers& getRenderBuffers() noexcept = 0;
    /** The output buffers of the block being processed; null outside a block. */
    virtual float** getCurrentOutputBuffers() const noexcept = 0;
    /** The instance's tuning scale, which module voices play in. */
    virtual Tamber::TuningScale& getTuningScale() noexcept = 0;
    /** Whole semitones of a full pitch bend up (up) or down; read on the audio thread. */
    virtual std::int32_t getPitchBendRange(bool up) const noexcept = 0;
    /** The expansion the current preset came from (UI thread); null when none is known. */
    virtual ZntExpansion* getCurrentPresetExpansion() const noexcept { return nullptr; }
    /** Keys the instrument holds now, counted before its modules see the note (audio thread). */
    virtual std::int32_t getHeldKeyCount() const noexcept = 0;
};

// Holds the instrument's audio thread off for a scope, so that the UI thread may
// change what voices walk; nothing without an instrument.
class ScopedProcessingSuspension
{
public:
    explicit ScopedProcessingSuspension(InstrumentContext* owner) noexcept : instrument(owner)
    {
        if (instrument != nullptr)
            instrument->suspendProcessing();
    }
    ~ScopedProcessingSuspension()
    {
        if (instrument != nullptr)
            instrument->resumeProcessing();
    }
    ScopedProcessingSuspension(const ScopedProcessingSuspension&) = delete;
    ScopedProcessingSuspension& operator=(const ScopedProcessingSuspension&) = delete;

private:
    InstrumentContext* instrument;
};

} // namespace Znt
