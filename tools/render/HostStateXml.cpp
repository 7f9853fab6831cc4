/*
 * Turns JUCE's binary XML form of a VST3 host state into its component and controller texts, and
 * builds that form from them. Reading goes from the outside in: the magic number, byte count and
 * closing zero byte are checked first, then one forward pass accepts the few elements the form
 * allows and stops at the first thing it does not. A separate scan for bytes that are no text runs
 * afterwards, and whichever problem stands earlier in the text is the one reported. A refusal
 * leaves the texts empty and the reason in problem. Writing relies on JUCE's own XML classes, so
 * markup characters in the texts are escaped there.
 */
#include "tools/render/HostStateXml.h"

#include "framework/json/Serializable.h"
#include "platform/Utf8.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace Render {

namespace {

// "VC2!" read as a little-endian word: how JUCE's binary XML starts.
constexpr std::uint32_t binaryXmlMagic = 0x21324356;
// Four bytes of magic and four of byte count, both little-endian; the text starts right after
// them.
constexpr std::size_t binaryXmlHeader = 8;
// Compared byte for byte, so a declaration with other quotes, spacing or encoding is refused even
// if it is valid XML.
constexpr std::string_view declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
constexpr std::string_view rootName = "VST3PluginState";
constexpr std::string_view componentName = "IComponent";
constexpr std::string_view controllerName = "IEditController";
// Goes after the place in a message, which is why it starts with a comma.
constexpr std::string_view whichNoHostStateHolds = ", which no host state holds";

// The four characters XML counts as white space. std::isspace would let vertical tabs and form
// feeds through as well.
bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Bytes from 0x80 up count as name characters, so that a name in any script is taken whole into a
// message. XML's stricter rule for a name's first character is not checked here: names are only
// compared with the known ones or shown.
bool isNameCharacter(char c) noexcept
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == ':' || byte == '.' || byte == '-' || byte >= 0x80;
}

// Appends value as one to four UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 with the top bits, 3) and 0xA9
// (0x80 with the low six bits, 0x29). The caller has already refused surrogates and values past
// 0x10FFFF, which would come out here as malformed bytes.
void appendUtf8(std::string& out, std::uint32_t value)
{
    if (value < 0x80)
        out += static_cast<char>(value);
    else if (value < 0x800)
        out += {static_cast<char>(0xc0 | value >> 6), static_cast<char>(0x80 | (value & 0x3f))};
    else if (value < 0x10000)
        out += {static_cast<char>(0xe0 | value >> 12), static_cast<char>(0x80 | (value >> 6 & 0x3f)),
                static_cast<char>(0x80 | (value & 0x3f))};
    else
        out += {static_cast<char>(0xf0 | value >> 18), static_cast<char>(0x80 | (value >> 12 & 0x3f)),
                static_cast<char>(0x80 | (value >> 6 & 0x3f)), static_cast<char>(0x80 | (value & 0x3f))};
}

// One pass over the text of a host state's binary XML: each step reads what the form
// allows there, and anything else ends the pass at the first byte that is not of it.
class FormReader
{
public:
    // Keeps a view, not a copy: the bytes must outlive the reader.
    explicit FormReader(std::string_view xml) : text(xml) {}

