#pragma once

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

// The script class of every module (Znt::ZntPlugin): its uid, names, bypass,
// settings, preset name and stash, its parameters, its layer and instrument, its
// child modules, and its panel presets in expansions and in the user's content.
// Module kinds add members of their own on their classes. Registered once per script
// context, when the engine sets the context up; the module objects are made on first
// use and cut loose when the module stops or a script calls forget().
namespace ModuleScriptApi {

/** Registers the module class in ctx; false when the context cannot take it. */
bool registerScriptClass(duk_context* ctx);

} // namespace ModuleScriptApi
} // namespace Znt
