#include "ui/items/CustomKeyboardScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomKeyboard.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::registerMethod;
using Platform::Script::registerProperty;
using Platform::Script::setBaseClass;

bool registerKeyboardScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomKeyboard>(
        ctx, "Keyboard", [](const std::string& className) { return new CustomKeyboard(className); });
    ok = ok && setBaseClass<Tamber::CustomPanelItem, CustomKeyboard>(ctx);
    ok = ok && registerMethod<CustomKeyboard>(ctx, "findPadByNote", [](CustomKeyboard& keyboard, int32_t note) {
             return keyboard.findPadByNote(note);
         });
    ok = ok && registerProperty<CustomKeyboard>(
                   ctx, "notifyNotes", [](CustomKeyboard& keyboard) { return keyboard.getNotifyNotes(); },
                   [](CustomKeyboard& keyboard, bool notify) { keyboard.setNotifyNotes(notify); });
    return ok;
}

} // namespace Znt
