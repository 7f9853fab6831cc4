/*
 * Registers the displayer's constructor, taking a skin class and a parameter index, links it to
 * the text box's prototype and adds one property, stopping at the first failure.
 */
#include "ui/items/CustomParameterDisplayerScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomParameterDisplayer.h"

#include <cstdint>
#include <string>

namespace Tamber {

using Platform::Script::registerProperty;

bool registerParameterDisplayerScriptClass(duk_context* ctx)
{
    using Box = CustomEditableVectorBox;
    using Displayer = CustomParameterDisplayer;
    bool ok = Platform::Script::registerConstructorWith<Displayer>(
        ctx, "ParameterDisplayer",
        [](const std::string& className, int32_t parameter) { return new Displayer(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<Box, Displayer>(ctx);
    // The displayer's init overwrites this flag from the skin class, so a script's choice holds
    // only when made after init.
    ok = ok && registerProperty<Displayer>(
                   ctx, "showRawValue", [](Displayer& displayer) { return displayer.getShowRawValue(); },
                   [](Displayer& displayer, bool raw) { displayer.setShowRawValue(raw); });
    return ok;
}

} // namespace Tamber
