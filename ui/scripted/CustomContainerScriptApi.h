#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "Panel", its prototype chained to the item's. */
bool registerPanelScriptClass(duk_context* ctx);

} // namespace Tamber
