#include "tools/render/HostState.h"

#include "engine/project/description/JsonPluginDescription.h"
#include "framework/json/JsonMembers.h"
#include "framework/json/Serializable.h"
#include "framework/json/ZlibStream.h"
#include "host/adapter/FxbBlock.h"
#include "host/plugin/ProductData.h"
#include "tools/render/HostStateXml.h"
#include "tools/render/TextFile.h"

#include <algorithm>
#include <cstdio>

namespace Render {

namespace {

// A saved state holds presets, module settings and perhaps samples' names, never audio:
// anything far larger is no state.
constexpr std::size_t largestStateFile = 64u * 1024u * 1024u;

/**
 * True when text is an engine state: a JSON object the instrument accepts (or its zlib
 * stream). When it is meant as one, an object, but does not parse, problem says why.
 */
bool isEngineState(const std::string& text, std::string& problem)
{
    std::string json = text;
    if (text.size() > 2 && text.front() == 'x')
    {
        std::size_t bytesAfter = std::string::npos;
        auto inflated = Tamber::Zlib::inflate(text, Tamber::Zlib::defaultInflateCap, &bytesAfter);
        // A stream that inflates whole was meant as a state: what follows it is damage, as text after a JSON value is.
        if (bytesAfter != std::string::npos)
            problem = "the state is damaged: " + Tamber::Zlib::bytesAfterStreamError(bytesAfter);
        if (!inflated)
            return false;
        json = std::move(*inflated);
    }
    // An editor may put a byte-order mark before the text; the engine reads no such state.
    if (json.rfind("\xEF\xBB\xBF", 0) == 0)
    {
        problem = "the state starts with a byte-order mark (the bytes EF BB BF), which the engine does not read";
        return false;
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

/** A four-character code as text, its bytes shown as they are when printable. */
std::string fourCharacters(int32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const auto byte = static_cast<unsigned char>(static_cast<uint32_t>(code) >> shift);
        char shown[8];
        std::snprintf(shown, sizeof shown, byte >= 0x20 && byte < 0x7f ? "%c" : "\\x%02x", byte);
        text += shown;
    }
    return "\"" + text + "\"";
}

/**
 * The bytes of JUCE's base64 form ("N." and the characters of N bytes, six bits each, the
 * low bits first) in the text of state (the "component state" or the "controller state").
 * JUCE's own reader passes over a character outside the alphabet, so that every later bit
 * moves, and takes a negative count for a huge one: here it is damage, as is a count of
 * characters that is not the one N bytes take, or bits set past the last byte. False with
 * why otherwise.
 */
bool decodeBase64Text(const std::string& text, const std::string& state, std::string& bytes, std::string& problem)
{
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const std::size_t dot = text.find('.');
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // No state file holds more than its 64 MiB: ten digits are more than any count it can hold.
    if (dot == std::string::npos || dot == 0 || dot > 10 ||
        !std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(dot), isDigit))
    {
        problem = "its " + state + " does not start with its byte count and a dot, as JUCE's base64 form does";
        return false;
    }
    const std::uint64_t size = std::stoull(text.substr(0, dot));
    const std::size_t characters = text.size() - dot - 1;
    if ((size * 8 + 5) / 6 != characters)
    {
        problem = "its " + state + " announces " + std::to_string(size) + " bytes, which take " +
                  std::to_string((size * 8 + 5) / 6) + " characters of base64, and holds " + std::to_string(characters);
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::uint64_t bit = 0;
    for (std::size_t i = dot + 1; i < text.size(); ++i)
    {
        const std::size_t value = alphabet.find(text[i]);
        if (value == std::string::npos)
        {
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02x", static_cast<unsigned char>(text[i]));
            problem = "its " + state + " holds a character outside the base64 alphabet (byte " + std::string(shown) +
                      ", character " + std::to_string(i - dot) + " of its " + std::to_string(characters) + ")";
            return false;
        }
        for (int k = 0; k < 6; ++k, ++bit)
            if ((value >> k & 1) != 0)
            {
                if (bit >= size * 8)
                {
                    problem = "its " + state + "'s last base64 character sets bits past its last byte";
                    return false;
                }
                bytes[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(1 << (bit % 8));
            }
    }
    return true;
}

/**
 * Why the hosting instance's bank in a component state is not one of this product's
 * that it can read: its chunk bank ("CcnK", "FBCh") of the product's id, whose chunk
 * holds exactly the bytes after its header. Empty when it is one, its chunk then in chunk.
 */
std::string bankProblem(const std::string& bank, std::string& chunk)
{
    if (bank.empty())
        return "its bank is empty";
    const juce::FxbBlockReader block(bank.data(), bank.size());
    if (bank.size() < juce::Fxb::headerSize)
        return "its bank is cut short: " + std::to_string(bank.size()) + " bytes, fewer than the " +
               std::to_string(juce::Fxb::headerSize) + " of its header";
    if (!block.isValid())
        return "its bank does not start as a bank does (\"CcnK\"): " +
               fourCharacters(static_cast<int32_t>(juce::ByteOrder::bigEndianInt(bank.data())));
    if (block.kind() != juce::Fxb::bankChunkMagic)
        return "its bank is of the kind " + fourCharacters(block.kind()) + ", not the chunk bank (\"FBCh\") it saves";
    if (block.intAt(juce::Fxb::versionOffset) > juce::Fxb::formatVersion)
        return "its bank is of format version " + std::to_string(block.intAt(juce::Fxb::versionOffset)) +
               ", newer than the plug-in reads";
    switch (juce::ownerOf(block, HostState::productId()))
    {
    case juce::BlockOwner::product: break;
    case juce::BlockOwner::otherPlugIn:
        return "its bank is another plug-in's (id " + fourCharacters(block.intAt(juce::Fxb::effectIdOffset)) +
               "; Vantor FX's is " + fourCharacters(HostState::productId()) + ")";
    case juce::BlockOwner::otherByteCount:
        return "its bank's byte count, " + std::to_string(block.intAt(4)) + ", is not the " +
               std::to_string(bank.size() - 8) + " bytes after it";
    }
    if (!block.holds(0, juce::Fxb::bankChunkOffset))
        return "its bank is cut short: " + std::to_string(bank.size()) + " bytes, fewer than the " +
               std::to_string(juce::Fxb::bankChunkOffset) + " before its chunk";
    const int64_t chunkSize = block.intAt(juce::Fxb::bankChunkSizeOffset);
    const auto held = static_cast<int64_t>(bank.size() - juce::Fxb::bankChunkOffset);
    if (chunkSize != held)
        return "its bank's chunk claims " + std::to_string(chunkSize) + " bytes, and the bank holds " +
               std::to_string(held) + " after its header";
    if (chunkSize == 0)
        return "its bank's chunk is empty";
    chunk = bank.substr(juce::Fxb::bankChunkOffset);
    return {};
}

/**
 * Why a host state cannot be the one a host saved from Vantor FX: damaged base64 (its
 * component's or its controller's), a bank that cannot be read or is another plug-in's,
 * or an engine text that does not parse (told as for a preset file). Empty when none of
 * these; the engine decides the rest.
 */
std::string hostStateProblem(const HostStateXml::Texts& texts)
{
    std::string bank;
    std::string problem;
    if (!decodeBase64Text(texts.component, "component state", bank, problem))
        return "the host state is damaged: " + problem;
    // The plug-in's hosting decodes the controller's text with JUCE's lenient decoder too.
    std::string controller;
    if (texts.controller && !decodeBase64Text(*texts.controller, "controller state", controller, problem))
        return "the host state is damaged: " + problem;
    // JUCE's VST3 wrapper in the bundle saves its own data after the bank, and takes it off
    // before the bank reaches the plug-in.
    if (!HostState::takeOffClientData(bank, problem))
        return "the host state is damaged: " + problem;
    std::string chunk;
    if (problem = bankProblem(bank, chunk); !problem.empty())
        return "the host state is " +
               std::string(problem.rfind("its bank is another", 0) == 0 ? "not made for Vantor FX: " : "damaged: ") +
               problem;
    isEngineState(chunk, problem);
    return problem;
}

} // namespace

int32_t HostState::productId()
{
    static const int32_t id = [] {
        const std::string vstId =
            Tamber::JsonPluginDescription(std::string(Znt::ProductData::descriptionText())).getVstId();
        return vstId.size() >= 4 ? vstFourCharCode(vstId[0], vstId[1], vstId[2], vstId[3]) : 0;
    }();
    return id;
}

juce::MemoryBlock HostState::forEngineState(const std::string& engineState)
{
    return forComponentState(bankForEngineState(engineState));
}

juce::MemoryBlock HostState::bankForEngineState(const std::string& engineState)
{
    juce::MemoryBlock bank;
    bank.setSize(juce::Fxb::bankChunkOffset + engineState.size(), true);
    juce::FxbBlockWriter writer(bank, 0);
    writer.writeHeader(juce::Fxb::bankChunkMagic, HostState::productId(), 1, 1);
    writer.writeInt(juce::Fxb::bankChunkSizeOffset, static_cast<int32_t>(engineState.size()));
    writer.writeBytes(juce::Fxb::bankChunkOffset, engineState.data(), engineState.size());
    return bank;
}

juce::MemoryBlock HostState::forComponentState(const juce::MemoryBlock& component)
{
    return HostStateXml::write({component.toBase64Encoding().toStdString(), std::nullopt});
}

bool HostState::takeOffClientData(std::string& component, std::string& problem)
{
    static const std::string clientData = "JUCEPrivateData";
    const std::size_t size = component.size();
    if (size < clientData.size() + 8 || component.compare(size - clientData.size(), clientData.size(), clientData) != 0)
        return true;
    std::uint64_t dataSize = 0;
    for (std::size_t i = 0; i < 8; ++i)
        dataSize |= std::uint64_t{static_cast<unsigned char>(component[size - clientData.size() - 8 + i])} << (8 * i);
    if (dataSize > size || dataSize + clientData.size() + 16 > size)
    {
        problem = "the data JUCE keeps after its bank claims " + std::to_string(dataSize) +
                  " bytes, more than the state holds";
        return false;
    }
    component.resize(size - static_cast<std::size_t>(dataSize) - clientData.size() - 16);
    return true;
}

juce::MemoryBlock HostState::blockIn(const juce::MemoryBlock& hostState)
{
    HostStateXml::Texts texts;
    std::string problem;
    if (HostStateXml::read(hostState.getData(), hostState.getSize(), texts, problem) != HostStateXml::Outcome::read)
        return {};
    // Decoded strictly: JUCE's decoder took a count of -12 for 2^64 - 12 bytes to allocate.
    std::string bytes;
    if (!decodeBase64Text(texts.component, "component state", bytes, problem))
        return {};
    takeOffClientData(bytes, problem);
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

bool HostState::isHostState(const juce::MemoryBlock& bytes)
{
    HostStateXml::Texts texts;
    std::string problem;
    return HostStateXml::read(bytes.getData(), bytes.getSize(), texts, problem) == HostStateXml::Outcome::read;
}

bool HostState::fromFile(const std::string& path, juce::MemoryBlock& state, std::string& error)
{
    std::string text;
    if (!readTextFile(path, largestStateFile, "saved state", text, error))
        return false;
    HostStateXml::Texts texts;
    std::string problem;
    switch (HostStateXml::read(text.data(), text.size(), texts, problem))
    {
    case HostStateXml::Outcome::refused: error = path + ": " + problem; return false;
    case HostStateXml::Outcome::read:
        if (problem = hostStateProblem(texts); !problem.empty())
        {
            error = path + ": " + problem;
            return false;
        }
        // The plug-in's hosting parses what it is given with JUCE's own XML reader: it gets
        // only what JUCE's writer makes of what was read here.
        state = HostStateXml::write(texts);
        return true;
    case HostStateXml::Outcome::otherForm: break;
    }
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
