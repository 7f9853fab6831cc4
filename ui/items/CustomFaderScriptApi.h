#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "Fader", its prototype chained to the item's: the common item members only. */
bool registerFaderScriptClass(duk_context* ctx);

} // namespace Tamber
