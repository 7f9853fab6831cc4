// The freedraw curve's script class: the curve operations and "playhead".

#include "modules/modulators/ZntFreedrawCurve.h"

#include "platform/script/Script.h"

#include <cstdint>

namespace Znt {

// Sets the base class first, then adds the members one by one. The ok chain stops at the first
// registration that fails, and the result is then false.
bool ZntFreedrawCurve::registerScriptClass(duk_context* ctx)
{
    using namespace Platform::Script;
    using C = ZntFreedrawCurve;
    if (ctx == nullptr || !setBaseClass<ZntModulator, ZntFreedrawCurve>(ctx))
        return false;
    bool ok = registerMethod<C>(ctx, "clear", [](C& c) { c.clear(); });
    ok = ok && registerMethod<C>(ctx, "smooth", [](C& c) { c.smooth(); });
    ok = ok && registerMethod<C>(ctx, "normalize", [](C& c) { c.normalize(); });
    ok = ok && registerMethod<C>(ctx, "fractalize", [](C& c, float amount) { c.fractalize(amount); });
    ok = ok && registerMethod<C>(ctx, "randomize", [](C& c) { c.randomize(); });
    ok = ok && registerMethod<C>(ctx, "surpriseMe", [](C& c) { c.surpriseMe(); });
    // The index stays signed up to the module, so a script passing -1 gets 0 from the range check
    // there.
    ok = ok && registerMethod<C>(ctx, "getStepValue", [](C& c, std::int32_t index) { return c.getStepValue(index); });
    ok = ok && registerMethod<C>(ctx, "setStepValue",
                                 [](C& c, std::int32_t index, float value) { c.setStepValue(index, value); });
    // A script calls this before drawMove, which draws its line from the step and value left by
    // the previous stroke call.
    ok = ok && registerMethod<C>(ctx, "drawStart", [](C& c, float x, float y) { c.drawStart(x, y); });
    ok = ok && registerMethod<C>(ctx, "drawMove", [](C& c, float x, float y) { c.drawMove(x, y); });
    // Its x and y are ignored: extra script arguments are dropped.
    ok = ok && registerMethod<C>(ctx, "drawEnd", [](C& c) { c.drawEnd(); });
    // Reading and writing both go to the first voice, and a written value is wrapped into 0..1.
    ok = ok && registerProperty<C>(
                   ctx, "playhead", [](C& c) { return c.getPlayhead(); }, [](C& c, float p) { c.setPlayhead(p); });
    return ok;
}

} // namespace Znt
