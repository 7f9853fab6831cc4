#pragma once

namespace Fenn::Q7M {

/** Does nothing: the clean-up action of local objects that own nothing to release. */
inline void noOp() noexcept {}

} // namespace Fenn::Q7M
