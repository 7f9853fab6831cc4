#pragma once

namespace Znt {

class PluginFactory;

/** Attaches the creators of the filter modules of this library to their rows of the module table. */
void registerFilterCreators(PluginFactory& factory);

} // namespace Znt
