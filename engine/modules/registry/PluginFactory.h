#pragma once

#include "platform/PicoJson.h"

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

// The module registry of the process: creating it registers every module type with
// its kind's factory, so that racks and presets can make modules by identifier.
// Created lazily on the UI thread (engine construction or script-context setup),
// shared by every engine instance, deleted by the teardown registry.
class PluginFactory
{
public:
    /** Registers every module type (the registry's construction). */
    PluginFactory();

    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;
    virtual ~PluginFactory() = default;

    /** The registry, created (and so every module registered) on first use. */
    static PluginFactory* getInstance();

    /**
     * Identifier → module version (64-bit integer) of the installed modules:
     * oscillators, effects, modulators, MIDI players, utilities, each in identifier
     * order; only versions other than 0 unless includeAll.
     */
    picojson::value getModuleVersions(bool includeAll) const;

    /**
     * True when every member of required (identifier → minimum version) names an
     * installed module whose version is at least the minimum; true for an empty
     * object, false for anything that is not an object.
     */
    bool checkModuleVersions(const picojson::value& required) const;

    /**
     * Declares the script-side inheritance of the module classes that carry script
     * methods of their own (sampler, freedraw curve, parallel chain, macro control),
     * then registers those methods; run once per new script context.
     */
    void registerScriptClasses(duk_context* context);
};

} // namespace Znt
