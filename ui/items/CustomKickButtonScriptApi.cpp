#include "ui/items/CustomKickButtonScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomKickButton.h"

#include <cstdint>
#include <string>

namespace Tamber {

bool registerKickButtonScriptClass(duk_context* ctx)
{
    using Kick = CustomKickButton;
    bool ok = Platform::Script::registerConstructorWith<Kick>(
        ctx, "KickButton", [](const std::string& className, int32_t parameter) { return new Kick(className, parameter); });
    return ok && Platform::Script::setBaseClass<CustomPanelItem, Kick>(ctx);
}

} // namespace Tamber
