/*
 * Adds a JSON wrapper to the base rack's saving and loading, and feeds one audio buffer through
 * the listed effects in order.
 */
#include "engine/modules/racks/EffectsStack.h"

namespace Znt {

EffectsStack::EffectsStack(InstrumentContext* instrument, void* owner) : ZntPluginRack<ZntEffect>(instrument, owner) {}

void EffectsStack::getState(picojson::value& out)
{
    picojson::value modules;
    ZntPluginRack<ZntEffect>::getState(modules);
    picojson::object wrapped;
    wrapped["a"] = std::move(modules);
    out = picojson::value(std::move(wrapped));
}

bool EffectsStack::setState(picojson::value& in)
{
    if (in.is<picojson::array>())
        return ZntPluginRack<ZntEffect>::setState(in);
    // Stays null unless "a" is found; the base rack refuses anything but an array before touching
    // its list, so the current effects survive.
    picojson::value modules;
    if (in.is<picojson::object>())
        if (const auto found = in.get<picojson::object>().find("a"); found != in.get<picojson::object>().end())
            modules = found->second;
    return ZntPluginRack<ZntEffect>::setState(modules);
}

void EffectsStack::renderInPlace(float** outputs, int offset, int frames)
{
    // The single walk keeps one list for the whole chain, even if an edit is published meanwhile.
    // Passing outputs as input too lets each effect process its predecessor's result.
    forEach([=](ZntEffect* effect) {
        if (!effect->isBypassed())
            effect->renderReplacing(outputs, outputs, offset, frames);
        else if (effect->rendersWhenBypassed())
            effect->renderBypassed(outputs, offset, frames);
    });
}

} // namespace Znt