    /** Reads the whole text into texts; false with problem and where it stands. */
    bool read(HostStateXml::Texts& texts)
    {
        // The declaration is optional. The character after "<?xml" is tested so that
        // "<?xml-stylesheet" is not taken for one; it goes on to startTag, which refuses it as a
        // processing instruction.
        if (startsWith("<?xml") && at + 5 < text.size() && (isSpace(text[at + 5]) || text[at + 5] == '?'))
        {
            if (!startsWith(declaration))
                return fail(at, "has an XML declaration other than a host's (" + std::string(declaration) + ") at ",
                            whichNoHostStateHolds);
            at += declaration.size();
        }
        skipSpace();
        if (at < text.size() && text[at] != '<')
            return fail(at, "has text outside its elements at ");
        if (!startTag(rootName))
            return false;
        // Must be asked before the loop, since each later start tag overwrites emptyElement.
        if (emptyElement)
            return failWithoutPlace(at, noComponent);
        // Kept apart from the text itself: "<IComponent/>" is a component whose text is empty, not
        // a missing one.
        bool component = false;
        for (;;)
        {
            skipSpace();
            if (at >= text.size())
                return failAtEnd();
            if (text[at] != '<')
                return fail(at, "has text outside its elements at ");
            // endTag leaves the position alone when it does not match, so the tests below still
            // look at the same "<".
            if (endTag(rootName))
                break;
            if (!startsWith("</") && !isOtherMarkup())
            {
                const std::size_t opens = at;
                const std::string_view name = nameAfter(at + 1);
                const bool isComponent = name == componentName;
                if (!isComponent && name != controllerName)
                    return unknownElement(opens, name);
                // The two elements may come in either order, but each at most once. Without this a
                // second component's text would be appended to the first.
                if (isComponent ? component : texts.controller.has_value())
                    return fail(opens, "has a second \"" + std::string(name) + "\" element at ", whichNoHostStateHolds);
                if (!startTag(name))
                    return false;
                // emplace marks the controller as present even when its element is empty, so that
                // write can tell an empty controller from none.
                std::string& into = isComponent ? texts.component : texts.controller.emplace();
                component = component || isComponent;
                if (!emptyElement && !elementText(name, into))
                    return false;
                continue;
            }
            // Reached by comments, declarations and processing instructions, and by an end tag
            // that is not a well-formed one of the root.
            return refuseMarkup(rootName);
        }
        if (!component)
            return failWithoutPlace(at, noComponent);
        skipSpace();
        if (at < text.size())
            return fail(at, "has " + Tamber::jsonTextAfterValueError() + " at ");
        return true;
    }

    // This and where have a meaning only after read has returned false.
    std::string problem;
    std::size_t where = 0; ///< the offset in the text the problem names

private:
    // substr throws when at lies past the end, which would end the program in a noexcept function:
    // every step must keep at no larger than text.size().
    bool startsWith(std::string_view word) const noexcept { return text.substr(at).starts_with(word); }

