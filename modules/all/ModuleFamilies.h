#pragma once

#include <string>
#include <vector>

namespace Znt {

class PluginFactory;

/**
 * Attaches the creators of every module family the product holds to the module
 * registry: chains, filters, the bridged library effects, the engine's effects,
 * reverbs, modulators and the routing modules. The engine calls it once it made
 * the registry; calling it again changes nothing. UI thread.
 */
void registerModuleFamilies(PluginFactory& factory);

/**
 * The identifier of every member of every family's list, family by family in list
 * order, as registerModuleFamilies attaches them (an identifier listed twice comes
 * twice): the rows that make modules.
 */
std::vector<std::string> listedModuleIds();

} // namespace Znt
