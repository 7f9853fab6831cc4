#pragma once

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

// What scripts reach through the engine itself: the members of the global "plugin"
// (the engine's class) and the members of the file-system class. The engine
// registers both once per new script context (with the project, instrument,
// module, modulator and layer classes) and then makes "plugin" its own object.
namespace PluginScriptApi {

/** "enumerate", "load", "copyFrom" and "save" of file systems; false when the context cannot take them. */
bool registerFileSystemClass(duk_context* ctx);

/** The members of "plugin" on the engine class; false when the context cannot take them. */
bool registerPluginMembers(duk_context* ctx);

} // namespace PluginScriptApi
} // namespace Znt
