#pragma once

namespace Znt {

class PluginFactory;

/**
 * Attaches the creators of the bridged library effects whose library class exists
 * to their "@Q7" rows of the module table, and names each member's descriptor.
 * The other bridged rows stay pending: their identifiers make nothing.
 */
void registerBridgeCreators(PluginFactory& factory);

} // namespace Znt
