#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "ParameterDisplayer", its prototype chained to the text box's. */
bool registerParameterDisplayerScriptClass(duk_context* ctx);

} // namespace Tamber
