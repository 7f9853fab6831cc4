#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs the UI root's members ("window"), its prototype chained to the panel's. */
bool registerCustomPluginUIScriptClass(duk_context* ctx);

} // namespace Tamber
