#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/** Installs the members every item shares, on the item prototype. */
bool registerCustomPanelItemScriptMembers(duk_context* ctx);

} // namespace Tamber
