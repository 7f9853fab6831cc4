#pragma once

// The engine's state text inside a host state as JUCE's VST3 hosting keeps one: JUCE's
// binary XML whose "IComponent" holds, base64-encoded, the hosting instance's bank
// block around the text. For tests that look inside what a host saved or is handed.

#include "host/adapter/FxbBlock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <string>

namespace TestSupport {

/** The engine text of a host state, read back the way the hosting instance reads it; empty when it holds none. */
inline std::string engineStateIn(const juce::MemoryBlock& hostState)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText());
    const juce::FxbBlockReader bank(component.getData(), component.getSize());
    if (!bank.isValid() || bank.kind() != juce::Fxb::bankChunkMagic || !bank.holds(0, juce::Fxb::bankChunkOffset))
        return {};
    const auto size = bank.intAt(juce::Fxb::bankChunkSizeOffset);
    if (!bank.holds(juce::Fxb::bankChunkOffset, size))
        return {};
    return std::string(reinterpret_cast<const char*>(bank.bytesAt(juce::Fxb::bankChunkOffset)),
                       static_cast<std::size_t>(size));
}

} // namespace TestSupport
