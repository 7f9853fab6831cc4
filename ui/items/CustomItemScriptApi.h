#pragma once

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/**
 * Installs the script classes of the scripted editor in a context, in their fixed
 * order: the members every item shares, "Panel", the generic items and the UI root
 * ("window"). The engine calls it once per new context, after its own globals and
 * before the instrument items' classes. False when the context cannot take them.
 */
bool registerCustomItemScriptClasses(duk_context* ctx);

} // namespace Tamber