    // Only the text is folded to upper case, so word must be given in upper case.
    bool startsWithAnyCase(std::string_view word) const noexcept
    {
        if (text.size() - at < word.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(text[at + k])) != word[k])
                return false;
        return true;
    }

    void skipSpace() noexcept
    {
        while (at < text.size() && isSpace(text[at]))
            ++at;
    }

    // May be empty, when no name character stands at from. from must not be past the end of the
    // text; callers have seen the "<" or "</" before it.
    std::string_view nameAfter(std::size_t from) const noexcept
    {
        std::size_t end = from;
        while (end < text.size() && isNameCharacter(text[end]))
            ++end;
        return text.substr(from, end - from);
    }

    /** A name as a message shows it: its first characters, and "..." when there are more. */
    static std::string shown(std::string_view name)
    {
        constexpr std::size_t longest = 40;
        if (name.size() <= longest)
            return std::string(name);
        // Cut before a character, never inside one.
        std::size_t cut = longest;
        // Bytes of the form 10xxxxxx continue a character. With one ASCII letter followed by
        // two-byte characters, byte 40 is such a byte, and the cut moves back to 39, where that
        // character starts.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80)
            --cut;
        return std::string(name.substr(0, cut)) + "...";
    }

    static constexpr std::string_view noComponent = "holds no component state (no \"IComponent\" element)";

    /** Where offset stands, as "line L, column C". */
    std::string placeOf(std::size_t offset) const
    {
        return Tamber::placeInText(std::string(text.substr(0, offset)), offset);
    }

    // Returns false in every case, so that a step can record its problem and give up in one
    // statement. The place goes between what and after.
    bool fail(std::size_t offset, const std::string& what, std::string_view after = {})
    {
        where = offset;
        problem = "the host state " + what + placeOf(offset) + std::string(after);
        return false;
    }

    // For something absent, where a line and column would not help. The offset is still recorded,
    // because HostStateXml::read compares it with the first foreign byte.
    bool failWithoutPlace(std::size_t offset, std::string_view what)
    {
        where = offset;
        problem = "the host state " + std::string(what);
        return false;
    }

    // Puts where at the very end, so a foreign byte found in the text comes before it and is
    // reported instead.
    bool failAtEnd()
    {
        where = text.size();
        problem = "the host state ends before its document does (" + placeOf(text.size()) + ")";
        return false;
    }

    bool unknownElement(std::size_t opens, std::string_view name)
    {
        // A "<" with no name after it, as in "< IComponent>", is broken markup rather than an
        // unknown element.
        if (name.empty())
            return fail(opens, "is no valid XML: syntax error at ");
        return fail(opens, "has an element \"" + shown(name) + "\" at ",
                    std::string(whichNoHostStateHolds) + " (only \"" + std::string(rootName) + "\" holding \"" +
                        std::string(componentName) + "\" and \"" + std::string(controllerName) + "\")");
    }

    /** True at a comment, character data, a processing instruction or a declaration. */
    bool isOtherMarkup() const noexcept { return startsWith("<!") || startsWith("<?"); }

    /** Refuses the markup at the reader, with its kind; open names the element it stands in. */
    bool refuseMarkup(std::string_view open = {})
    {
        // The kinds go from the particular to the general: the plain "<!" test further down would
        // match comments, CDATA sections and document types too.
        if (startsWith("<!--"))
            return fail(at, "has a comment at ", whichNoHostStateHolds);
        if (startsWith("<![CDATA["))
            return fail(at, "has a CDATA section at ", whichNoHostStateHolds);
        if (startsWith("<?"))
            return fail(at, "has a processing instruction at ", whichNoHostStateHolds);
        if (startsWithAnyCase("<!DOCTYPE"))
            return fail(at, "declares a document type at ", whichNoHostStateHolds);
        if (startsWithAnyCase("<!ENTITY"))
            return fail(at, "declares an entity at ", whichNoHostStateHolds);
        if (startsWith("<!"))
            return fail(at, "has a declaration at ", whichNoHostStateHolds);
        // The right name, but endTag did not take it, as with "</IComponent x>". An empty open
        // means no element is named, and must not match the empty name of "</>".
        if (startsWith("</") && nameAfter(at + 2) == open && !open.empty())
            return fail(at, "is no valid XML: syntax error at ");
        if (startsWith("</"))
            return fail(at, "closes an element it did not open (\"</" + shown(nameAfter(at + 2)) + ">\") at ");
        return unknownElement(at, nameAfter(at + 1));
    }

    /** Reads the start tag of name at the reader: "<name>" or "<name/>", white space before its end allowed. */
    bool startTag(std::string_view name)
    {
        // Expects the reader at a "<" or at the end of the text. On success the reader stands just
        // after the tag, and emptyElement tells whether an end tag is still to come.
        if (at >= text.size())
            return failAtEnd();
        if (isOtherMarkup() || startsWith("</"))
            return refuseMarkup();
        const std::size_t opens = at;
        // The whole name is compared, so "<IComponentX>" does not pass as "<IComponent>".
        if (nameAfter(at + 1) != name)
            return unknownElement(opens, nameAfter(at + 1));
        at += 1 + name.size();
        skipSpace();
        if (at >= text.size())
            return failAtEnd();
        emptyElement = startsWith("/>");
        if (text[at] == '>' || emptyElement)
        {
            at += emptyElement ? 2 : 1;
            return true;
        }
        // After the name and white space, a further name can only begin an attribute, and the form
        // has none.
        if (isNameCharacter(text[at]))
            return fail(at, "has an attribute (\"" + shown(nameAfter(at)) + "\") at ", whichNoHostStateHolds);
        return fail(at, "is no valid XML: syntax error at ");
    }

    /** Reads the end tag of name at the reader when there is one: "</name>", white space before its end allowed. */
    bool endTag(std::string_view name) noexcept
    {
        // Moves the reader only when the whole tag matches; otherwise the caller can still
        // classify what stands there.
        if (!startsWith("</") || nameAfter(at + 2) != name)
            return false;
        std::size_t end = at + 2 + name.size();
        while (end < text.size() && isSpace(text[end]))
            ++end;
        if (end >= text.size() || text[end] != '>')
            return false;
        at = end + 1;
        return true;
    }

    /** Reads an element's text up to its end tag, references decoded. */
    bool elementText(std::string_view name, std::string& into)
    {
        for (;;)
        {
            const std::size_t next = text.find_first_of("<&", at);
            if (next == std::string_view::npos)
            {
                at = text.size();
                return failAtEnd();
            }
            // Appended piece by piece, since references split the text: "a&amp;b" arrives as "a",
            // "&" and "b". The bytes are not checked here; firstForeignByte does that for the
            // whole text.
            into.append(text.substr(at, next - at));
            at = next;
            if (text[at] == '&')
            {
                if (!reference(into))
                    return false;
                continue;
            }
            if (endTag(name))
                return true;
            // The texts are the form's innermost level: an element in one nests past it.
            if (!startsWith("</") && !isOtherMarkup())
                return fail(at, nameAfter(at + 1).empty() ? "is no valid XML: syntax error at "
                                                          : "is " + Tamber::tooDeeplyNestedError(2) + " at ");
            return refuseMarkup(name);
        }
    }

    /** Decodes the reference at the reader: one of the five predefined entities or a character reference. */
    bool reference(std::string& into)
    {
        static constexpr std::pair<std::string_view, char> entities[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [entity, character] : entities)
            if (startsWith(entity))
            {
                into += character;
                at += entity.size();
                return true;
            }
        // Only a small x marks a hexadecimal reference. "&#X41;" is taken as decimal, finds no
        // digit at the X and is refused.
        const bool hex = startsWith("&#x");
        if (!hex && !startsWith("&#"))
            return fail(at, "refers to an entity at ",
                        std::string(whichNoHostStateHolds) +
                            " (only \"&amp;\", \"&lt;\", \"&gt;\", \"&quot;\", \"&apos;\" and character references)");
        const std::size_t starts = at;
        std::size_t k = at + (hex ? 3 : 2);
        std::uint32_t value = 0;
        // Counted because the value alone cannot tell "&#;", which has no digits, from "&#0;".
        std::size_t digits = 0;
        // Digits past the largest character end the reference as one to none, so the value never overflows.
        for (; k < text.size() && value <= 0x10ffff; ++k, ++digits)
        {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
            if (digit < 0)
                break;
            // For "&#xE9;" the value goes from 14 to 14 * 16 + 9 = 233. The loop condition holds
            // it to 0x10FFFF before each step, so the product fits in 32 bits.
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        if (digits == 0 || k >= text.size() || text[k] != ';')
            return fail(starts, "refers to an entity at ",
                        std::string(whichNoHostStateHolds) +
                            " (only \"&amp;\", \"&lt;\", \"&gt;\", \"&quot;\", \"&apos;\" and character references)");
        // Zero, the surrogates and numbers past Unicode's last code point are refused before
        // appendUtf8 could encode them.
        if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return fail(starts, "refers to no character at ");
        appendUtf8(into, value);
        at = k + 1;
        return true;
    }

    std::string_view text;
    // The offset of the next unread byte; it moves forward only.
    std::size_t at = 0;
    bool emptyElement = false; ///< the last start tag read closed itself
};

