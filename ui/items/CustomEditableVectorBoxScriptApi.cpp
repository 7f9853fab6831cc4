#include "ui/items/CustomEditableVectorBoxScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomEditableVectorBox.h"

#include <cstdint>
#include <string>

namespace Tamber {

using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

bool registerTextBoxScriptClass(duk_context* ctx)
{
    using Box = CustomEditableVectorBox;
    bool ok = Platform::Script::registerConstructorWith<Box>(
        ctx, "TextBox", [](const std::string& className, int32_t parameter) { return new Box(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Box>(ctx);
    // Writing the text redraws the box and calls nothing.
    ok = ok && registerProperty<Box>(
                   ctx, "text", [](Box& box) { return box.getText(); },
                   [](Box& box, const std::string& text) { box.setText(text); });
    ok = ok && registerMethod<Box>(ctx, "editText", [](Box& box) { box.editText(); });
    ok = ok && registerMethod<Box>(ctx, "getStringWidth",
                                   [](Box& box, const std::string& text) { return box.getStringWidth(text); });
    return ok;
}

} // namespace Tamber
