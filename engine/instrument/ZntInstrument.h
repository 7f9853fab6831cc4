#pragma once

#include "engine/instrument/PluginEvents.h"
#include "engine/instrument/PluginsRegistryHolder.h"
#include "engine/modules/base/ZntPluginsContainer.h"
#include "engine/modules/context/InstrumentContext.h"
#include "framework/events/ScopedCallbacksHolder.h"
#include "framework/modulation/ModulationLink.h"
#include "framework/plugin/IBlockSizeBuffers.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/plugin/UniqueName.h"
#include "framework/tuning/TuningScale.h"
#include "platform/CpuPause.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

class ProjectContext;
class ZntPlugin;

// The engine's sound-producing object: it holds the registry of every live module
// of the instance, the list of effect buses, the tuning scale, the pool of
// modulation links, the render buffers of its layers, and the suspend protocol
// that lets the UI thread edit what the audio thread reads. Every module keeps a
// pointer to its instrument and reaches through it (InstrumentContext, the part
// of the instrument modules know) the instance's event hub, uid registry and
// project.
class ZntInstrument
    : public PluginsRegistryHolder
    , public Tamber::InternalPlugin
    , public ZntPluginsContainer
    , public picoevents::ScopedCallbacksHolder
    , public InstrumentContext
{
public:
    /** Modulation links preallocated when the description does not say. */
    static constexpr std::int64_t defaultLinkPoolSize = 512;

    /**
     * An instrument on the instance's hub, reading project (may be null: defaults),
     * registered under name in its own registry, whose name maker appends "_" to a
     * taken uid.
     */
    ZntInstrument(PluginEvents* hub, ProjectContext* project, const std::string& name);
    ~ZntInstrument() override;

    /** A fresh uid from the local time, unique within the process (UI thread). */
    static std::string makeUniqueName() { return Tamber::makeUniqueName(); }

    // Framework operations ------------------------------------------------------------

    /** Framework start, then the render buffers sized to the control block. */
    void start() override;
    /** The project's control block length; 128 without a project. */
    int getControlBlockSize() override;
    float getInverseControlBlockSize() override;
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 2; }
    /** "@ZntInstrument". */
    std::string getPath() override;
    /** ".ZntInstrument". */
    std::string getPluginName() override;

    // Container face ------------------------------------------------------------------

    /** The instrument holds no oscillators: null. */
    ZntPlugin* addOscillator(const std::string& id, const std::string& name) override;
    /** The registered module of that uid, when its identifier is id (any identifier when id is empty). */
    ZntPlugin* findModule(const std::string& id, const std::string& name) override;
    Tamber::InternalPlugin* getContainerOwner() override { return this; }

    // Services of the modules (InstrumentContext) -------------------------------------------

    /** The instance's engine hub. */
    ModuleEvents* getModuleEvents() const noexcept override { return pluginEvents; }
    Tamber::InternalPluginRegistry* getModuleRegistry() const noexcept override { return getRegistry(); }
    /** The loaded project; null when there is none. */
    ProjectContext* getProject() const noexcept override { return project; }
    /** A module bound to the instrument: an effects bus (flag 0x80) joins the bus list. */
    void registerModule(ZntPlugin* module) override;
    /** A module going: the project forgets it and it leaves the bus list. */
    void unregisterModule(ZntPlugin* module) override;
    /** Raises instrumentUpdated with the instrument on the UI thread (at once there unless forced). */
    void notifyChangedAsync(bool force) override;
    /** A placed copy of an instrument-level module with new uids; null when the instrument cannot hold one. */
    ZntPlugin* duplicateModule(ZntPlugin* module) override;
    /** Raises the copy counter and answers the new value (the prefix of copied uids). */
    std::uint64_t nextCopyCount() noexcept override { return ++copyCounter; }
    /** True while the instrument applies a state or preset. */
    bool isSettingState() const noexcept override { return settingState; }

    /**
     * Makes the audio thread skip blocks until the matching resumeProcessing; returns
     * once no block is running. Any thread but the audio thread. Pauses nest.
     */
    void suspendProcessing() noexcept override
    {
        pauseCount.fetch_add(1);
        while (inUseCount.load() != 0)
            Platform::cpuPause();
    }

    /** Undoes one suspendProcessing. */
    void resumeProcessing() noexcept override
    {
        while (inUseCount.load() != 0)
            Platform::cpuPause();
        pauseCount.fetch_sub(1);
    }

    /** Audio thread, before a block: true when it may run. Always pair with leaveProcessingBlock. */
    bool enterProcessingBlock() noexcept
    {
        inUseCount.fetch_add(1);
        return pauseCount.load() <= 0;
    }

    /** Audio thread, after the block (run or skipped). */
    void leaveProcessingBlock() noexcept { inUseCount.fetch_sub(1); }

    /** True while blocks are skipped. */
    bool isProcessingSuspended() const noexcept { return pauseCount.load() > 0; }

    /** The pool that modulator voices take their links from. */
    Tamber::ModulationLinkPool& getLinkPool() noexcept override { return linkPool; }
    /** A modulator adds the links of a state it loads. */
    void addModulationLinkCount(std::uint64_t count) noexcept override { modulationLinkCount += count; }

    /** Two output and two scratch channels of control-block length that layer voices render into. */
    Tamber::IBlockSizeBuffers& getRenderBuffers() noexcept override { return renderBuffers; }
    /** The output buffers of the block being processed; null outside a block. */
    float** getCurrentOutputBuffers() const noexcept override { return outputBuffers; }
    /** The instance's tuning scale, which module voices play in. */
    Tamber::TuningScale& getTuningScale() noexcept override { return tuningScale; }

    // The instrument's own ---------------------------------------------------------------------

    /** The instance's engine hub, with the instrument's own events. */
    PluginEvents* getPluginEvents() const noexcept { return pluginEvents; }
    std::uint64_t getCopyCount() const noexcept { return copyCounter; }
    /** Links created since the last load. */
    std::uint64_t getModulationLinkCount() const noexcept { return modulationLinkCount; }
    void setCurrentOutputBuffers(float** buffers) noexcept { outputBuffers = buffers; }
    void setSettingState(bool state) noexcept { settingState = state; }

    /** Calls f (ZntPlugin*) for every listed bus, under the list's reader count (any thread). */
    template <class F>
    void forEachBus(F&& f)
    {
        BusListWalk walk(*this);
        for (ZntPlugin* bus : *walk.list)
            f(bus);
    }

    /** Number of listed buses. */
    std::size_t getNumBuses()
    {
        BusListWalk walk(*this);
        return walk.list->size();
    }

