#pragma once

namespace Znt {

class PluginFactory;

/** Attaches the creators of the reverb modules of this library to their rows of the module table. */
void registerReverbCreators(PluginFactory& factory);

} // namespace Znt
