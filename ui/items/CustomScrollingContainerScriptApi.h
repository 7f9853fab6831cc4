#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "ScrollingPanel", its prototype chained to the item's. */
bool registerScrollingPanelScriptClass(duk_context* ctx);

} // namespace Tamber
