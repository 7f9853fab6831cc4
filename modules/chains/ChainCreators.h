#pragma once

namespace Znt {

class PluginFactory;

/** Attaches the creators of the parallel chain and the FX bus to their rows of the module table. */
void registerChainCreators(PluginFactory& factory);

} // namespace Znt
