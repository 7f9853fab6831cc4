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

/**
 * A host parameter's default, for the host's "reset" and its parameter list: ptr is a
 * ParameterDefaultRequest whose index the caller sets; the engine writes the default
 * of that parameter (normalised, 0 … 1) into it and answers the answer code, or, for
 * an index outside its parameters, writes nothing and answers 0.
 */
inline constexpr int32_t parameterDefaultSelector = vstFourCharCode('z', 'n', 't', 'd');

/** The record a parameter-default request points at. */
struct ParameterDefaultRequest
{
    int32_t index = 0;         ///< the host parameter, set by the caller
    float defaultValue = 0.0f; ///< the engine's answer
};

/**
 * What became of the last state a host set: whether the engine refused it (it plays on as
 * it was) and what it left out of one it took (modules this build does not have, members
 * of a kind it cannot take), as its alert names them. ptr is a LeftOutRequest: the engine
 * writes the text, cut to the caller's capacity with its terminating zero, sets length to
 * the whole text's length and refused, and answers the answer code; an empty text means the
 * state was taken whole (or refused). A host asks with no buffer first to learn the length.
 */
inline constexpr int32_t leftOutSelector = vstFourCharCode('z', 'n', 't', 'l');

/** The record a left-out request points at. */
struct LeftOutRequest
{
    char* text = nullptr; ///< the caller's buffer, or null to ask for the length alone
    int32_t capacity = 0; ///< its size in bytes, the terminating zero included
    int32_t length = 0;   ///< the engine's answer: the whole text's length in bytes, without the zero
    int32_t refused = 0;  ///< the engine's answer: 1 when it refused the last state a host set
};

/**
 * A state the host gave that the hosting application could not read (a damaged or cut
 * block, another plug-in's): ptr is a RefusedStateRequest with its bytes. The engine
 * refuses it as it refuses a state of its own that it cannot use (it tells so once, plays
 * on as it was and counts it as the last state refused), keeps the bytes and hands them
 * back as its chunk until it takes another state or changes from inside, and answers the
 * answer code.
 */
inline constexpr int32_t refusedStateSelector = vstFourCharCode('z', 'n', 't', 'k');

/** The record a refused-state request points at. */
struct RefusedStateRequest
{
    const void* data = nullptr; ///< the bytes the host gave
    int64_t size = 0;           ///< their number
};

// The device settings of a standalone host of the platform, asked and sent by the
// engine's editor. A query passes the address of a text pointer as ptr; the host
// answers the answer code with that pointer set to a zero-terminated JSON text of its
// own, valid until control returns to it. The apply call passes the engine's text.

/** The host's MIDI inputs: a JSON array of names. */
inline constexpr int32_t midiInputsSelector = vstFourCharCode('z', 'n', 't', '1');
/** The host's audio output devices: a JSON array of device objects. */
inline constexpr int32_t audioOutputsSelector = vstFourCharCode('z', 'n', 't', '3');
/** The host's current settings document, a JSON object. */
inline constexpr int32_t currentSettingsSelector = vstFourCharCode('z', 'n', 't', '4');
/** A settings document for the host to apply (the text at ptr). */
inline constexpr int32_t applySettingsSelector = vstFourCharCode('z', 'n', 't', '5');

/** The buffer size assumed when a data-folder request passes none. */
inline constexpr std::size_t defaultBufferBytes = 4096;

} // namespace Platform::VendorRequests
