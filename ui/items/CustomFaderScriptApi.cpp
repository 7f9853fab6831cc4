#include "ui/items/CustomFaderScriptApi.h"

#include "ui/items/CustomFader.h"
#include "ui/items/PlainItemScriptClass.h"

namespace Tamber {

bool registerFaderScriptClass(duk_context* ctx)
{
    return registerPlainItemScriptClass<CustomFader>(ctx, "Fader");
}

} // namespace Tamber
