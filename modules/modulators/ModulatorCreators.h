#pragma once

namespace Znt {

class PluginFactory;

/** Attaches the creators of the modulator modules of this library to their rows of the module table. */
void registerModulatorCreators(PluginFactory& factory);

} // namespace Znt
