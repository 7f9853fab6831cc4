#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <string>

namespace Znt {

// "@SMO", "Smoother": glides towards its own "Amount" and publishes the glided
// value. Whatever arrives at "Amount" as a step (the host, a script, a link from
// another modulator) leaves as an exponential glide of "Time"; a started voice
// begins at its target.
class ZntSmoother : public ModuleKit<ZntSmoother, ZntModulator, "@SMO">
{
public:
    enum Parameter
    {
        Time = 7,   // minDelayTime + (maxDelayTime − minDelayTime) × v³ ms
        Amount = 8, // the value the output glides to
        NumParameters = 9
    };

    // "pluginSettings": the glide time range in milliseconds, and whether "Amount"
    // shows the value it produces at its link target.
    class SmootherSettings : public TableSettings<SmootherSettings>
    {
    public:
        SmootherSettings() { reset(); }
        static const SettingsFields<SmootherSettings>& fields();

        float minDelayTime;
        float maxDelayTime;
        bool displayFromTarget;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntSmoother* module) : ModulatorVoice(module), owner(module) {}

        void setParameter(int index, float value, float previous) override;
        /** The modulator start, then the glide sits at "Amount" already. */
        void start() override;
        /** One control tick of the glide. */
        void notifySource() override;
        float getOutputValue(unsigned) override { return output; }

        const Tamber::Dsp::Smoother& getGlide() const noexcept { return glide; }

    private:
        ZntSmoother* owner;
        Tamber::Dsp::Smoother glide;
        float output = 0.0f;
    };

    ZntSmoother(InstrumentContext* instrument, const std::string& name);
    ~ZntSmoother() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** No parameter is bipolar, "Mod amount" included. */
    bool isParameterBipolar(int) override { return false; }
    std::string getParameterDisplay(int index, float value) override;
    /** The program state, then the coefficient a fixed glide time gives. */
    bool readState(picojson::value& in, bool fullState) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}

    /** The glide time in milliseconds of a "Time" value. */
    float getGlideTime(float v) const noexcept;
    /** The per-tick coefficient of a glide of milliseconds. */
    float coefficientFor(float milliseconds);
    /** The coefficient voices use while the two times are equal. */
    float getFixedCoefficient() const noexcept { return fixedCoefficient; }

    const SmootherSettings& smootherSettings() const noexcept
    {
        return static_cast<const SmootherSettings&>(*getSettings());
    }

private:
    // A jump until a program state with equal times sets it.
    float fixedCoefficient = 0.0f;
};

} // namespace Znt
