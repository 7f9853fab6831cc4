#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "VuLed", its prototype chained to the item's. */
bool registerVuLedScriptClass(duk_context* ctx);

} // namespace Znt
