/*
 * Offers the drop-down to scripts as "DropDown", with the list handled through methods and the
 * selection and settings through properties. Property writes go through the menu's own setters, so
 * their side effects, such as a redraw for a new prefix, also apply to scripts.
 */
#include "ui/items/CustomDropDownMenuScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomDropDownMenu.h"

#include <cstdint>
#include <string>

namespace Tamber {

using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

bool registerDropDownScriptClass(duk_context* ctx)
{
    using Menu = CustomDropDownMenu;
    // A parameter index of -1 ties the menu to no parameter. The new object is handed over without
    // a reference being kept here.
    bool ok = Platform::Script::registerConstructorWith<Menu>(
        ctx, "DropDown",
        [](const std::string& className, int32_t parameter) { return new Menu(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<CustomEditableVectorBox, Menu>(ctx);
    ok = ok && registerMethod<Menu>(ctx, "addEntry", [](Menu& menu, const std::string& label, float value) {
             menu.addEntry(label, value);
         });
    ok = ok && registerMethod<Menu>(ctx, "getEntry", [](Menu& menu, int32_t index) { return menu.getEntry(index); });
    // "current" keeps its old number after clearing, so a script that rebuilds the list should set
    // the selection again.
    ok = ok && registerMethod<Menu>(ctx, "clearEntries", [](Menu& menu) { menu.clearEntries(); });
    ok = ok && registerProperty<Menu>(
                   ctx, "prefix", [](Menu& menu) { return menu.getPrefix(); },
                   [](Menu& menu, const std::string& prefix) { menu.setPrefix(prefix); });
    // Looked up in the list through the current index, so it can differ from the control's value
    // once a script has assigned "current".
    ok = ok && registerProperty<Menu>(
                   ctx, "currentValue", [](Menu& menu) { return menu.getCurrentValue(); }, nullptr);
    ok = ok && registerProperty<Menu>(
                   ctx, "numEntries", [](Menu& menu) { return menu.getNumEntries(); }, nullptr);
    // Reads -1 until an entry has been chosen, matched by a value or set here.
    ok = ok && registerProperty<Menu>(
                   ctx, "current", [](Menu& menu) { return menu.getCurrent(); },
                   [](Menu& menu, int32_t index) { menu.setCurrent(index); });
    ok = ok && registerProperty<Menu>(
                   ctx, "menuButton", [](Menu& menu) { return menu.getMenuButton(); },
                   [](Menu& menu, int32_t mask) { menu.setMenuButton(mask); });
    // The count is read when a click builds the menu, so a change shows in the next pop-up.
    ok = ok && registerProperty<Menu>(
                   ctx, "numItemsPerColumn", [](Menu& menu) { return menu.getItemsPerColumn(); },
                   [](Menu& menu, int32_t count) { menu.setItemsPerColumn(count); });
    // Matters for presses that share no bit with "menuButton", which is tested first.
    ok = ok && registerProperty<Menu>(
                   ctx, "editButton", [](Menu& menu) { return menu.getEditButton(); },
                   [](Menu& menu, int32_t mask) { menu.setEditButton(mask); });
    // The write has to go through setSeparators, because the entry tree holds a pointer to the
    // characters and must be given the new one.
    ok = ok && registerProperty<Menu>(
                   ctx, "separators", [](Menu& menu) { return menu.getSeparators(); },
                   [](Menu& menu, const std::string& separators) { menu.setSeparators(separators); });
    return ok;
}

} // namespace Tamber
