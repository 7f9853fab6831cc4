#pragma once

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Tamber {

/**
 * Installs the script classes of the scripted editor in a context: the members every
 * item shares, "Panel", "Knob" and the UI root ("window"). The engine calls it once
 * per new context, after its own globals. False when the context cannot take them.
 */
bool registerCustomItemScriptClasses(duk_context* ctx);

/** The members every item shares, on the item prototype. */
bool registerCustomPanelItemScriptMembers(duk_context* ctx);

/** The UI root's members, its prototype chained to the panel's. */
bool registerCustomPluginUIScriptClass(duk_context* ctx);

} // namespace Tamber
