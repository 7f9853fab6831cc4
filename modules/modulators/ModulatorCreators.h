#pragma once

namespace Znt {

class PluginFactory;

/**
 * Attaches the creators of this library's modules (the modulators, the MIDI players of
 * layer groups and the utilities) to their rows of the module table, and the script
 * classes of those that have one.
 */
void registerModulatorCreators(PluginFactory& factory);

} // namespace Znt
