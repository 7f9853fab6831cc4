#pragma once

#include <cstdint>

struct VstTimeInfo;

namespace Tamber {

class VstPlugin;

// The host's transport as an engine instance's VST face obtains it: position in
// quarter notes, bar start, time signature and play state, for the fields a
// filter of VstTimeInfoFlags asks for. The face installs its reader once; tests
// install one that answers a scripted transport. Without a reader, a face or a
// host that sends time information there is none.
using VstHostTimeReader = const VstTimeInfo* (*)(VstPlugin& plugin, std::int32_t filter);

/** Installs the reader of the VST face (done by the face; null removes it). */
void setVstHostTimeReader(VstHostTimeReader reader) noexcept;

/** The host's time information for the filter; null without an instance, a reader or host time. Audio thread. */
const VstTimeInfo* readVstHostTime(VstPlugin* plugin, std::int32_t filter);

} // namespace Tamber
