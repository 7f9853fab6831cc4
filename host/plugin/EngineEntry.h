#pragma once

#include "platform/vst2/Vst2Abi.h"

namespace Znt {

/**
 * The VST2 main-entry function of the engine the bundle hosts: the product engine of
 * the engine shell. The first call also makes engines keep the host framework's GUI
 * subsystem initialised while they live, and announce the parameter list the bundle was
 * built with. UI thread.
 */
VstMainEntry engineMainEntry() noexcept;

} // namespace Znt
