#pragma once

#include "ui/scripted/CustomPanelItem.h"
#include "ui/toolkit/meters/ChannelVuLed.h"

#include <string>

namespace Znt {

// The scripted level LED ("VuLed"): a film strip of the item's class whose
// brightness follows one channel of the plug-in's output level while it is on screen.
// Skin: "backgroundBitmap" (per variant), "position", "numFrames" (2; 0 or less reads
// as 1), "hasHover" (false), "channel" (0), "scaling" (1.0).
//
// Threads: the UI thread.
class CustomChannelVuLed : public Tamber::CustomPanelItem, public Tamber::ChannelVuLed<&Tamber::CustomClassName>
{
public:
    explicit CustomChannelVuLed(const std::string& className);

    /** The item's init, then the strip, size, place and meter settings from the skin. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        Tamber::CustomPluginUI* root) override;

    /** The view's attach, then the plug-in's output meter. */
    bool attached(VSTGUI::CView* parent) override;
    /** No meter, then the view's removal. */
    bool removed(VSTGUI::CView* parent) override;

    /** The class's "backgroundBitmap" of a variant, read once for the process. */
    VSTGUI::CBitmap* getBackgroundBitmap(const char* variant) const;
    VSTGUI::CBitmap* getVariantBitmap(const char* variant) const override { return getBackgroundBitmap(variant); }
};

} // namespace Znt
