#include "ui/items/CustomKickButtonScriptApi.h"

#include "ui/items/CustomKickButton.h"
#include "ui/items/PlainItemScriptClass.h"

namespace Tamber {

bool registerKickButtonScriptClass(duk_context* ctx)
{
    return registerPlainItemScriptClass<CustomKickButton>(ctx, "KickButton");
}

} // namespace Tamber
