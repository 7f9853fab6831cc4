#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "TabbedPanel", its prototype chained to the item's. */
bool registerTabbedPanelScriptClass(duk_context* ctx);

} // namespace Tamber
