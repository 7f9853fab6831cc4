#pragma once

#include "platform/vst2/Vst2Abi.h"

namespace Znt {

/**
 * The VST2 main-entry function of the engine the bundle hosts. Exactly one engine
 * library linked into the bundle defines it: for now the stand-in pass-through engine
 * (host/standin), later the engine shell with its product engine.
 */
VstMainEntry engineMainEntry() noexcept;

} // namespace Znt
