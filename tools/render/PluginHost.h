#pragma once

#include "tools/render/Automation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace Render {

// The Vantor FX bundle loaded as a host loads it: through JUCE's VST3 hosting, in this
// process, on the thread that runs JUCE's messages (the caller's). It plays a steady
// transport whose tempo the renderer sets before each block.
//
// Threads: everything on the message thread; the renderer processes there too, as an
// offline host may.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    /**
     * Loads the bundle (the ".vst3" folder) for the rate and block size and prepares it;
     * false with a message naming the path when it is missing or no Vantor FX bundle.
     */
    bool load(const std::string& bundlePath, double sampleRate, int blockSize, std::string& error);

    /** The library inside a bundle that loading it runs, where JUCE's hosting finds it (Contents/<machine>-linux). */
    static std::string libraryOf(const std::string& bundlePath);

    /** Restores a host state, as a host restores a project. */
    void setState(const juce::MemoryBlock& state);

    /** What became of the last state set, as the plug-in's engine tells it. */
    struct StateOutcome
    {
        bool refused = false; ///< it plays on as it was
        /// What it left out of a state it took (the modules this build does not have, the
        /// members of a kind it cannot take), as its alert on standard error names them too;
        /// empty for a state taken whole
        std::string leftOut;
    };

    /** What the engine says became of the last state set; false when the plug-in cannot tell (an older bundle). */
    bool lastStateOutcome(StateOutcome& outcome) const;

    /** The plug-in's state as a host saves it with a project. */
    juce::MemoryBlock state() const;

    /** The parameter a lane names, by the plug-in's name for it or by index; null when there is none. */
    juce::AudioProcessorParameter* parameterFor(const Automation::Lane& lane) const;

    /** The names of the plug-in's parameters, in order, for messages. */
    juce::StringArray parameterNames() const;

    /** Sets the transport for the next block: where it starts (samples, quarter notes) and the tempo. */
    void setTransport(juce::int64 samplePosition, double quarterNotes, double tempo) noexcept;

    /** Processes one stereo block in place (at most the prepared block size). */
    void process(juce::AudioBuffer<float>& block);

    /** Releases the plug-in's resources and closes it. */
    void close();

private:
    class Transport;

    std::unique_ptr<Transport> transport;
    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MidiBuffer noMidi;
};

} // namespace Render
