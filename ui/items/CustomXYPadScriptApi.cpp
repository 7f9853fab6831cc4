/*
 * Lets scripts construct an XYPad and work on the native pad through small lambdas that forward to
 * its getters, setters and vertex calls. The constructor is registered first, then the base class
 * is linked, then the properties and methods are added, all in one context.
 */
#include "ui/items/CustomXYPadScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomXYPad.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerMethod;
using Platform::Script::registerProperty;

bool registerXYPadScriptClass(duk_context* ctx)
{
    using Pad = CustomXYPad;
    using Item = Tamber::CustomPanelItem;
    bool ok = Platform::Script::registerConstructorWith<Pad>(
        ctx, "XYPad",
        [](const std::string& className, int32_t xTag, int32_t yTag) { return new Pad(className, xTag, yTag); });
    // With ok on the left of &&, the first failure ends the work: if linking the base fails, no
    // property or method is registered, and nothing here undoes the constructor already installed.
    ok = ok && Platform::Script::setBaseClass<Tamber::CustomContainer, Pad>(ctx);
    ok = ok && registerProperty<Pad>(
                   ctx, "hotspot", [](Pad& pad) { return pad.getHotspot(); },
                   [](Pad& pad, Item* item) { pad.setHotspot(item); });
    ok = ok && registerProperty<Pad>(
                   ctx, "valueX", [](Pad& pad) { return pad.getValueX(); },
                   [](Pad& pad, float value) { pad.setValueX(value); });
    ok = ok && registerProperty<Pad>(
                   ctx, "valueY", [](Pad& pad) { return pad.getValueY(); },
                   [](Pad& pad, float value) { pad.setValueY(value); });
    ok = ok && registerMethod<Pad>(ctx, "addVertex", [](Pad& pad, Item* item) { pad.addVertex(item); });
    ok = ok && registerMethod<Pad>(ctx, "removeVertex", [](Pad& pad, Item* item) { pad.removeVertex(item); });
    ok = ok && registerMethod<Pad>(ctx, "setBitmap", [](Pad& pad, int32_t index, const std::string& key) {
             pad.setCornerBitmap(index, key);
         });
    return ok;
}

} // namespace Znt
