/*
 * Makes the level LED constructible from scripts under the name "VuLed" and chains it to the panel
 * item, adding no members of its own.
 */
#include "ui/items/CustomChannelVuLedScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomChannelVuLed.h"

#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::setBaseClass;

bool registerVuLedScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomChannelVuLed>(
        ctx, "VuLed", [](const std::string& className) { return new CustomChannelVuLed(className); });
    ok = ok && setBaseClass<Tamber::CustomPanelItem, CustomChannelVuLed>(ctx);
    return ok;
}

} // namespace Znt
