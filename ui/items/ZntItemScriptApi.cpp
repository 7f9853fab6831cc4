#include "ui/items/ZntItemScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomModWheel.h"
#include "ui/items/CustomPad.h"
#include "ui/items/CustomPitchWheel.h"
#include "ui/items/CustomWaveformDisplayerScriptApi.h"
#include "ui/items/CustomXYPadScriptApi.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::registerProperty;
using Platform::Script::setBaseClass;

namespace {

bool registerPadClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomPad>(ctx, "Pad",
                                                 [](const std::string& className) { return new CustomPad(className); });
    ok = ok && setBaseClass<Tamber::CustomContainer, CustomPad>(ctx);
    ok = ok && registerProperty<CustomPad>(
                   ctx, "note", [](CustomPad& pad) { return pad.getNote(); },
                   [](CustomPad& pad, int32_t note) { pad.setNote(note); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "internalPad", [](CustomPad& pad) { return pad.getInternalPad(); },
                   [](CustomPad& pad, const std::string& name) { pad.setInternalPad(name); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "activeBackground", [](CustomPad& pad) { return pad.getActiveBackground(); },
                   [](CustomPad& pad, const std::string& key) { pad.setActiveBackground(key); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "useAlphaVelocity", [](CustomPad& pad) { return pad.getUseAlphaVelocity(); },
                   [](CustomPad& pad, bool use) { pad.setUseAlphaVelocity(use); });
    return ok;
}

bool registerWheelClasses(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomModWheel>(
        ctx, "Modwheel", [](const std::string& className) { return new CustomModWheel(className); });
    ok = ok && setBaseClass<Tamber::CustomKnob, CustomModWheel>(ctx);
    ok = ok && registerConstructorWith<CustomPitchWheel>(
                   ctx, "Pitchwheel", [](const std::string& className) { return new CustomPitchWheel(className); });
    ok = ok && setBaseClass<Tamber::CustomKnob, CustomPitchWheel>(ctx);
    return ok;
}

} // namespace

bool registerZntItemScriptClasses(duk_context* ctx)
{
    // The order of the classes is fixed; the level meters, keyboard, waveform, XY pad,
    // MIDI LED and learn button join it in their places.
    bool ok = registerPadClass(ctx);
    ok = registerWheelClasses(ctx) && ok;
    ok = registerWaveformScriptClass(ctx) && ok;
    ok = registerXYPadScriptClass(ctx) && ok;
    return ok;
}

} // namespace Znt
