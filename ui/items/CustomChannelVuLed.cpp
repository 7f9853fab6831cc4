/*
 * Joins a scripted panel item to a level LED. The skin is applied in init, the plug-in's output
 * meter is connected when the view is attached, and it is dropped again on removal.
 */
#include "ui/items/CustomChannelVuLed.h"

#include "ui/items/CustomButtonProperties.h"
#include "ui/items/ItemEngineAccess.h"
#include "ui/items/LevelDisplaySkin.h"

#include <algorithm>

namespace Znt {

using namespace VSTGUI;

CustomChannelVuLed::CustomChannelVuLed(const std::string& className)
{
    className_ = className;
}

CView* CustomChannelVuLed::init(const picojson::value& json, const std::string& text, const std::string& className,
                                Tamber::CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    // A strip of no frames or fewer would divide by nothing: it reads as one frame.
    const int32_t frames = std::max(1, CustomPanelItem::getInt("numFrames", 2));
    applyLevelDisplaySkin(*this, *this, *this, getBackgroundBitmap(Tamber::VARIANT_NONE), frames);
    return this;
}

bool CustomChannelVuLed::attached(CView* parent)
{
    const bool result = ChannelVuLed::attached(parent);
    FrontEndEngine* engine = engineOf(*this);
    // Without an engine the LED gets a null source rather than keeping an earlier one.
    setProvider(engine != nullptr ? engine->getFrontEndVuMeter(false) : nullptr);
    return result;
}

bool CustomChannelVuLed::removed(CView* parent)
{
    // The meter is let go before the base class takes the view down, so no pointer to it outlasts
    // the time on screen.
    setProvider(nullptr);
    return ChannelVuLed::removed(parent);
}

CBitmap* CustomChannelVuLed::getBackgroundBitmap(const char* variant) const
{
    // Lends the raw pointer; the cached record keeps the ownership.
    return Tamber::CustomButtonProperties::of(*this, variant).backgroundBitmap.get();
}

} // namespace Znt
