#pragma once

#include "platform/vst2/Vst2Abi.h"

// The vendor-specific exchange between a hosting application of the platform and
// the engine: a request carries the request code as its index and a selector as its
// value; the engine answers a request it served with the answer code. Every party
// to the exchange uses these values.
namespace Platform::VendorRequests {

/** The index of every request of the exchange. */
inline constexpr int32_t requestCode = vstFourCharCode('L', 'w', 'R', 'q');

/** What the engine answers when it served a request. */
inline constexpr int32_t answerCode = vstFourCharCode('L', 'w', 'O', 'k');

/**
 * The data folder: the engine writes it, "/"-terminated and zero-terminated, into
 * the buffer at ptr, whose size in bytes the caller passes as opt (0: a buffer of
 * defaultBufferBytes). A folder that does not fit is not written and the call
 * answers 0.
 */
inline constexpr int32_t dataFolderSelector = vstFourCharCode('z', 'n', 't', '0');

/** The buffer size assumed when a data-folder request passes none. */
inline constexpr std::size_t defaultBufferBytes = 4096;

} // namespace Platform::VendorRequests
