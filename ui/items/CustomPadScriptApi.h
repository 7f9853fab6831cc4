#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "Pad", its prototype chained to the panel's. */
bool registerPadScriptClass(duk_context* ctx);

} // namespace Znt
