#pragma once

#include "engine/modules/registry/ModuleFootprint.h"
#include "platform/PicoJson.h"

#include <functional>

namespace Znt {

class ProjectContext;

// What applying a state would build, read from the state alone before anything of it
// is built: the modules it makes (an entry's "numClones" copies included; a saved clone,
// of which a rack makes nothing, left out) and the bytes their voices would take at a
// processing rate (its "processingLevel": one voice globally, the pool per voice, and
// so the modules inside one too). Entries are the objects whose "path" names a row of
// the module table, at any depth, so that containers, layers and feedback effects count
// what they hold.
//
// A module's settings are counted as its reader takes them: through its class's
// footprint, which reads them with the module's own setter (a value outside its range
// is held where the module holds it, never below its smallest), with the project's
// override over the saved ones. Without a project the settings count as written: a
// document the instrument writes of its modules holds the settings they hold.
class StateFootprint
{
public:
    /**
     * Counts at rate (hertz), voicePoolSize voices for a module playing per voice, with
     * the project's settings overrides (project may be null).
     */
    StateFootprint(double rate, int voicePoolSize, const ProjectContext* project);

    /** What a layer holds besides its modules: its voices' control-block buffers. */
    static constexpr ModuleFootprint layer{64.0 * 1024.0, 0.0};

    /** Counts an instrument's full state: every module entry, and each entry of its "layers" as a layer. */
    void addInstrumentState(const picojson::value& state);

    /** Counts every module entry inside value, at any depth. */
    void addModules(const picojson::value& value);

    /** Counts entry as one module of its own footprint (a layer, which no row holds), then the entries inside it. */
    void addEntry(const picojson::value& entry, const ModuleFootprint& own);

    /**
     * Writes into every module entry inside value the settings its module's reader would
     * take (the project's override over the saved ones), so that value counts without a
     * project as it would with one.
     */
    static void settleSettings(picojson::value& value, const ProjectContext* project);

    /** The bytes the live module of an entry holds now (its heldVoiceBytes); 0 for none. */
    using HeldBytes = std::function<double(const picojson::value& entry)>;

    /**
     * Counts every entry at no less than what its live module holds: a change measured
     * against the instrument's own modules, whose buffers may be longer than their
     * settings now ask.
     */
    void countHeld(HeldBytes lookup) { held = std::move(lookup); }

    /** The modules counted. */
    double getModules() const noexcept { return modules; }

    /** The bytes their voices would take. */
    double getBytes() const noexcept { return bytes; }

private:
    void walk(const picojson::value& value, double copies, bool perVoice);
    void walkMembers(const picojson::value& entry, double copies, bool perVoice);

    double rate;
    double poolSize;
    const ProjectContext* project;
    HeldBytes held;
    double modules = 0.0;
    double bytes = 0.0;
};

} // namespace Znt
