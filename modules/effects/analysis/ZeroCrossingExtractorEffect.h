#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/effects/ZntEffect.h"
#include "modules/effects/shared/ZntQmodSource.h"

#include <cstdint>
#include <string>

namespace Znt {

// "@ZCEXT": turns the polarity of its input into a gate. Once per render call it
// samples frame 0 of the left channel, the right one or their sum and publishes
// "ZeroCrossings": 1 while that sample is above zero, else 0, so the output changes
// each time the sampled signal crosses zero. The audio passes unchanged.
class ZeroCrossingExtractorEffect : public ModuleRow<ZeroCrossingExtractorEffect, ZntEffect, "@ZCEXT">,
                                    public ZntQmodSource
{
public:
    // The published control output.
    enum Output
    {
        GateOutput = 0 // "ZeroCrossings"
    };

    // Which input is sampled ("sourceSelection").
    enum Source
    {
        LeftSource = 0,
        RightSource = 1,
        BothSources = 2 // their sum; any other value samples 0
    };

    // "pluginSettings": the source.
    class ZeroCrossingExtractorSettings : public TableSettings<ZeroCrossingExtractorSettings>
    {
    public:
        ZeroCrossingExtractorSettings() { reset(); }
        static const SettingsFields<ZeroCrossingExtractorSettings>& fields();

        std::int64_t sourceSelection;
    };

    // One voice: samples frame 0 of each call.
    class Voice : public ZntPlugin::ZntVoice
    {
    public:
        explicit Voice(ZeroCrossingExtractorEffect* module) : ZntPlugin::ZntVoice(module), owner(module) {}

        int getNumChannels() override { return 2; }
        /** Publishes the polarity of frame 0, whatever the offset and count; writes no audio. */
        bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;

    private:
        ZeroCrossingExtractorEffect* owner;
    };

    ZeroCrossingExtractorEffect(InstrumentContext* instrument, const std::string& name);
    ~ZeroCrossingExtractorEffect() override;

    Tamber::IVoiceManager* createVoiceManager() override;

    const ZeroCrossingExtractorSettings& extractorSettings() const noexcept
    {
        return static_cast<const ZeroCrossingExtractorSettings&>(*getSettings());
    }
};

} // namespace Znt
