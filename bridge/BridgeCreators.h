#pragma once

namespace Znt {

class PluginFactory;

/**
 * Attaches the creators of the library effects the library's list marks bridged
 * to their "@Q7" rows of the module table, and names each member's descriptor.
 * The other "@Q7" rows get no creator: their identifiers make nothing.
 */
void registerBridgeCreators(PluginFactory& factory);

} // namespace Znt
