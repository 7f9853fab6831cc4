/*
 * Exposes the knob to scripts as the constructor "Knob" with six read-write properties. The steps
 * are chained through ok: the constructor comes first, then the link to the panel item's
 * prototype, then the properties, and the first failure skips the rest and is returned. The arc
 * bounds and both modes act on the one knob, while the two line widths write the record its class
 * shares.
 */
#include "ui/items/CustomKnobScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomKnob.h"

#include <cstdint>
#include <string>

namespace Tamber {

using Platform::Script::registerProperty;

bool registerKnobScriptClass(duk_context* ctx)
{
    using Knob = CustomKnob;
    // The parameter index may be -1 for a knob on no parameter. Construction reads nothing from
    // the skin; that waits for init.
    bool ok = Platform::Script::registerConstructorWith<Knob>(
        ctx, "Knob", [](const std::string& className, int32_t parameter) { return new Knob(className, parameter); });
    ok = ok && Platform::Script::setBaseClass<CustomPanelItem, Knob>(ctx);
    ok = ok && registerProperty<Knob>(
                   ctx, "secondaryArcStart", [](Knob& knob) { return knob.getSecondaryArcStart(); },
                   [](Knob& knob, float value) { knob.setSecondaryArcStart(value); });
    ok = ok && registerProperty<Knob>(
                   ctx, "secondaryArcEnd", [](Knob& knob) { return knob.getSecondaryArcEnd(); },
                   [](Knob& knob, float value) { knob.setSecondaryArcEnd(value); });
    // Script widths are used as given (not scaled) and change every knob of the class.
    ok = ok &&
         registerProperty<Knob>(
             ctx, "secondaryArcLineWidth", [](Knob& knob) { return knob.defaultProperties().secondaryArcLineWidth; },
             [](Knob& knob, int32_t width) {
                 // The reference leads to the shared record, so the width outlasts this knob;
                 // setDirty is called on this knob alone, not on the others of its class.
                 knob.defaultProperties().secondaryArcLineWidth = width;
                 knob.setDirty(true);
             });
    ok = ok && registerProperty<Knob>(
                   ctx, "arcLineWidth", [](Knob& knob) { return knob.defaultProperties().arcLineWidth; },
                   [](Knob& knob, int32_t width) {
                       knob.defaultProperties().arcLineWidth = width;
                       knob.setDirty(true);
                   });
    ok = ok && registerProperty<Knob>(
                   ctx, "notifyOnEndEditOnly", [](Knob& knob) { return knob.getNotifyOnEndEditOnly(); },
                   [](Knob& knob, bool onEndOnly) { knob.setNotifyOnEndEditOnly(onEndOnly); });
    ok = ok && registerProperty<Knob>(
                   ctx, "knobMode", [](Knob& knob) { return knob.getKnobMode(); },
                   [](Knob& knob, int32_t mode) { knob.setKnobMode(mode); });
    return ok;
}

} // namespace Tamber
