/*
 * Registers the LED's constructor, which takes a skin class name and no parameter index, then
 * links its prototype to the button's; a failed registration skips the link and returns false.
 */
#include "ui/items/CustomMidiInputLedScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomMidiInputLed.h"

#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::setBaseClass;

bool registerMidiInputLedScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomMidiInputLed>(
        ctx, "MidiInputLed", [](const std::string& className) { return new CustomMidiInputLed(className); });
    ok = ok && setBaseClass<Tamber::CustomButton, CustomMidiInputLed>(ctx);
    return ok;
}

} // namespace Znt
