/*
 * Ties the module table to the factories, one per kind, that make the modules. Constructing the
 * registry enters every row without a creator; families then attach creators, footprint readers
 * and older state readers by key, and the first one attached stays. Queries on versions and
 * creators read the factories, while footprints come from an attached reader or else from the
 * table. The readers live in function statics shared by the whole process, whereas the script
 * class registrars belong to the registry object.
 */
#include "engine/modules/registry/PluginFactory.h"

#include "framework/singletons/Executionner.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Znt {

namespace {

// Calls f with a null pointer of the row kind's base (a tag for the kind).
template <class F>
decltype(auto) withKind(ModuleKind kind, F&& f)
{
    // The pointer carries only its type, so f must never dereference it. All branches must give
    // the same return type, as decltype(auto) deduces a single one.
    switch (kind)
    {
    case ModuleKind::Oscillator: return f(static_cast<ZntOsc*>(nullptr));
    case ModuleKind::Effect: return f(static_cast<ZntEffect*>(nullptr));
    case ModuleKind::Modulator: return f(static_cast<ZntModulator*>(nullptr));
    case ModuleKind::Utility: return f(static_cast<ZntUtility*>(nullptr));
    // Leaves the switch for the return below it, which gives every path a result; a value outside
    // the enumeration is therefore treated as a MIDI player too.
    case ModuleKind::MidiPlayer: break;
    }
    return f(static_cast<ZntMidiPlayer*>(nullptr));
}

// The creator of kind base B goes to the row of id when the row is of that kind.
template <class B>
bool attach(std::string_view id, ModuleKind kind, Tamber::ModuleCreator<B> creator)
{
    const ModuleTableRow* row = findModuleRow(id);
    // Without the kind test, a creator could go looking in a factory where this row was never
    // registered.
    if (row == nullptr || row->kind != kind)
        return false;
    return Tamber::GlobalFactory<B>::getInstance()->attachCreator(row->info.id, creator);
}

template <class B>
void addVersions(picojson::object& versions, bool includeAll)
{
    for (const auto& [id, entry] : Tamber::GlobalFactory<B>::getInstance()->entries())
    {
        // An entry without a descriptor counts as version 0, so it's listed only with includeAll.
        const std::int64_t version = entry.info != nullptr ? entry.info->version : 0;
        if (includeAll || version != 0)
            versions[id] = picojson::value(version);
    }
}

// A minimum version given as a number of either JSON kind; anything else can
// never be satisfied.
bool isSatisfied(std::int64_t installed, const picojson::value& minimum)
{
    // Integers are tested first because picojson also answers is<double>() with true for them, and
    // a double would round large values: 9007199254740993 would become 9007199254740992.
    if (minimum.is<std::int64_t>())
        return installed >= minimum.get<std::int64_t>();
    // Fractions compare as they stand: version 258 meets a minimum of 257.5 but not 258.5.
    if (minimum.is<double>())
        return static_cast<double>(installed) >= minimum.get<double>();
    return false;
}

// The readers of older state members, the process's as the creators are.
std::vector<std::pair<std::string, PluginFactory::OlderStateReader>>& olderStateReaders()
{
    // Being static, the list outlives any one registry object, so readers remain attached if the
    // registry is made again.
    static std::vector<std::pair<std::string, PluginFactory::OlderStateReader>> readers;
    return readers;
}

// The footprint readers of classes whose sizes follow their settings, the process's as the creators are.
std::vector<std::pair<std::string, PluginFactory::FootprintReader>>& footprintReaders()
{
    static std::vector<std::pair<std::string, PluginFactory::FootprintReader>> readers;
    return readers;
}

} // namespace

PluginFactory::PluginFactory()
{
    for (const ModuleTableRow& row : moduleTable())
        withKind(row.kind, [&row](auto* tag) {
            using Base = std::remove_pointer_t<decltype(tag)>;
            // An entry that exists already is left as it is, including its creator. The
            // descriptor's address is kept, so row must refer to the table itself and not to a
            // copy.
            Tamber::GlobalFactory<Base>::getInstance()->registerCreator(row.info.id, nullptr, &row.info);
        });
}

// The creator's type selects the overload, and with it the kind the row must have.
bool PluginFactory::attachCreator(std::string_view id, Tamber::ModuleCreator<ZntOsc> creator)
{
    return attach(id, ModuleKind::Oscillator, creator);
}

