#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/** Installs "XYPad", its prototype chained to the panel's. */
bool registerXYPadScriptClass(duk_context* ctx);

} // namespace Znt
