// The macro control's script class: the knobs' control types and step counts.

#include "modules/modulators/ZntMacroControl.h"

#include "platform/script/Script.h"
#include "platform/script/ScriptNumberArrays.h"

#include <cstdint>
#include <vector>

namespace Znt {

bool ZntMacroControl::registerScriptClass(duk_context* ctx)
{
    using namespace Platform::Script;
    using C = ZntMacroControl;
    if (ctx == nullptr || !setBaseClass<ZntModulator, ZntMacroControl>(ctx))
        return false;
    bool ok = registerProperty<C>(
        ctx, "controlTypes", [](C& c) { return c.getControlTypes(); },
        [](C& c, const std::vector<std::int64_t>& types) { c.setControlTypes(types); });
    // Counts follow the steps lists of the settings: scripts cannot write them.
    ok = ok && registerProperty<C>(
                   ctx, "controlSteps", [](C& c) { return c.getControlStepsList(); }, nullptr);
    return ok;
}

} // namespace Znt