bool PluginFactory::attachCreator(std::string_view id, Tamber::ModuleCreator<ZntEffect> creator)
{
    return attach(id, ModuleKind::Effect, creator);
}

bool PluginFactory::attachCreator(std::string_view id, Tamber::ModuleCreator<ZntModulator> creator)
{
    return attach(id, ModuleKind::Modulator, creator);
}

bool PluginFactory::attachCreator(std::string_view id, Tamber::ModuleCreator<ZntUtility> creator)
{
    return attach(id, ModuleKind::Utility, creator);
}

bool PluginFactory::attachCreator(std::string_view id, Tamber::ModuleCreator<ZntMidiPlayer> creator)
{
    return attach(id, ModuleKind::MidiPlayer, creator);
}

bool PluginFactory::hasCreator(const ModuleTableRow& row) const
{
    return withKind(row.kind, [&row](auto* tag) {
        using Base = std::remove_pointer_t<decltype(tag)>;
        const auto* entry = Tamber::GlobalFactory<Base>::getInstance()->find(row.info.id);
        // Both tests matter: a registered row has an entry from the start, but its creator is null
        // until a family attaches one.
        return entry != nullptr && entry->creator != nullptr;
    });
}

PluginFactory* PluginFactory::getInstance()
{
    return Tamber::Singleton<PluginFactory>::getInstance();
}

picojson::value PluginFactory::getModuleVersions(bool includeAll) const
{
    picojson::object versions;
    addVersions<ZntOsc>(versions, includeAll);
    addVersions<ZntEffect>(versions, includeAll);
    addVersions<ZntModulator>(versions, includeAll);
    addVersions<ZntMidiPlayer>(versions, includeAll);
    addVersions<ZntUtility>(versions, includeAll);
    return picojson::value(std::move(versions));
}

bool PluginFactory::checkModuleVersions(const picojson::value& required) const
{
    if (!required.is<picojson::object>())
        return false;
    // All versions are needed here. Without the zeros, a requirement such as "@Gain" at least 0
    // would fail as an unknown module. "@Delay" has version 258, so a minimum of 259 fails. Rows
    // without a creator count as installed too.
    const picojson::value installed = getModuleVersions(true);
    const picojson::object& versions = installed.get<picojson::object>();
    for (const auto& [id, minimum] : required.get<picojson::object>())
    {
        const auto found = versions.find(id);
        if (found == versions.end() || !isSatisfied(found->second.get<std::int64_t>(), minimum))
            return false;
    }
    return true;
}

void PluginFactory::attachScriptClass(ScriptClassRegistrar registrar)
{
    // The search keeps a registrar from running twice on the same context.
    if (registrar != nullptr && std::find(scriptClasses.begin(), scriptClasses.end(), registrar) == scriptClasses.end())
        scriptClasses.push_back(registrar);
}

bool PluginFactory::attachOlderStateReader(std::string_view key, OlderStateReader reader)
{
    // Null is findOlderStateReader's answer for "none", so it can't be stored as a reader.
    if (reader == nullptr)
        return false;
    if (const OlderStateReader held = findOlderStateReader(key))
        return held == reader;
    olderStateReaders().emplace_back(std::string(key), reader);
    return true;
}

PluginFactory::OlderStateReader PluginFactory::findOlderStateReader(std::string_view key) const
{
    for (const auto& [heldKey, reader] : olderStateReaders())
        if (heldKey == key)
            return reader;
    return nullptr;
}

bool PluginFactory::attachFootprint(std::string_view id, FootprintReader reader)
{
    // Unlike an older state key, the identifier must belong to a table row.
    if (reader == nullptr || findModuleRow(id) == nullptr)
        return false;
    for (const auto& [heldId, held] : footprintReaders())
        if (heldId == id)
            return held == reader;
    footprintReaders().emplace_back(std::string(id), reader);
    return true;
}

double PluginFactory::voiceFootprint(const ModuleTableRow& row, const picojson::value& settings, double rate) const
{
    // An attached reader replaces the row's figure entirely; the two are not added.
    for (const auto& [id, reader] : footprintReaders())
        if (id == row.info.id)
            return reader(settings, rate);
    return row.footprint.at(rate);
}

void PluginFactory::registerScriptClasses(duk_context* context)
{
    if (context == nullptr)
        return;
    for (ScriptClassRegistrar registrar : scriptClasses)
        registrar(context);
}

} // namespace Znt
