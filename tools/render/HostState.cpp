#include "tools/render/HostState.h"

#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "host/adapter/FxbBlock.h"
#include "tools/render/TextFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Render {

namespace {

// A saved state holds presets, module settings and perhaps samples' names, never audio:
// anything far larger is no state.
constexpr std::size_t largestStateFile = 64u * 1024u * 1024u;

// The product's identity in the bank header; the hosting instance reads the chunk
// without checking it, but a block with the right id reads true in any fxb tool.
constexpr int32_t productId = vstFourCharCode('V', 'N', 'T', 'Q');

/**
 * True when text is an engine state: a JSON object the instrument accepts (or its zlib
 * stream). When it is meant as one, an object, but does not parse, problem says why.
 */
bool isEngineState(const std::string& text, std::string& problem)
{
    std::string json = text;
    if (text.size() > 2 && text.front() == 'x')
    {
        auto inflated = Tamber::Zlib::inflate(text);
        if (!inflated)
            return false;
        json = std::move(*inflated);
    }
    // A state larger than the engine parses is still the engine's to refuse,
    // with its own message: what was read up to the limit tells whether it is one.
    picojson::value state;
    const std::string error = Tamber::parseJsonKeepingPartial(state, json);
    if (!error.empty() && error != Tamber::jsonTooLargeError())
    {
        const std::size_t start = json.find_first_not_of(" \t\r\n");
        if (start != std::string::npos && json[start] == '{')
            problem = error.rfind(Tamber::jsonTooDeepError(), 0) == 0 ? "the state is " + error
                                                                      : "the state is no valid JSON: " + error;
        return false;
    }
    if (!state.is<picojson::object>())
        return false;
    std::string path;
    std::string reference;
    return (Tamber::Json::readString(state, "path", path) && path == "@ZntInstrument") ||
           Tamber::Json::readString(state, "internalPresetPath", reference);
}

} // namespace

juce::MemoryBlock HostState::forEngineState(const std::string& engineState)
{
    return forComponentState(bankForEngineState(engineState));
}

juce::MemoryBlock HostState::bankForEngineState(const std::string& engineState)
{
    juce::MemoryBlock bank;
    bank.setSize(juce::Fxb::bankChunkOffset + engineState.size(), true);
    juce::FxbBlockWriter writer(bank, 0);
    writer.writeHeader(juce::Fxb::bankChunkMagic, productId, 1, 1);
    writer.writeInt(juce::Fxb::bankChunkSizeOffset, static_cast<int32_t>(engineState.size()));
    writer.writeBytes(juce::Fxb::bankChunkOffset, engineState.data(), engineState.size());
    return bank;
}

juce::MemoryBlock HostState::forComponentState(const juce::MemoryBlock& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    return hostState;
}

bool HostState::isHostState(const juce::MemoryBlock& bytes)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), static_cast<int>(bytes.getSize()));
    return xml != nullptr && xml->hasTagName("VST3PluginState") && xml->getChildByName("IComponent") != nullptr;
}

bool HostState::fromFile(const std::string& path, juce::MemoryBlock& state, std::string& error)
{
    std::string text;
    if (!readTextFile(path, largestStateFile, "saved state", text, error))
        return false;
    juce::MemoryBlock bytes(text.data(), text.size());
    if (isHostState(bytes))
    {
        state = std::move(bytes);
        return true;
    }
    std::string problem;
    if (isEngineState(text, problem))
    {
        state = forEngineState(text);
        return true;
    }
    if (!problem.empty())
    {
        error = path + ": " + problem;
        return false;
    }
    error = path +
            " is no saved state of Vantor FX: neither an engine state (a JSON object whose \"path\" is "
            "\"@ZntInstrument\", plain or compressed) nor a host state";
    return false;
}

} // namespace Render
