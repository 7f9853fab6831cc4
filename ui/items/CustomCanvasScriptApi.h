#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "Canvas" (its prototype chained to the text box's) and the members of its gradients. */
bool registerCanvasScriptClass(duk_context* ctx);

} // namespace Tamber
