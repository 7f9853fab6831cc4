#pragma once

#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/ModuleTable.h"
#include "platform/PicoJson.h"

#include <string>
#include <string_view>
#include <vector>

// The script engine's context type, as duktape declares it.
struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace Znt {

class ZntOsc;
class ZntEffect;
class EffectsStack;
class ZntModulator;
class ZntUtility;
class ZntMidiPlayer;

/** The creator of a module class T of kind B: allocates T (instrument, name). */
template <class T, class B>
B* createModule(InstrumentContext* instrument, const std::string& name)
{
    return new T(instrument, name);
}

// The module registry of the process: creating it registers every row of the
// module table with its kind's factory, so that racks and presets find every
// identifier, and the version queries see every module. The module families then
// attach their creators to their rows: each family library has one function for it
// (registerChainCreators, registerFilterCreators, ...) that the engine calls after
// it made the registry. The registry itself knows no concrete module.
// Created lazily on the UI thread (engine construction or script-context setup),
// shared by every engine instance, deleted by the teardown registry.
class PluginFactory
{
public:
    /** Registers every row of the module table, without creators (the registry's construction). */
    PluginFactory();

    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;
    virtual ~PluginFactory() = default;

    /** The registry, created (and so every module registered) on first use. */
    static PluginFactory* getInstance();

    /**
     * Attaches a family's creator to the table row of id in the creator's kind;
     * false when no row has id, the row is of another kind, or another creator
     * holds it already (the first stays). Attaching the same creator again is a
     * no-op. UI thread, before any module is made by the identifier.
     */
    bool attachCreator(std::string_view id, Tamber::ModuleCreator<ZntOsc> creator);
    bool attachCreator(std::string_view id, Tamber::ModuleCreator<ZntEffect> creator);
    bool attachCreator(std::string_view id, Tamber::ModuleCreator<ZntModulator> creator);
    bool attachCreator(std::string_view id, Tamber::ModuleCreator<ZntUtility> creator);
    bool attachCreator(std::string_view id, Tamber::ModuleCreator<ZntMidiPlayer> creator);

    /** True when a family attached a creator to the row. */
    bool hasCreator(const ModuleTableRow& row) const;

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
     * Registers the script class of module classes that carry script members of
     * their own: links the class below its kind's script class, then adds its
     * members; false when the context cannot take them.
     */
    using ScriptClassRegistrar = bool (*)(duk_context* context);

    /**
     * A family adds the registrar of such a class (with its creators); registrars
     * run in the order they were attached. Attaching one again is a no-op. UI thread.
     */
    void attachScriptClass(ScriptClassRegistrar registrar);

    /** Runs every attached registrar with a new script context (once per context). */
    void registerScriptClasses(duk_context* context);

    /**
     * Reads a member that older instrument states kept beside the racks and that a
     * family's modules now hold (the FX buses' "fxBuses"): it turns the member into
     * modules of the instrument's effects.
     */
    using OlderStateReader = void (*)(EffectsStack& effects, InstrumentContext* instrument,
                                      const picojson::value& member);

    /**
     * A family attaches the reader of such a member (with its creators); false when
     * another reader holds the key already (the first stays). Like the creators, the
     * readers are the process's, whichever registry they are attached through. UI thread.
     */
    bool attachOlderStateReader(std::string_view key, OlderStateReader reader);

    /** The reader attached for key; null when no family attached one. */
    OlderStateReader findOlderStateReader(std::string_view key) const;

    /**
     * The bytes one voice of a module takes at a processing rate (hertz) with the
     * settings it would read (its "pluginSettings" with the product's override; null
     * for none), for a class whose buffers follow its settings (a delay's longest time).
     */
    using FootprintReader = double (*)(const picojson::value& settings, double rate);

    /**
     * A family attaches the reader of such a class (with its creator); false when no
     * row has id or another reader holds it already (the first stays). UI thread.
     */
    bool attachFootprint(std::string_view id, FootprintReader reader);

    /**
     * The bytes one voice of the row's module would take at rate with those settings:
     * its class's reader when one is attached, else the row's figure. Nothing is built.
     */
    double voiceFootprint(const ModuleTableRow& row, const picojson::value& settings, double rate) const;

private:
    std::vector<ScriptClassRegistrar> scriptClasses;
};

} // namespace Znt
