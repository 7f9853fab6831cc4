#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "modules/modulators/shared/OutputDisplay.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "lMAC", "Macro": four knobs that drive other modules' parameters through links.
// Each knob is smoothed at the control rate and published as one output; settings
// make a knob a switch or bipolar, give it discrete steps with their texts, a
// script that runs when it is switched on, or the display of the parameter it
// drives. In linked mode the first knob ties the third to the second.
class ZntMacroControl : public ModuleKit<ZntMacroControl, ZntModulator, "lMAC">
{
public:
    static constexpr int numKnobs = 4;

    enum Parameter
    {
        Knob1 = 7, // output 1 ("V1" unless renamed)
        Knob2 = 8,
        Knob3 = 9,
        Knob4 = 10,
        NumParameters = 11
    };

    // The per-knob settings ("k1", "d1", "s1", "t1", "dt1", "dtu1", "dtp1" …) and the linked mode.
    class ZntMacroControlSettings : public ZntPlugin::Settings
    {
    public:
        struct Knob
        {
            std::int64_t controlType = 0; // 1, 2: switch; 3, 5: bipolar; others continuous
            std::string actionScript;     // runs (on the UI thread) when the knob is set above 0.5
            float smoothingTimeMs = 0.0f;
            OutputDisplay display; // steps, link or borrowed display of the knob
        };

        ZntMacroControlSettings() { reset(); }
        void getState(picojson::value& out) override;
        bool setState(picojson::value& in) override;
        using ZntPlugin::Settings::setState;
        void reset() override;
        /** What each output's display names. */
        void listStateMembers(StateMembers& members) override;

        std::array<Knob, numKnobs> knobs;
        bool linkedMode = false;
        bool disconnectKnob2InLinkedMode = true;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntMacroControl* module) : ModulatorVoice(module), macro(module) {}

        void setParameter(int index, float value, float previous) override;
        /** Outputs at their idle values, the modulator start, then every knob snaps to its target. */
        void start() override;
        /** New smoothing coefficients; every knob jumps to its target. */
        void settingsChanged() override;
        /** One control tick of the four smoothers. */
        void notifySource() override;
        float getOutputValue(unsigned output) override { return output < numKnobs ? outputs[output] : 0.0f; }

        const Tamber::Dsp::Smoother& getKnob(int knob) const noexcept { return knobs[static_cast<std::size_t>(knob)]; }

    private:
        void setKnob(int knob, float value) noexcept;

        ZntMacroControl* macro;
        std::array<float, numKnobs> outputs{};
        std::array<Tamber::Dsp::Smoother, numKnobs> knobs;
    };

    ZntMacroControl(InstrumentContext* instrument, const std::string& name);
    ~ZntMacroControl() override;

    /** Knobs are named after their outputs. */
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool isParameterBipolar(int index) override;
    /** A switch knob snaps to 0 or 1. */
    void adjustParameterValue(int index, float& value) override;
    /** A knob shows its link's target, a borrowed parameter display, its step text or its percentage. */
    std::string getParameterDisplay(int index, float value) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    int getNumModulationOutputs() override { return numKnobs; }
    std::string getModulationOutputName(int index) override;
    bool hasCustomOutputNames() override { return true; }

    bool isLinkedMode() const noexcept { return macroSettings().linkedMode; }
    bool isKnob2DisconnectedInLinkedMode() const noexcept { return macroSettings().disconnectKnob2InLinkedMode; }
    std::int64_t getControlType(int knob) const noexcept;
    /** Steps of a knob's list minus one, or 100 without a list. */
    int getControlSteps(int knob) const noexcept;
    float getSmoothingTime(int knob) const noexcept;
    /** The four knobs' control types, knob 1 first. */
    std::vector<std::int64_t> getControlTypes() const;
    /** Sets the first types (further knobs keep theirs), then every voice snaps (the script's "controlTypes"). UI
     * thread. */
    void setControlTypes(const std::vector<std::int64_t>& types);
    /** getControlSteps of the four knobs, knob 1 first. */
    std::vector<std::int32_t> getControlStepsList() const;

    /** "controlTypes" (read and write) and "controlSteps" (read only) on the modulators' script class. */
    static bool registerScriptClass(duk_context* ctx);

    /** Runs knob's action script on the UI thread: posted from any other thread, the knob as the call's argument. */
    void postActionScript(int knob) noexcept;

    const ZntMacroControlSettings& macroSettings() const noexcept
    {
        return static_cast<const ZntMacroControlSettings&>(*getSettings());
    }
};

} // namespace Znt
