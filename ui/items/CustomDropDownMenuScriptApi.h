#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs "DropDown", its prototype chained to the text box's. */
bool registerDropDownScriptClass(duk_context* ctx);

} // namespace Tamber
