#pragma once

#include "engine/modules/registry/ModuleFactories.h"
#include "engine/modules/registry/ZntPluginInfo.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Znt {

class ZntInstrument;
class ZntOsc;
class ZntEffect;
class ZntModulator;
class ZntUtility;
class ZntMidiPlayer;

/** The kind of a module type; the order of the creator alternatives below. */
enum class ModuleKind
{
    Oscillator,
    Effect,
    Modulator,
    Utility,
    MidiPlayer
};

/** A creator of any kind: which alternative it holds decides the kind's factory. */
using AnyModuleCreator =
    std::variant<Tamber::ModuleCreator<ZntOsc>, Tamber::ModuleCreator<ZntEffect>, Tamber::ModuleCreator<ZntModulator>,
                 Tamber::ModuleCreator<ZntUtility>, Tamber::ModuleCreator<ZntMidiPlayer>>;

/** One module type: its creator and its descriptor. */
struct ModuleTableRow
{
    AnyModuleCreator creator;
    ZntPluginInfo info;

    ModuleKind kind() const noexcept { return static_cast<ModuleKind>(creator.index()); }
};

/** The creator of a module class T of kind B: allocates T (instrument, name). */
template <class T, class B>
B* createModule(ZntInstrument* instrument, const std::string& name)
{
    return new T(instrument, name);
}

/**
 * The creator of a type whose module is not built yet: the type is registered with
 * its descriptor, so the table and the version queries are whole, but it makes no
 * module and a rack skips it like an unknown identifier.
 */
template <class B>
B* moduleNotBuiltYet(ZntInstrument*, const std::string&)
{
    return nullptr;
}

/**
 * Every module type the engine knows, 152 rows in registration order: oscillators,
 * effects (own, then bridged), nine modulators, utilities, eight modulators, MIDI
 * players. Built once, on first use, and never changed.
 */
const std::vector<ModuleTableRow>& moduleTable();

/** The descriptor of an identifier (compared exactly), or null. */
const ZntPluginInfo* findModuleInfo(std::string_view id);

/** Registers every row with its kind's global factory, in table order. */
void registerModules();

} // namespace Znt
