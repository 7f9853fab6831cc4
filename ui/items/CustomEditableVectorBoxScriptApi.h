#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "TextBox", its prototype chained to the item's. */
bool registerTextBoxScriptClass(duk_context* ctx);

} // namespace Tamber
