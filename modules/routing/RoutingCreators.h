#pragma once

namespace Znt {

class PluginFactory;

/**
 * Attaches the creators of the routing modules (the three crossovers, the mid-side
 * processor and the bus send) to their rows of the module table.
 */
void registerRoutingCreators(PluginFactory& factory);

} // namespace Znt
