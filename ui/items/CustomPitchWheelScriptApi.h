#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "Pitchwheel", its prototype chained to the knob's. */
bool registerPitchwheelScriptClass(duk_context* ctx);

} // namespace Znt
