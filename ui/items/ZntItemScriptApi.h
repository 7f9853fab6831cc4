#pragma once

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

/**
 * Installs the script classes of the instrument items in a context, in their fixed
 * order, each prototype linked to its generic base ("Panel", "Knob" or the item
 * prototype). The engine calls it once per new context, right after the generic
 * items' classes. False when the context cannot take them.
 */
bool registerZntItemScriptClasses(duk_context* ctx);

} // namespace Znt
