// The instrument's script class: what scripts reach as plugin.instrument.

#include "engine/instrument/ZntInstrument.h"

#include "engine/instrument/layer/ZntLayer.h"
#include "engine/modules/base/ZntPlugin.h"
#include "engine/modules/effects/ZntEffect.h"
#include "engine/modules/midi/ZntMidiPlayer.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "engine/modules/oscillators/ZntOsc.h"
#include "engine/modules/utility/ZntUtility.h"
#include "engine/project/expansions/ZntExpansion.h"
#include "engine/project/loading/ZntProject.h"
#include "engine/project/parameters/ParametersDefinition.h"
#include "platform/script/Script.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

namespace {

using namespace Platform::Script;
using AddOperation = ZntPlugin* (ZntPluginsContainer::*)(const std::string&, const std::string&);

// The registered object of that uid when it is of class Kind (a subclass counts);
// the instrument itself, registered as "Instrument", is no module.
template <class Kind>
Kind* findAs(ZntInstrument& instrument, const std::string& uid)
{
    // A null registry, an empty result and an object of another class all come out as null,
    // because dynamic_cast passes null through and fails to null. Callers have one failure value
    // to test: the uid of a layer asked for as a ZntPlugin, say, answers null unless ZntLayer
    // derives from it.
    Tamber::InternalPluginRegistry* registry = instrument.getRegistry();
    return registry != nullptr ? dynamic_cast<Kind*>(registry->get(uid, nullptr)) : nullptr;
}

// The name itself, else the variant the registry would make of it ("_" appended
// while taken). A module added under it replaces nothing and keeps it.
std::string freeUid(ZntInstrument& instrument, std::string name)
{
    // The test runs again after each appended "_", so the result is free however many variants
    // exist: with "Lfo" and "Lfo_" taken, "Lfo" becomes "Lfo__". The name is taken by value, so
    // the caller's string keeps its text. Without a registry there is nothing to collide with and
    // the name comes back unchanged.
    if (Tamber::InternalPluginRegistry* registry = instrument.getRegistry())
        while (registry->find(name).has_value())
            name += '_';
    return name;
}

// A module added to the named layer (which takes the name as the uid), or with an
// empty layer name to the instrument under the name or a free variant of it.
ZntPlugin* addModule(ZntInstrument& instrument, AddOperation add, const std::string& key, const std::string& name,
                     const std::string& layerName)
{
    // The layer branch must return on its own. A layer name that finds no layer answers null and
    // never falls through to the instrument, where the module would land in the wrong rack.
    if (!layerName.empty())
    {
        ZntLayer* layer = findAs<ZntLayer>(instrument, layerName);
        // The same member pointer serves both targets because ZntLayer and ZntInstrument are both
        // ZntPluginsContainer objects. Here the name is passed on exactly as given, without
        // freeUid.
        return layer != nullptr ? (layer->*add)(key, name) : nullptr;
    }
    // An empty name goes past freeUid, which could otherwise turn it into "_"; the container
    // receives it still empty.
    return (instrument.*add)(key, name.empty() ? name : freeUid(instrument, name));
}

// The shared AddOperation signature returns the base type ZntPlugin*, and this cast gives the
// script binding the concrete type it needs. Null from addModule stays null, so a failed add
// reaches the script as a null result.
template <class Kind>
Kind* addAs(ZntInstrument& instrument, AddOperation add, const std::string& key, const std::string& name,
            const std::string& layerName)
{
    return dynamic_cast<Kind*>(addModule(instrument, add, key, name, layerName));
}

// Kind cannot be deduced from the arguments and must be named at each call. It sets both the class
// test in findAs and the return type the binding sees.
template <class Kind>
bool registerFinder(duk_context* ctx, const char* name)
{
    return registerMethod<ZntInstrument>(
        ctx, name, [](ZntInstrument& in, const std::string& uid) { return findAs<Kind>(in, uid); });
}

} // namespace

