#pragma once

namespace Znt {

class PluginFactory;

/**
 * Attaches the creators of every module family the product holds to the module
 * registry: chains, filters, the bridged library effects, the engine's effects,
 * reverbs, modulators and the routing modules. The engine calls it once it made
 * the registry; calling it again changes nothing. UI thread.
 */
void registerModuleFamilies(PluginFactory& factory);

} // namespace Znt
