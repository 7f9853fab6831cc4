/*
 * Registers the mod wheel's constructor, which takes no parameter index, then links its prototype
 * to the knob's, so scripts reach the knob's properties on the wheel too.
 */
#include "ui/items/CustomModWheelScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomModWheel.h"

#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::setBaseClass;

bool registerModwheelScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomModWheel>(
        ctx, "Modwheel", [](const std::string& className) { return new CustomModWheel(className); });
    ok = ok && setBaseClass<Tamber::CustomKnob, CustomModWheel>(ctx);
    return ok;
}

} // namespace Znt
