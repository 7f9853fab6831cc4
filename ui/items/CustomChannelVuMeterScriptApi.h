#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "VuMeter", its prototype chained to the item's. */
bool registerVuMeterScriptClass(duk_context* ctx);

} // namespace Znt
