#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "Keyboard", its prototype chained to the item's. */
bool registerKeyboardScriptClass(duk_context* ctx);

} // namespace Znt
