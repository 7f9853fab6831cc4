#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/StereoVoice.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "modules/effects/shared/ZntQmodSource.h"

#include <cstdint>
#include <string>

namespace Znt {

// "@RMSEST": estimates the RMS level of the left channel, the right one or both with
// a one-pole running mean of squares whose time constant is its "Window", and
// publishes it as its control output "RMS". A single channel counts twice, so that a
// full-scale sine reads 1.0 on one channel as on both. The audio passes unchanged.
class RmsEstimationEffect : public ModuleKit<RmsEstimationEffect, ZntEffect, "@RMSEST">, public ZntQmodSource
{
public:
    // The estimator's own parameter, after those of every effect.
    enum Parameter
    {
        Window = 5, // time constant of the running mean: "minWindow".."maxWindow" ms
        NumParameters = 6
    };

    // The published control output.
    enum Output
    {
        RmsOutput = 0 // "RMS": the estimate, at most 1
    };

    // Which input is measured ("sourceSelection").
    enum Source
    {
        LeftSource = 0,
        RightSource = 1,
        BothSources = 2 // the sum of both squares; any other value measures nothing
    };

    // "pluginSettings": the source and the range of the window.
    class RmsEstimationSettings : public TableSettings<RmsEstimationSettings>
    {
    public:
        RmsEstimationSettings() { reset(); }
        static const SettingsFields<RmsEstimationSettings>& fields();

        std::int64_t sourceSelection;
        float minWindow, maxWindow;
    };

    // One estimator: the running mean of squares.
    class Voice : public StereoVoice<>
    {
    public:
        explicit Voice(RmsEstimationEffect* module) : StereoVoice(module), estimator(module) {}

        /** Runs the mean over the frames and publishes its root; writes no audio. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
        /** The window's coefficient at the module's rate. */
        void setParameter(int index, float value, float previous) override;
        /** The mean starts afresh; the published value stays until the next block. */
        void reset() override { meanSquare = 1e-25f; }

        float getCoefficient() const noexcept { return coefficient; }

    private:
        RmsEstimationEffect* estimator;
        float coefficient = 0.99546486f;
        // Offset by the 1e-25 added to every square, which keeps it off denormals.
        float meanSquare = 1e-25f;
    };

    RmsEstimationEffect(InstrumentContext* instrument, const std::string& name);
    ~RmsEstimationEffect() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    std::string getParameterDisplay(int index, float value) override;

    /** The window in ms of a normalised value, through the settings as they are now. */
    float windowMs(float x) const noexcept;

    const RmsEstimationSettings& estimationSettings() const noexcept
    {
        return static_cast<const RmsEstimationSettings&>(*getSettings());
    }
};

} // namespace Znt
