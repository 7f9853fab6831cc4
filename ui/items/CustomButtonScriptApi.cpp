#include "ui/items/CustomButtonScriptApi.h"

#include "ui/items/CustomButton.h"
#include "ui/items/PlainItemScriptClass.h"

namespace Tamber {

bool registerButtonScriptClass(duk_context* ctx)
{
    return registerPlainItemScriptClass<CustomButton>(ctx, "Button");
}

} // namespace Tamber
