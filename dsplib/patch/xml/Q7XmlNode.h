#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/kxText.h"

namespace Fenn::Q7M {

/**
    One node of the library's small XML model, used for elements and attributes alike:
    an element's attributes and child elements stand together, in order, in its child
    list. A node owns its texts, its child list and every node behind it in its own
    list. Knows no namespaces, CDATA or character references.

    Built, read and written on one non-audio thread.
*/
class Q7XmlNode
{
public:
    /** Flag of add: the new node is an attribute. */
    static constexpr int attributeFlag = 1;
    /** Flag of add: the new node goes to the end of the anchor's child list. */
    static constexpr int childFlag = 2;

    /** An empty node (no name, no value). */
    Q7XmlNode() noexcept = default;

    /** A node with copies of name and value (either may be absent). */
    Q7XmlNode(const char* name, const char* value, bool isAttribute);

    ~Q7XmlNode();

    Q7XmlNode(const Q7XmlNode&) = delete;
    Q7XmlNode& operator=(const Q7XmlNode&) = delete;

    /** Frees the texts, the child list and the nodes behind this one; the node stays. */
    void destroy() noexcept;

    /**
        A new node with copies of name and value: an attribute when flags has
        attributeFlag; at the end of anchor's child list with childFlag, else right
        behind anchor in its own list. Absent for an absent name or anchor.
    */
    static Q7XmlNode* add(Q7XmlNode* anchor, int flags, const char* name, const char* value);

    /** As add, with the value formatted printf-style (at most 1023 characters) when the
        format has at most 128 characters; a longer format is the value as it stands. */
    template <typename... Args>
    static Q7XmlNode* addFormatted(Q7XmlNode* anchor, int flags, const char* name, const char* format,
                                   const Args&... args)
    {
        if (format == nullptr || std::char_traits<char>::length(format) > 128)
            return add(anchor, flags, name, format);
        char value[1024];
        kxFormat(value, sizeof value, format, args...);
        return add(anchor, flags, name, value);
    }

    /** Whether node's name equals name, ASCII letters compared without case. */
    static bool nameIs(const Q7XmlNode* node, const char* name) noexcept;

    /** The first node from start on (its child lists too, depth first, when recursive)
        whose name matches. */
    static Q7XmlNode* find(Q7XmlNode* start, const char* name, bool recursive) noexcept;

    /** True for a value beginning with "1", "T", "t" or "On"; otherwise the default. */
    static bool getBool(const Q7XmlNode* node, bool defaultValue) noexcept;
    /** The value read as a decimal integer, or the default. */
    static std::int32_t getInt(const Q7XmlNode* node, std::int32_t defaultValue) noexcept;
    /** Every hexadecimal digit of the value in turn; the default without any. */
    static std::uint32_t getHex(const Q7XmlNode* node, std::uint32_t defaultValue) noexcept;
    /** The value read by the library's number rules (no C locale), or the default. */
    static float getFloat(const Q7XmlNode* node, float defaultValue) noexcept;
    /** Copies the value into buffer (cut to capacity - 1) and answers the value itself. */
    static const char* getText(const Q7XmlNode* node, char* buffer, std::int32_t capacity) noexcept;
    /** The value decoded as pairs of hexadecimal digits; absent for fewer than two. */
    static std::unique_ptr<std::uint8_t[]> getHexData(const Q7XmlNode* node, std::int32_t* size);

    const char* getName() const noexcept { return name.get(); }
    const char* getValue() const noexcept { return value.get(); }
    Q7XmlNode* getFirstChild() const noexcept { return firstChild.get(); }
    Q7XmlNode* getNext() const noexcept { return next.get(); }
    bool isAttribute() const noexcept { return attribute; }

    /** Replaces the value by a copy of text (absent clears it). */
    void setValue(const char* text);
    /** Appends node (and the nodes behind it) to the end of the child list. */
    void appendChild(std::unique_ptr<Q7XmlNode> node) noexcept;
    /** Links node (and the nodes behind it) right behind this one; the former followers
        go behind the last of them. */
    void insertAfter(std::unique_ptr<Q7XmlNode> node) noexcept;

private:
    std::unique_ptr<char[]> name;
    std::unique_ptr<char[]> value;
    std::unique_ptr<Q7XmlNode> firstChild;
    std::unique_ptr<Q7XmlNode> next;
    bool attribute = false;
};

/** Token kinds of readXmlToken. */
enum class XmlTokenMode
{
    Name,
    Value,
    Text
};

/**
    Reads a token of at most available characters: up to a stop character of the mode
    (never a byte above 0x7F) or a NUL. Stores the characters consumed; answers a copy
    with the five named entities decoded, or nothing for an empty token.
*/
std::unique_ptr<char[]> readXmlToken(const char* source, std::int64_t available, XmlTokenMode mode,
                                     std::int64_t* consumed);

/**
    Parses text into a tree and answers its first element (absent when the text does
    not begin with "<" after blanks, or holds no element). A length of 0 or less means
    none is given: the text then ends at its NUL or after 999999 characters. Reading
    also stops at a NUL within a given length. Elements nested deeper than
    maxXmlDepth are dropped with everything behind them.
*/
std::unique_ptr<Q7XmlNode> parseXml(const char* text, std::int64_t length);

/** Deepest element nesting parseXml reads. */
constexpr int maxXmlDepth = 256;

/**
    The tree under root as indented text with an XML declaration (and the encoding and
    comment when given); leaves with a value become attributes when leavesAsAttributes.
    Absent when root has no name. The length without terminator goes to length.
*/
std::unique_ptr<char[]> writeXml(const Q7XmlNode* root, std::int32_t* length, const char* comment, const char* encoding,
                                 bool leavesAsAttributes);

/** Two upper-case hexadecimal digits per byte, terminated; absent for absent bytes. */
std::unique_ptr<char[]> toHexText(const std::uint8_t* bytes, std::int32_t count);

} // namespace Fenn::Q7M
