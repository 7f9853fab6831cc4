/*
 * Registers the pitch wheel's constructor, which takes a skin class name and no parameter index,
 * then links its prototype to the knob's, so the knob's script properties are reachable on it.
 */
#include "ui/items/CustomPitchWheelScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomPitchWheel.h"

#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::setBaseClass;

bool registerPitchwheelScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomPitchWheel>(
        ctx, "Pitchwheel", [](const std::string& className) { return new CustomPitchWheel(className); });
    ok = ok && setBaseClass<Tamber::CustomKnob, CustomPitchWheel>(ctx);
    return ok;
}

} // namespace Znt
