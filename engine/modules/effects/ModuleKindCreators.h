#pragma once

namespace Znt {

/**
 * Registers the creators of the module types built on the kind bases ("@TRF0",
 * "@TRF", "@ParallelChain", "@FxBus") with the effect factory. A kind's factory
 * keeps the first registration of an identifier, so this must run before the
 * registry's table is registered; once the table's rows carry these creators it
 * is not needed.
 */
void registerModuleKindCreators();

} // namespace Znt
