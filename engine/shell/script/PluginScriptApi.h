#pragma once

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

// What scripts reach through the engine: the members of the global "plugin" (the
// engine's class) and the script classes the engine registers besides the
// modules' own (file systems, modulators, layers, the instrument). Registered once
// per new script context by the engine, which then makes "plugin" its own object.
namespace PluginScriptApi {

/** The file-system, instrument, layer and modulator classes; false when the context cannot take them. */
bool registerEngineClasses(duk_context* ctx);

/** The members of "plugin" on the engine class; false when the context cannot take them. */
bool registerPluginMembers(duk_context* ctx);

} // namespace PluginScriptApi
} // namespace Znt
