/*
 * Exposes the drum pad to scripts as "Pad", with a skin class name as its one argument. The
 * constructor, the link to the panel's prototype and four properties are installed in that order,
 * and a failure stops the chain.
 */
#include "ui/items/CustomPadScriptApi.h"

#include "platform/script/Script.h"
#include "ui/items/CustomPad.h"

#include <cstdint>
#include <string>

namespace Znt {

using Platform::Script::registerConstructorWith;
using Platform::Script::registerProperty;
using Platform::Script::setBaseClass;

bool registerPadScriptClass(duk_context* ctx)
{
    bool ok = registerConstructorWith<CustomPad>(ctx, "Pad",
                                                 [](const std::string& className) { return new CustomPad(className); });
    ok = ok && setBaseClass<Tamber::CustomContainer, CustomPad>(ctx);
    // The note is stored as a signed byte, so values above 127 read back negative: 200 is kept as
    // 0xC8 and returns -56.
    ok = ok && registerProperty<CustomPad>(
                   ctx, "note", [](CustomPad& pad) { return pad.getNote(); },
                   [](CustomPad& pad, int32_t note) { pad.setNote(note); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "internalPad", [](CustomPad& pad) { return pad.getInternalPad(); },
                   [](CustomPad& pad, const std::string& name) { pad.setInternalPad(name); });
    // Reads give back the key last set, even when no bitmap was found for it.
    ok = ok && registerProperty<CustomPad>(
                   ctx, "activeBackground", [](CustomPad& pad) { return pad.getActiveBackground(); },
                   [](CustomPad& pad, const std::string& key) { pad.setActiveBackground(key); });
    ok = ok && registerProperty<CustomPad>(
                   ctx, "useAlphaVelocity", [](CustomPad& pad) { return pad.getUseAlphaVelocity(); },
                   [](CustomPad& pad, bool use) { pad.setUseAlphaVelocity(use); });
    return ok;
}

} // namespace Znt
