#include "ui/items/CustomButtonScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomButton.h"

#include <cstdint>
#include <string>

namespace Tamber {

bool registerButtonScriptClass(duk_context* ctx)
{
    using Button = CustomButton;
    bool ok = Platform::Script::registerConstructorWith<Button>(
        ctx, "Button", [](const std::string& className, int32_t parameter) { return new Button(className, parameter); });
    return ok && Platform::Script::setBaseClass<CustomPanelItem, Button>(ctx);
}

} // namespace Tamber
