#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "KickButton", its prototype chained to the item's: the common item members only. */
bool registerKickButtonScriptClass(duk_context* ctx);

} // namespace Tamber