private:
    using BusList = std::vector<ZntPlugin*>;

    // A reader of the bus list for the length of a scope.
    struct BusListWalk
    {
        explicit BusListWalk(ZntInstrument& owner) noexcept : instrument(owner)
        {
            instrument.busListReaders.fetch_add(1);
            list = instrument.busList.load();
        }
        ~BusListWalk() { instrument.busListReaders.fetch_sub(1); }
        BusListWalk(const BusListWalk&) = delete;
        BusListWalk& operator=(const BusListWalk&) = delete;

        ZntInstrument& instrument;
        const BusList* list;
    };

    // Edits the bus list in place while a state is applied (the audio thread is held
    // off), otherwise on a copy published in place of the old list.
    template <class Edit>
    void editBusList(Edit&& edit);

    PluginEvents* pluginEvents;
    ProjectContext* project;
    std::atomic<BusList*> busList;
    std::atomic<std::uint64_t> busListReaders{0};
    std::atomic<std::uint64_t> inUseCount{0};
    std::atomic<std::int32_t> pauseCount{0};
    std::uint64_t copyCounter = 0;
    float** outputBuffers = nullptr;
    Tamber::IBlockSizeBuffers renderBuffers{4, 0};
    Tamber::TuningScale tuningScale;
    std::uint64_t modulationLinkCount = 0;
    Tamber::ModulationLinkPool linkPool;
    bool settingState = false;
};

} // namespace Znt
