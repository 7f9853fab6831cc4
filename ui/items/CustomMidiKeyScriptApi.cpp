/*
 * Links the key's script prototype straight to the panel item's and returns whether that worked.
 */
#include "ui/items/CustomMidiKeyScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomMidiKey.h"

namespace Znt {

using Platform::Script::setBaseClass;

bool registerMidiKeyScriptClass(duk_context* ctx)
{
    return setBaseClass<Tamber::CustomPanelItem, CustomMidiKey>(ctx);
}

} // namespace Znt
