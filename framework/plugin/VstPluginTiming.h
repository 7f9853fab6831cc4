#pragma once

namespace Tamber {

class VstPlugin;

// The processing rate and host tempo of an engine instance, as its VST face keeps
// them. The face installs its reader once; without a face (tools, tests) processing
// objects run at 44100 Hz and 120 BPM with no host tempo.
struct VstPluginTiming
{
    float sampleRate = 44100.0f; // the host rate times the processing-rate factor
    float inverseSampleRate = 1.0f / 44100.0f;
    float tempo = 120.0f; // beats per minute
    float inverseTempo = 1.0f / 120.0f;
    bool hasHostTempo = false; // the host has sent a valid tempo
};

using VstPluginTimingReader = VstPluginTiming (*)(const VstPlugin& plugin);

/** Installs the reader of the VST face (done by the face; null restores the defaults). */
void setVstPluginTimingReader(VstPluginTimingReader reader) noexcept;

/** The timing of an instance; the defaults for a null instance or without a reader. */
VstPluginTiming readVstPluginTiming(const VstPlugin* plugin);

} // namespace Tamber
