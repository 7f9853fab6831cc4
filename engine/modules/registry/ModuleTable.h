#pragma once

#include "engine/modules/registry/ModuleFootprint.h"
#include "engine/modules/registry/ZntPluginInfo.h"

#include <string_view>
#include <vector>

namespace Znt {

/** The kind of a module type: the kind base its class derives from and the factory that makes it. */
enum class ModuleKind
{
    Oscillator,
    Effect,
    Modulator,
    Utility,
    MidiPlayer
};

/**
 * One module type as data: its kind, descriptor and footprint. The module families attach
 * their creators to the rows by identifier (PluginFactory::attachCreator), one per
 * member of their lists. A row no family lists is registered all the same, so that
 * the table and the version queries are whole, but it makes no module and a rack
 * skips it like an unknown identifier (PluginFactory::hasCreator tells them apart).
 */
struct ModuleTableRow
{
    ModuleKind kind;
    ZntPluginInfo info;
    /**
     * What one voice of its module takes at most with the default settings; a class
     * whose sizes follow its settings answers for a state itself (PluginFactory::attachFootprint).
     */
    ModuleFootprint footprint;
};

/**
 * Every module type the engine knows, 152 rows in registration order: oscillators,
 * effects (own, then bridged), nine modulators, utilities, eight modulators, MIDI
 * players. Built once, on first use, and never changed.
 */
const std::vector<ModuleTableRow>& moduleTable();

/** The row of an identifier (compared exactly), or null. */
const ModuleTableRow* findModuleRow(std::string_view id);

/** The descriptor of an identifier (compared exactly), or null. */
const ZntPluginInfo* findModuleInfo(std::string_view id);

/** How a message names one module of a kind: "an effect". */
const char* moduleKindName(ModuleKind kind);

} // namespace Znt
