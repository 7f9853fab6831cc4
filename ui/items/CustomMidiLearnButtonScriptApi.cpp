/*
 * Registers the learn button's constructor, which takes a skin class name alone, then links its
 * prototype to the button's; the link is tried only if the registration succeeded, and the result
 * covers both.
 */
#include "ui/items/CustomMidiLearnButtonScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomMidiLearnButton.h"

#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::setBaseClass;

bool registerMidiLearnButtonScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomMidiLearnButton>(
        ctx, "MidiLearnButton", [](const std::string& className) { return new CustomMidiLearnButton(className); });
    ok = ok && setBaseClass<Tamber::CustomButton, CustomMidiLearnButton>(ctx);
    return ok;
}

} // namespace Znt
