#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/utility/ZntUtility.h"
#include "framework/timer/DeferredUiCall.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "lppres", "Panel Preset": one parameter, "Preset", that selects the panel preset
// of another module. The control is linked by uid to its target, lists the
// target's panel presets, and whenever "Preset" is set loads the one the value
// selects into the target. Hosts, scripts and the editor thus switch a module's
// panel preset through an ordinary parameter.
//
// The target is remembered by uid and serial number and found again at every use,
// so a target removed without notice is never reached.
//
// Threads: "Preset" is set on any thread; loading always runs on the UI thread: at
// once during the instrument's preset load or when set there, otherwise at the next
// main-timer tick, with the value set last.
class ZntPanelPresetControl : public ModuleKit<ZntPanelPresetControl, ZntUtility, "lppres">
{
public:
    enum Parameter
    {
        Preset = 3, // the selected panel preset, first at 0, last at 1
        NumParameters = 4
    };

    class Voice : public ZntUtility::UtilityVoice
    {
    public:
        using UtilityVoice::UtilityVoice;
    };

    ZntPanelPresetControl(InstrumentContext* instrument, const std::string& name);
    ~ZntPanelPresetControl() override;

    /** The module start, then the hub's rename and removal events keep the link. */
    void start() override;
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** "Preset" loads the preset it selects into the target; the base stores the value. */
    void setParameter(int index, float value) override;
    /** "Preset" shows the selected preset's name; empty without presets. */
    std::string getParameterDisplay(int index, float value) override;
    /** The module state, and "targetPlugin" while linked. */
    void getState(picojson::value& out) override;
    /** Takes "targetPlugin" (empty when absent) and unlinks; the after-load pass links. */
    bool setState(picojson::value& in) override;
    using ZntUtility::setState;
    /** Adds "targetPlugin", written only while linked. */
    void listStateMembers(StateMembers& members) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    /** Pass 1 links to the module of that name and lists its panel presets; an unknown name is cleared. */
    void cachePresetParameters(int pass) override;

    /** Links to module under name and lists its panel presets from the project's main content; null unlinks. */
    void bindTarget(ZntPlugin* module, const std::string& name);
    /** The index of the preset value v selects among count names. */
    static std::size_t presetIndexFor(float v, std::size_t count) noexcept;

    /** The linked target if it still lives, else null (UI thread). */
    ZntPlugin* getControlledModule() const;
    const std::string& getTargetPlugin() const noexcept { return targetPlugin; }
    const std::vector<std::string>& getPanelPresetNames() const noexcept { return panelPresetNames; }
    Tamber::DeferredUiCall& getLoader() noexcept { return loader; }

private:
    void loadSelected(float value);
    void unlink() noexcept;

    std::string targetPlugin;
    std::int64_t targetSerial = 0;
    std::atomic<bool> linked{false};
    std::vector<std::string> panelPresetNames;
    std::atomic<float> requestedValue{0.0f};
    Tamber::DeferredUiCall loader;
};

} // namespace Znt
