#include "ui/items/CustomFaderScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomFader.h"

#include <cstdint>
#include <string>

namespace Tamber {

bool registerFaderScriptClass(duk_context* ctx)
{
    using Fader = CustomFader;
    bool ok = Platform::Script::registerConstructorWith<Fader>(
        ctx, "Fader", [](const std::string& className, int32_t parameter) { return new Fader(className, parameter); });
    return ok && Platform::Script::setBaseClass<CustomPanelItem, Fader>(ctx);
}

} // namespace Tamber
