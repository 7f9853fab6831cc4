#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace Render {

// The state a host hands a VST3 plug-in through JUCE's hosting: the component's
// state (the hosting instance's bank block around the engine's own state text) in
// JUCE's binary XML. The renderer builds it to load a preset by name, or a saved
// engine state, through the same door a host uses to restore a project.
class HostState
{
public:
    /**
     * The product's identity in a bank header, as the description the bundle carries gives
     * it ("vstid"): the id its instances save their banks under, with the data or without.
     */
    static int32_t productId();

    /** The host state carrying an engine state text (JSON, or a zlib stream of it). */
    static juce::MemoryBlock forEngineState(const std::string& engineState);

    /** The hosting instance's bank block around an engine state text: what a host state carries. */
    static juce::MemoryBlock bankForEngineState(const std::string& engineState);

    /** JUCE's VST3 host state around a component state (the hosting instance's block). */
    static juce::MemoryBlock forComponentState(const juce::MemoryBlock& component);

    /** True when the bytes are a host state in the form JUCE's hosting writes it (HostStateXml reads it). */
    static bool isHostState(const juce::MemoryBlock& bytes);

    /**
     * Takes off what JUCE's VST3 client saves after the plug-in's own block (eight zero
     * bytes, its data, their size, "JUCEPrivateData"), as the client does before the block
     * reaches the plug-in; a component without it stays as it is. False, with why, when
     * the size it claims is more than the component holds.
     */
    static bool takeOffClientData(std::string& component, std::string& problem);

    /**
     * The hosting instance's block inside a host state, decoded as JUCE's hosting decodes
     * it and without the client's data: what the plug-in read or wrote; empty for no host
     * state and for one whose base64 text is damaged.
     */
    static juce::MemoryBlock blockIn(const juce::MemoryBlock& hostState);

    /**
     * The host state a saved-state file means: a host state as JUCE's own writer makes it
     * of the texts read from the file (JUCE's parser, which the plug-in's hosting runs on
     * it, never sees the file itself), or an engine state (a preset file or a saved chunk,
     * plain or compressed) wrapped. False with a message naming the file when it is
     * neither, when a host state is not of the form a host writes (HostStateXml says why
     * and where), when its base64 text or bank is damaged or the bank is another
     * plug-in's, and when the engine text of either does not parse or has bytes after its
     * compressed stream.
     */
    static bool fromFile(const std::string& path, juce::MemoryBlock& state, std::string& error);
};

} // namespace Render
