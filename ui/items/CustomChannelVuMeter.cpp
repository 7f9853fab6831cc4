/*
 * Shows the level of a source that a script names, keeping the name and the resolved pointer
 * apart. The pointer is dropped before a preset loads and before the view is removed, while the
 * name stays and serves to find the source again. The string overload of setProvider stores and
 * resolves; the base class's pointer overload connects or disconnects.
 */
#include "ui/items/CustomChannelVuMeter.h"

#include "ui/items/CustomButtonProperties.h"
#include "ui/items/ItemEngineAccess.h"
#include "ui/items/LevelDisplaySkin.h"

#include <cmath>

namespace Znt {

using namespace VSTGUI;

CustomChannelVuMeter::CustomChannelVuMeter(const std::string& className)
{
    className_ = className;
}

CView* CustomChannelVuMeter::init(const picojson::value& json, const std::string& text, const std::string& className,
                                  Tamber::CustomPluginUI* root)
{
    CustomZntItemWithStateWatch::init(json, text, className, root);
    applyLevelDisplaySkin(*this, *this, *this, getBackgroundBitmap(Tamber::VARIANT_NONE), 2);
    // The fallback has alpha 0, so without a "peakColor" the marker's colour is fully transparent.
    setPeakColor(CustomPanelItem::getColor("peakColor", CColor{255, 255, 255, 0}));
    setPeakBitmap(CustomPanelItem::getVariantBitmap("peakBitmap", nullptr, Tamber::VARIANT_NONE));
    return this;
}

void CustomChannelVuMeter::onStateChanged()
{
    if (!providerName_.empty())
        setProvider(providerName_);
}

void CustomChannelVuMeter::onStateAboutToChange()
{
    // The pointer overload leaves providerName_ alone; calling the string overload with an empty
    // name would lose what onStateChanged needs.
    ChannelVuMeterBase::setProvider(nullptr);
}

bool CustomChannelVuMeter::attached(CView* parent)
{
    const bool result = ChannelVuMeter::attached(parent);
    setProvider(providerName_);
    return result;
}

bool CustomChannelVuMeter::removed(CView* parent)
{
    ChannelVuMeterBase::setProvider(nullptr);
    return ChannelVuMeter::removed(parent);
}

void CustomChannelVuMeter::setProvider(const std::string& name)
{
    // The argument may be providerName_ itself, as in attached and onStateChanged. The name must
    // therefore be resolved before the clear below, which would empty the argument too.
    providerName_ = name;
    if (!isAttached())
        return;
    Tamber::VuMeterProvider* provider = resolve(name);
    // A missing engine also ends up here. Once cleared, the name is not tried again after later
    // presets until a script sets it anew.
    if (provider == nullptr)
        providerName_.clear();
    ChannelVuMeterBase::setProvider(provider);
}

Tamber::VuMeterProvider* CustomChannelVuMeter::resolve(const std::string& name) const
{
    FrontEndEngine* engine = engineOf(*this);
    if (engine == nullptr || name.empty())
        return nullptr;
    // The two fixed names are tested before the modules, so a module with the same name cannot
    // take their place.
    if (name == pluginInput)
        return engine->getFrontEndVuMeter(true);
    if (name == pluginOutput)
        return engine->getFrontEndVuMeter(false);
    return engine->findFrontEndModuleVuMeter(name);
}

CBitmap* CustomChannelVuMeter::getBackgroundBitmap(const char* variant) const
{
    return Tamber::CustomButtonProperties::of(*this, variant).backgroundBitmap.get();
}

float CustomChannelVuMeter::toDb(float level) noexcept
{
    // ln(x) x 20 / ln(10).
    return level < 1e-5f ? -1000.0f : std::log(level) * 8.685889f;
}

} // namespace Znt
