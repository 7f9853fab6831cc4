#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/**
 * Chains the keyboard keys' prototype to the item's. Keys have no constructor;
 * scripts reach them as items through the root.
 */
bool registerMidiKeyScriptClass(duk_context* ctx);

} // namespace Znt
