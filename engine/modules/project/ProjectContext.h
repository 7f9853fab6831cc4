#pragma once

#include "engine/project/divisions/TempoSyncDivisionsManager.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <string>

namespace Tamber {
class PluginDescription;
}

namespace Znt {

class ZntPlugin;

// What modules, layers and the instrument read of the loaded project while they
// run: the control rate, polyphony limits, pan compensation, per-module settings
// overrides, the tempo-division tables and the plug-in description. The project
// implements it; a module without a project uses the defaults of each answer.
// The values are written while the project loads and only read afterwards, on the
// UI and the audio thread.
class ProjectContext : public TempoSyncContext
{
public:
    /** Samples per control-rate tick (128 by default). */
    virtual int getControlBlockSize() const noexcept = 0;

    /** 1 / getControlBlockSize(), or 1 when the size is 0. */
    virtual float getInverseControlBlockSize() const noexcept = 0;

    /** "maxPolyphony": the largest layer polyphony (64 by default). */
    virtual std::int64_t getMaxPolyphony() const noexcept = 0;

    /** "maxLinuxPolyphony": the upper end of a layer's second voice limit (16 by default). */
    virtual std::int64_t getMaxLinuxPolyphony() const noexcept = 0;

    /** "voiceManagerPolyphonyScaling": voices preallocated per unit of polyphony (4 by default). */
    virtual std::int64_t getVoiceManagerPolyphonyScaling() const noexcept = 0;

    /** "panCenterGainCompensation": scale of the constant-power pan gains (1 by default). */
    virtual float getPanCenterGainCompensation() const noexcept = 0;

    /** "linearPanCenterGainCompensation": scale of the linear pan gains (1 by default). */
    virtual float getLinearPanCenterGainCompensation() const noexcept = 0;

    /**
     * The member key of the description's "overrideSettings" object: a module's
     * settings override by identifier; a JSON null when there is none.
     */
    virtual const picojson::value& getOverrideSetting(const std::string& key) const = 0;

    /** The instance's plug-in description; null when there is none. */
    virtual Tamber::PluginDescription* getPluginDescription() const = 0;

    /** A module is going: the project's per-module bookkeeping forgets it. */
    virtual void forgetModule(ZntPlugin* module) { (void)module; }

    // Settings only the instrument reads.

    /** "instrumentOutputGain": the gain of the instrument's level at full scale (1 by default). */
    virtual float getInstrumentOutputGain() const noexcept { return 1.0f; }
    /** "savePresetsAsParameters": states are the host parameters' values (false by default). */
    virtual bool getSavePresetsAsParameters() const noexcept { return false; }
    /** "silentDelayMsAfterPresetChanges": milliseconds of silence after a state is applied (0 by default). */
    virtual std::int64_t getSilentDelayMsAfterPresetChanges() const noexcept { return 0; }
    /** "reloadInitialTemplateWhenReceivingPreset": a parameter preset loads the initial template first. */
    virtual bool getReloadInitialTemplateWhenReceivingPreset() const noexcept { return false; }
    /** "ignoreSampleLoadsWhenLoadingTemplatePreset": samplers skip their data while the template loads. */
    virtual bool getIgnoreSampleLoadsWhenLoadingTemplatePreset() const noexcept { return false; }
};

} // namespace Znt
