#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "Modwheel", its prototype chained to the knob's. */
bool registerModwheelScriptClass(duk_context* ctx);

} // namespace Znt
