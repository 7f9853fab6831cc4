#pragma once

#include "ui/items/CustomZntItemWithStateWatch.h"
#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/meters/ChannelVuMeter.h"

#include <string>

namespace Znt {

// The scripted level meter ("VuMeter"): a bar meter with a peak marker over one
// channel of a level source named by the script: "plugin.input", "plugin.output" or
// an engine module that measures levels. The name is resolved when the meter is on
// screen; before a preset loads the meter lets go of its source (the preset may
// replace the module) and after every preset change it looks the name up again.
// Skin: "backgroundBitmap" (unlit above lit, per variant), "position", "hasHover"
// (false), "channel" (0), "scaling" (1.0), "peakColor", "peakBitmap".
//
// Threads: the UI thread.
class CustomChannelVuMeter : public CustomZntItemWithStateWatch<Tamber::CustomPanelItem>,
                             public Tamber::ChannelVuMeter<&Tamber::CustomClassName>
{
public:
    static constexpr const char* pluginInput = "plugin.input";
    static constexpr const char* pluginOutput = "plugin.output";

    explicit CustomChannelVuMeter(const std::string& className);

    /** The preset subscriptions, then the strip, size, place and meter settings from the skin. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;

    /** Looks the name up again, unless it was dropped as naming no source. */
    void onStateChanged() override;
    /** No source while the preset loads. */
    void onStateAboutToChange() override;

    /** The view's attach, then the stored source name is resolved. */
    bool attached(VSTGUI::CView* parent) override;
    /** No source (the name stays), then the view's removal. */
    bool removed(VSTGUI::CView* parent) override;

    /**
     * Names the level source. Off screen only the name is kept. On screen it is
     * resolved; a name that gives no source is forgotten (empty) and the meter shows
     * nothing. Either way the display starts again from 0.
     */
    void setProvider(const std::string& name);
    using ChannelVuMeterBase::setProvider;
    const std::string& getProviderName() const noexcept { return providerName_; }

    /** The class's "backgroundBitmap" of a variant, read once for the process. */
    VSTGUI::CBitmap* getBackgroundBitmap(const char* variant) const;
    VSTGUI::CBitmap* getVariantBitmap(const char* variant) const override { return getBackgroundBitmap(variant); }

    /** A level in decibels (20 log10), -1000 below 1e-5. */
    static float toDb(float level) noexcept;

private:
    Tamber::VuMeterProvider* resolve(const std::string& name) const;

    std::string providerName_;
};

} // namespace Znt