// Each registration is joined to the one before by &&, so the first failure skips those that
// follow. Nothing here takes back what was registered before it. Properties given nullptr as their
// last argument have no setter.
bool ZntInstrument::registerScriptClass(duk_context* ctx)
{
    if (ctx == nullptr)
        return false;
    // The lookup runs at each script call, not once at registration, so it follows whatever
    // project the instrument holds then and answers null when it holds none. The callbacks capture
    // this lambda by value: they run after registerScriptClass has returned, when a reference to a
    // local would dangle.
    auto definitionsOf = [](ZntInstrument& in) -> ZntProject::ParametersDefinition* {
        ZntProject* project = in.getZntProject();
        return project != nullptr ? &project->getParametersDefinition() : nullptr;
    };
    bool ok = registerProperty<ZntInstrument>(
        ctx, "project", [](ZntInstrument& in) { return in.getZntProject(); }, nullptr);
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "tags", [](ZntInstrument& in) { return in.getTags(); },
                   [](ZntInstrument& in, const std::vector<std::string>& tags) { in.setTags(tags); });

    // Host parameters of the definitions.
    ok = ok &&
         registerMethod<ZntInstrument>(ctx, "getParameterName", [definitionsOf](ZntInstrument& in, std::int32_t index) {
             ZntProject::ParametersDefinition* list = definitionsOf(in);
             // With 8 parameters, indices 0 to 7 pass; -1 and 8 answer an empty string, as does a
             // missing project.
             if (list == nullptr || index < 0 || index >= list->getNumParameters())
                 return std::string();
             // The instrument's own resolver is handed over, so the name is worked out for this
             // instance and not for the project in general.
             return list->resolveParameterName(&in.resolver, index);
         });
    ok = ok && registerMethod<ZntInstrument>(ctx, "getParameterGroupName",
                                             [definitionsOf](ZntInstrument& in, std::int32_t index) {
                                                 ZntProject::ParametersDefinition* list = definitionsOf(in);
                                                 return list != nullptr ? list->getGroupName(index) : std::string();
                                             });
    ok =
        ok &&
        registerMethod<ZntInstrument>(ctx, "getParameterGroup", [definitionsOf](ZntInstrument& in, std::int32_t index) {
            ZntProject::ParametersDefinition* list = definitionsOf(in);
            // Both branches must have the same type for the lambda's return type to be deduced,
            // hence the cast and the typed -1, which answers when there is no project.
            return list != nullptr ? static_cast<std::int32_t>(list->getParameterGroup(index)) : std::int32_t{-1};
        });
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "numParameters",
                   [definitionsOf](ZntInstrument& in) {
                       ZntProject::ParametersDefinition* list = definitionsOf(in);
                       // A negative count is raised to 0, so a script can use the value directly
                       // as a loop bound.
                       return list != nullptr ? std::max<std::int32_t>(list->getNumParameters(), 0) : 0;
                   },
                   nullptr);
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "numParameterGroups",
                   [definitionsOf](ZntInstrument& in) {
                       ZntProject::ParametersDefinition* list = definitionsOf(in);
                       return list != nullptr ? list->getNumGroups() : 0;
                   },
                   nullptr);
    // Writes the parameter form whatever the project's own setting for saved presets is. The file
    // takes the program name with "-params" appended and goes to the user expansion, or to the
    // main one when the user expansion is absent or has no file system. The script gets no result.
    ok = ok && registerMethod<ZntInstrument>(ctx, "saveParamsState", [](ZntInstrument& in) { in.saveParamsState(); });

    // Modules and layers by uid.
    ok = ok && registerFinder<ZntPlugin>(ctx, "getModule") && registerFinder<ZntModulator>(ctx, "getModulator") &&
         registerFinder<ZntOsc>(ctx, "getOscillator") && registerFinder<ZntEffect>(ctx, "getEffect") &&
         registerFinder<ZntMidiPlayer>(ctx, "getMidiPlayer") && registerFinder<ZntUtility>(ctx, "getUtility") &&
         registerFinder<ZntLayer>(ctx, "getLayer");
    // The call only asks for the removal by uid and returns nothing. Without a hub, or while the
    // event is disabled, it does nothing.
    ok = ok && registerMethod<ZntInstrument>(ctx, "removeModule", [](ZntInstrument& in, const std::string& uid) {
             // The primary instrument detaches and destroys it; the hub tells everyone else.
             if (PluginEvents* hub = in.getPluginEvents(); hub != nullptr && hub->removeModuleRequested.enabled)
                 hub->removeModuleRequested.fire(uid);
         });

    // Adding modules and layers.
    ok = ok && registerMethod<ZntInstrument>(ctx, "addOscillator",
                                             [](ZntInstrument& in, const std::string& key, const std::string& name,
                                                const std::string& layer) -> ZntOsc* {
                                                 // Oscillators live only in layers.
                                                 if (layer.empty())
                                                     return nullptr;
                                                 // The layer name is not empty here, so addModule
                                                 // takes its layer branch and the instrument's own
                                                 // rack is never tried.
                                                 return addAs<ZntOsc>(in, &ZntPluginsContainer::addOscillator, key,
                                                                      name, layer);
                                             });
    // With an empty layer name the uid may differ from the name asked for: a second "Hall" becomes
    // "Hall_". A script should keep the returned object instead of looking it up again by that
    // name.
    ok = ok && registerMethod<ZntInstrument>(
                   ctx, "addEffect",
                   [](ZntInstrument& in, const std::string& key, const std::string& name, const std::string& layer) {
                       return addAs<ZntEffect>(in, &ZntPluginsContainer::addEffect, key, name, layer);
                   });
    ok = ok && registerMethod<ZntInstrument>(
                   ctx, "addModulator",
                   [](ZntInstrument& in, const std::string& key, const std::string& name, const std::string& layer) {
                       return addAs<ZntModulator>(in, &ZntPluginsContainer::addModulator, key, name, layer);
                   });
    ok = ok && registerMethod<ZntInstrument>(
                   ctx, "addMidiPlayer",
                   [](ZntInstrument& in, const std::string& key, const std::string& name, const std::string& layer) {
                       return addAs<ZntMidiPlayer>(in, &ZntPluginsContainer::addMidiPlayer, key, name, layer);
                   });
    // There is no layer argument: the {} passed below is an empty layer name, which sends the
    // module to the instrument itself.
    ok = ok && registerMethod<ZntInstrument>(
                   ctx, "addUtility", [](ZntInstrument& in, const std::string& key, const std::string& name) {
                       return addAs<ZntUtility>(in, &ZntPluginsContainer::addUtility, key, name, {});
                   });
    // The first string is ignored, but it keeps the argument order of the other add methods, so
    // the name stays second. It goes to the instrument without passing through freeUid.
    ok = ok && registerMethod<ZntInstrument>(
                   ctx, "addLayer",
                   [](ZntInstrument& in, const std::string&, const std::string& name) { return in.addLayer(name); });

    // Tags, stash and the current preset.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "stash", [](ZntInstrument& in) { return in.getInstrumentStash(); },
                   [](ZntInstrument& in, const std::string& text) { in.setInstrumentStash(text); });
    // loadPreset fills this from the document's "sourceProject", which writeSettings takes from
    // the "vstid" of the description; a document without it leaves an empty string.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "currentPresetSourceProject",
                   [](ZntInstrument& in) { return in.getCurrentPresetSourceProject(); }, nullptr);
    ok = ok &&
         registerProperty<ZntInstrument>(
             ctx, "currentPresetExpansion", [](ZntInstrument& in) { return in.getCurrentPresetExpansion(); }, nullptr);

    // Tuning and bend, as the configuration names them.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "tuningScale", [](ZntInstrument& in) { return in.getTuningScale().getName(); },
                   [](ZntInstrument& in, const std::string& path) { in.setTuningScale(path); });
    ok = ok &&
         registerProperty<ZntInstrument>(
             ctx, "tuningDescription", [](ZntInstrument& in) { return in.getTuningScale().getDescription(); }, nullptr);
    // Reads go straight to the scale, while writes go through the instrument, which owns the
    // scale.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "tuningBaseNote",
                   [](ZntInstrument& in) { return static_cast<std::int32_t>(in.getTuningScale().getBaseNote()); },
                   [](ZntInstrument& in, std::int32_t note) { in.setTuningBaseNote(note); });
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "tuningBaseFrequency", [](ZntInstrument& in) { return in.getTuningScale().getBaseFrequency(); },
                   [](ZntInstrument& in, float hertz) { in.setTuningBaseFrequency(hertz); });
    // While this is on, loadPreset neither takes the document's "tuningScale" nor falls back to
    // equal temperament, so the tuning survives a preset change.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "tuningLocked", [](ZntInstrument& in) { return in.isTuningLocked(); },
                   [](ZntInstrument& in, bool locked) { in.setTuningLocked(locked); });
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "masterFineTune", [](ZntInstrument& in) { return in.getMasterFineTune(); },
                   [](ZntInstrument& in, float semitones) { in.setMasterFineTune(semitones); });
    // Unless bend is locked, a loaded state replaces this value: "pitchBendRangeUp" wins, then the
    // single "pitchBendRange", then the description's default, then 12. A document with
    // "pitchBendRange" 2 and "pitchBendRangeUp" 7 gives 7 up and 2 down.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "bendUp", [](ZntInstrument& in) { return in.getBendUp(); },
                   [](ZntInstrument& in, std::int32_t semitones) { in.setBendUp(semitones); });
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "bendDown", [](ZntInstrument& in) { return in.getBendDown(); },
                   [](ZntInstrument& in, std::int32_t semitones) { in.setBendDown(semitones); });
    // The lock covers up, down and steps together: while it is on, loadPreset leaves all three
    // alone and does not write them to the configuration.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "bendLocked", [](ZntInstrument& in) { return in.isBendLocked(); },
                   [](ZntInstrument& in, bool locked) { in.setBendLocked(locked); });
    // An unlocked load without "pitchBendSmoothSteps" sets 64, whose stored reciprocal is
    // 0.015625; for 0 steps the load stores a reciprocal of 0 instead of dividing.
    ok = ok && registerProperty<ZntInstrument>(
                   ctx, "bendSteps", [](ZntInstrument& in) { return in.getBendSteps(); },
                   [](ZntInstrument& in, std::int32_t steps) { in.setBendSteps(steps); });
    // True only when every registration above succeeded.
    return ok;
}

} // namespace Znt
