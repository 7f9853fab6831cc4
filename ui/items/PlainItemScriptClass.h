#pragma once

#include "platform/script/Script.h"
#include "ui/scripted/CustomPanelItem.h"

#include <cstdint>
#include <string>

namespace Tamber {

/**
 * Installs a script class of an item made from a class name and a parameter index
 * whose prototype is chained to the item's: the common item members only.
 */
template <class Item>
bool registerPlainItemScriptClass(duk_context* ctx, const char* name)
{
    bool ok = Platform::Script::registerConstructorWith<Item>(
        ctx, name, [](const std::string& className, int32_t parameter) { return new Item(className, parameter); });
    return ok && Platform::Script::setBaseClass<CustomPanelItem, Item>(ctx);
}

} // namespace Tamber
