/*
 * Runs the registration of each instrument item's script class against one context and folds the
 * results into a single answer.
 */
#include "ui/items/ZntItemScriptApi.h"

#include "ui/items/CustomChannelVuLedScriptApi.h"
#include "ui/items/CustomChannelVuMeterScriptApi.h"
#include "ui/items/CustomKeyboardScriptApi.h"
#include "ui/items/CustomMidiInputLedScriptApi.h"
#include "ui/items/CustomMidiKeyScriptApi.h"
#include "ui/items/CustomMidiLearnButtonScriptApi.h"
#include "ui/items/CustomModWheelScriptApi.h"
#include "ui/items/CustomPadScriptApi.h"
#include "ui/items/CustomPitchWheelScriptApi.h"
#include "ui/items/CustomWaveformDisplayerScriptApi.h"
#include "ui/items/CustomXYPadScriptApi.h"

namespace Znt {

bool registerZntItemScriptClasses(duk_context* ctx)
{
    // The order of the classes is fixed: each item's own registration, in its place.
    bool ok = registerVuLedScriptClass(ctx);
    // The call stands left of && so that it runs even when ok is already false. If the pad's
    // registration fails, for example, the wheels and the rest are still registered and the result
    // is false; with ok first, one failure would skip every class after it.
    ok = registerVuMeterScriptClass(ctx) && ok;
    ok = registerKeyboardScriptClass(ctx) && ok;
    ok = registerMidiKeyScriptClass(ctx) && ok;
    ok = registerPadScriptClass(ctx) && ok;
    ok = registerModwheelScriptClass(ctx) && ok;
    ok = registerPitchwheelScriptClass(ctx) && ok;
    ok = registerWaveformScriptClass(ctx) && ok;
    ok = registerXYPadScriptClass(ctx) && ok;
    ok = registerMidiInputLedScriptClass(ctx) && ok;
    ok = registerMidiLearnButtonScriptClass(ctx) && ok;
    return ok;
}

} // namespace Znt
