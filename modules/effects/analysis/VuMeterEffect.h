#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "framework/vu/VuMeterProvider.h"
#include "framework/vu/VuMeterProviderInterface.h"
#include "modules/effects/shared/ZntQmodSource.h"

#include <string>

namespace Znt {

// "@FXVU" ("Vu-Meter"): a two-channel peak meter anywhere in an effect rack. Meter
// displays bound to the module's name show its meter (in decibels when the settings
// ask for it), and the levels are also published as the control outputs "Peak L",
// "Peak R" and "Peak Mono". The meter measures only while a display holds it, so
// without one the outputs stay where they are. The audio passes unchanged.
//
// Threads: the voice feeds the meter on the audio thread; displays read its levels
// (relaxed atomics) and retain or release it on the UI thread.
class VuMeterEffect : public ModuleRow<VuMeterEffect, ZntEffect, "@FXVU">,
                      public Tamber::VuMeterProviderInterface,
                      public ZntQmodSource
{
public:
    // The module's own parameter, after those of every effect; it does nothing.
    enum Parameter
    {
        UnusedParameter = 5,
        NumParameters = 6
    };

    // The published control outputs, in registration order.
    enum Output
    {
        PeakLeftOutput = 0,  // "Peak L"
        PeakRightOutput = 1, // "Peak R"
        PeakMonoOutput = 2   // "Peak Mono": the larger of the two
    };

    // "pluginSettings": how displays read the meter.
    class VuMeterEffectSettings : public TableSettings<VuMeterEffectSettings>
    {
    public:
        VuMeterEffectSettings() { reset(); }
        static const SettingsFields<VuMeterEffectSettings>& fields();

        /** Levels at the bottom and the top of a display in decibel mode. */
        float dbMin, dbMax;
        /** Displays read decibels. */
        bool dbMode;
    };

    // One voice: feeds the module's meter and publishes its levels.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(VuMeterEffect* module) : StereoVoice(module), owner(module) {}

        /** Measures the frames and publishes the levels; writes no audio. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** Every level back to 0. */
        void reset() override;

    private:
        VuMeterEffect* owner;
    };

    VuMeterEffect(InstrumentContext* instrument, const std::string& name);
    ~VuMeterEffect() override;

    /** The settings' decibel range and mode reach the meter, then the voices are built. */
    Tamber::IVoiceManager* createVoiceManager() override;
    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;

    Tamber::VuMeterProvider* getVuMeterProvider() override { return &meter; }

    const VuMeterEffectSettings& meterSettings() const noexcept
    {
        return static_cast<const VuMeterEffectSettings&>(*getSettings());
    }

private:
    Tamber::VuMeterProvider meter{2};
};

} // namespace Znt
