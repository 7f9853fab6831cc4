#pragma once

namespace Znt {

class PluginFactory;

/** Attaches the creators of the effect modules of this library to their rows of the module table. */
void registerEffectCreators(PluginFactory& factory);

} // namespace Znt