/** The offset of the first byte that is no well-formed UTF-8 or a zero byte, which no XML holds; npos for none. */
std::size_t firstForeignByte(std::string_view text) noexcept
{
    for (std::size_t i = 0; i < text.size();)
    {
        // A length of zero must end the scan: adding it to i would repeat the same byte forever.
        const std::size_t length = text[i] == '\0' ? 0 : Platform::utf8SequenceAt(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

// Takes an unsigned char so that a byte from 0x80 up prints as two digits, not as a sign-extended
// negative number.
std::string hexByte(unsigned char byte)
{
    char shown[8];
    std::snprintf(shown, sizeof shown, "0x%02x", byte);
    return shown;
}

} // namespace

// otherForm means the bytes do not start as binary XML and leaves problem empty, so the caller may
// try another form. refused means they do, but are damaged or hold something the form does not
// allow.
HostStateXml::Outcome HostStateXml::read(const void* data, std::size_t size, Texts& texts, std::string& problem)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    texts = {};
    problem.clear();
    if (data == nullptr || size < 4 || juce::ByteOrder::littleEndianInt(bytes) != binaryXmlMagic)
        return Outcome::otherForm;
    const auto refused = [&problem](std::string why) {
        problem = "the host state " + std::move(why);
        return Outcome::refused;
    };
    // Four to seven bytes can hold the magic number but not the whole count, so this comes before
    // the count is read.
    if (size < binaryXmlHeader)
        return refused("is cut short: " + std::to_string(size) + " bytes, fewer than the " +
                       std::to_string(binaryXmlHeader) + " of its header");
    // JUCE writes the text's bytes, then a zero byte the count leaves out; a writer that
    // counts the zero byte too makes a block JUCE reads the same.
    const std::uint64_t claimed = juce::ByteOrder::littleEndianInt(bytes + 4);
    const std::size_t held = size - binaryXmlHeader;
    // With a count of 0 and nothing after the header, the check for the closing zero byte below
    // would look at the header's own last byte.
    if (claimed == 0)
        return refused("is empty: its byte count is 0");
    // Guarantees that end, computed next, is not past size, so the bytes read below lie inside the
    // block.
    if (claimed > held)
        return refused("is cut short: its byte count claims " + std::to_string(claimed) + " bytes of text, and " +
                       std::to_string(held) + " bytes follow its header");
    // For 100 bytes of text and their zero byte, size is 109. A count of 100 puts end at 108, on
    // the zero byte; a count of 101 puts it at 109, and it is stepped back to 108. Either way the
    // text is the same 100 bytes.
    std::size_t end = binaryXmlHeader + static_cast<std::size_t>(claimed);
    if (end == size)
    {
        if (bytes[end - 1] != 0)
            return refused("is cut short: no zero byte ends the " + std::to_string(claimed) +
                           " bytes of text its byte count claims");
        --end;
    }
    else if (bytes[end] != 0)
        return refused("claims " + std::to_string(claimed) + " bytes of text, fewer than it holds: byte " +
                       std::to_string(end + 1) + ", after them, is " + hexByte(bytes[end]) +
                       ", not the zero byte that ends the text");
    else if (size > end + 1)
        return refused("has bytes after its end at byte " + std::to_string(end + 2) +
                       (size - end - 1 >= 4 && juce::ByteOrder::littleEndianInt(bytes + end + 1) == binaryXmlMagic
                            ? " (a second host state)"
                            : ""));

    const std::string_view text(reinterpret_cast<const char*>(bytes + binaryXmlHeader), end - binaryXmlHeader);
    FormReader reader(text);
    const bool read = reader.read(texts);
    // The form's markup is all ASCII: a byte of no character is found on its own, and told
    // when it comes before what the form's reading stopped at.
    const std::size_t foreign = firstForeignByte(text);
    // Checked even after a successful reading, because element texts are copied without a look at
    // their bytes.
    if (foreign != std::string_view::npos && (read || foreign < reader.where))
    {
        const std::string place = Tamber::placeInText(std::string(text.substr(0, foreign)), foreign);
        texts = {};
        problem = text[foreign] == '\0'
                      ? "the host state has a zero byte at " + place + std::string(whichNoHostStateHolds)
                      : "the host state is no valid UTF-8 at " + place + " (byte " +
                            hexByte(static_cast<unsigned char>(text[foreign])) + ")";
        return Outcome::refused;
    }
    if (!read)
    {
        // The reader may have filled one text before it stopped; a refusal must not hand out half
        // a state.
        texts = {};
        problem = std::move(reader.problem);
        return Outcome::refused;
    }
    return Outcome::read;
}

juce::MemoryBlock HostStateXml::write(const Texts& texts)
{
    // The length is passed along because a string_view need not end in a zero byte. It is narrowed
    // to int, which limits how long a text can be.
    const auto asText = [](std::string_view bytes) {
        return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
    };
    juce::XmlElement state(asText(rootName));
    // The component element is written even when its text is empty, since read refuses a state
    // without one. The child belongs to state and is freed with it.
    state.createNewChildElement(asText(componentName))->addTextElement(asText(texts.component));
    // Written only when present, so a state read without a controller is written without one.
    if (texts.controller)
        state.createNewChildElement(asText(controllerName))->addTextElement(asText(*texts.controller));
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    return hostState;
}

} // namespace Render
