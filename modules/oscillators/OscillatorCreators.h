#pragma once

namespace Znt {

class PluginFactory;

/** Attaches the creators of the oscillator modules of this library to their rows of the module table. */
void registerOscillatorCreators(PluginFactory& factory);

} // namespace Znt
