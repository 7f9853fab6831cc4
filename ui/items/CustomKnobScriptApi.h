#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "Knob", its prototype chained to the item's. */
bool registerKnobScriptClass(duk_context* ctx);

} // namespace Tamber
