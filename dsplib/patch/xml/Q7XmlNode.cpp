/*
 * Holds a small XML tree and turns it into text and back. Elements and attributes are both
 * Q7XmlNode objects; a node owns its first child and its next sibling, so a list is owned through
 * its first node. parseXml checks the start of the text and lets XmlReader build the tree
 * recursively, with readXmlToken cutting out and decoding names, values and content. writeXml
 * walks the tree with writeList, which decides for each node whether it goes into its parent's
 * start tag. The static getters accept a null node and fall back to a default or null, so a find
 * result can be passed straight in.
 */
#include "dsplib/patch/xml/Q7XmlNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/patch/bytes/Q7ByteBuffer.h"

namespace Fenn::Q7M {

namespace {

// Null stays null, which tells a node without a value from one whose value is empty; the getters
// and writeList depend on the difference.
std::unique_ptr<char[]> copyOf(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::size_t n = std::strlen(text);
    auto copy = std::make_unique_for_overwrite<char[]>(n + 1);
    std::memcpy(copy.get(), text, n + 1);
    return copy;
}

bool isBlank(char c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool isDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

/**
    The library's number rules: blanks, a sign, digits, "." or "," and at least one
    digit, an exponent read by the same rules. Stores the value and answers the
    position behind the number, or nothing when there is no number.
*/
const char* scanNumber(const char* p, double* result, int exponentDepth) noexcept
{
    while (*p == '\t' || *p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    double value = 0.0;
    bool digits = false;
    for (; isDigit(*p); ++p)
    {
        value = value * 10.0 + (*p - '0');
        digits = true;
    }
    // The separator counts only with a digit behind it, so "5." reads as 5 and stops at the point.
    // "-1,25" gives 1 + 0.2 + 0.05, negated at the end.
    if ((*p == '.' || *p == ',') && isDigit(p[1]))
    {
        ++p;
        double scale = 0.1;
        for (; isDigit(*p); ++p, scale *= 0.1)
            value += (*p - '0') * scale;
        digits = true;
    }
    if (!digits)
        return nullptr;
    // One exponent only: "1e2e3" reads as 1e2, and the recursion stays shallow.
    if ((*p == 'e' || *p == 'E') && exponentDepth == 0)
    {
        double exponent = 0.0;
        // Without a number behind the "e", p stays on it and the value stands: "2em" reads as 2.
        if (const char* behind = scanNumber(p + 1, &exponent, 1))
        {
            value *= std::pow(10.0, exponent);
            p = behind;
        }
    }
    *result = negative ? -value : value;
    return p;
}

bool isStop(char c, XmlTokenMode mode) noexcept
{
    if (c == '\0')
        return true;
    switch (mode)
    {
    case XmlTokenMode::Name:
        return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '"' || c == '\'' || c == '/' || c == '<' ||
               c == '=' || c == '>';
    // Blanks and "/" do not end a value, so paths and phrases stay whole. Either quote ends it,
    // because the one that opened it is not remembered.
    case XmlTokenMode::Value: return c == '"' || c == '\'' || c == '<' || c == '=' || c == '>';
    case XmlTokenMode::Text: return c == '<';
    }
    return true;
}

/** Index of the first ">" in text[from, end), or end. */
std::int64_t findClose(const char* text, std::int64_t from, std::int64_t end) noexcept
{
    for (std::int64_t i = from; i < end; ++i)
        if (text[i] == '>')
            return i;
    // Callers step one past this, so a position may become end + 1; that is why they test with p <
    // end before reading.
    return end;
}

// Walks a text it does not own. The position p is passed by reference through the recursion and
// only moves forward, so every level goes on where the one below it stopped.
class XmlReader
{
public:
    XmlReader(const char* text_, std::int64_t end_) noexcept : text(text_), end(end_) {}

    /**
        Reads a node list from p. Without closePosition it answers as soon as the list
        holds one element; with it, it stops at a closing tag and reports where that
        tag's ">" is.
    */
    std::unique_ptr<Q7XmlNode> readList(std::int64_t& p, std::int64_t* closePosition, int depth)
    {
        std::unique_ptr<Q7XmlNode> head;
        Q7XmlNode* last = nullptr;
        while (p < end)
        {
            // Only parseXml passes no closePosition, so parsing ends with the root element and
            // whatever follows it is not read.
            if (closePosition == nullptr && head)
                return head;
            // Text between elements is stepped over here; only text directly behind a start tag
            // becomes a value. A "<" as the last character cannot start a tag.
            if (p >= end - 1 || text[p] != '<')
            {
                ++p;
                continue;
            }
            const char second = text[p + 1];
            if (second == '!' || second == '?')
            {
                p = findClose(text, p + 2, end) + 1;
                continue;
            }
            if (second == '/')
            {
                // Any closing tag ends the current list, as its name is not compared with the open
                // element's.
                const std::int64_t close = findClose(text, p + 2, end);
                if (closePosition)
                    *closePosition = close;
                p = close + 1;
                return head;
            }
            std::int64_t n = 0;
            auto name = readXmlToken(text + p + 1, end - p - 1, XmlTokenMode::Name, &n);
            if (!name)
            {
                p += 2;
                continue;
            }
            auto element = std::make_unique<Q7XmlNode>(name.get(), nullptr, false);
            // The raw pointer stays valid after the move, since ownership passes to the list but
            // the node itself does not move.
            Q7XmlNode* node = element.get();
            if (last)
                last->insertAfter(std::move(element));
            else
                head = std::move(element);
            last = node;
            // n counts characters of the source, not of the decoded name, which entities make
            // shorter.
            p += 1 + n;
            readAttributes(*node, p);
            // readAttributes stops at ">" or near the end of the text, so anything else here is a
            // tag that was cut off.
            if (p >= end || text[p] != '>')
            {
                ++p;
                continue;
            }
            // readAttributes steps over the slash without making a node of it, so in "<a/>" it
            // still stands just before the ">".
            if (text[p - 1] == '/')
            {
                ++p;
                continue;
            }
            ++p;
            // Line breaks and tabs in front of the content are dropped, which covers the
            // indentation writeList produces. Spaces are kept and become part of the value.
            while (p < end && (text[p] == '\t' || text[p] == '\n' || text[p] == '\r'))
                ++p;
            if (p < end && text[p] != '<')
            {
                std::int64_t t = 0;
                auto content = readXmlToken(text + p, end - p, XmlTokenMode::Text, &t);
                node->setValue(content.get());
                p += t;
            }
            if (p < end && text[p] == '<')
            {
                // Moving p to the end also finishes the lists of all callers, so the nodes read up
                // to here are still answered.
                if (depth + 1 >= maxXmlDepth)
                {
                    // Nesting this deep is no patch: stop here rather than recurse on.
                    p = end;
                    if (closePosition)
                        *closePosition = end;
                    return head;
                }
                std::int64_t close = end;
                // The "<" may be this element's own closing tag, as in "<a>x</a>". The list is
                // then empty, appendChild ignores it, and close still tells where to go on.
                node->appendChild(readList(p, &close, depth + 1));
                p = close + 1;
            }
        }
        if (closePosition)
            *closePosition = end;
        return head;
    }

private:
    void readAttributes(Q7XmlNode& element, std::int64_t& p)
    {
        while (p < end - 1 && text[p] != '>')
        {
            std::int64_t n = 0;
            auto name = readXmlToken(text + p, end - p, XmlTokenMode::Name, &n);
            // Blanks, stray quotes and the slash give no name and are passed one character at a
            // time, so each round moves forward.
            if (!name || text[p] == '/')
            {
                ++p;
                continue;
            }
            auto attribute = std::make_unique<Q7XmlNode>(name.get(), nullptr, true);
            p += n;
            if (p < end && text[p] == '=')
            {
                p += 2; // the "=" and the opening quote
                if (p < end)
                {
                    std::int64_t v = 0;
                    auto value = readXmlToken(text + p, end - p, XmlTokenMode::Value, &v);
                    attribute->setValue(value.get());
                    // For gain="0.5" the name takes 4 characters, the step of 2 lands on the 0,
                    // and v is 3; one more passes the closing quote.
                    p += v + 1;
                }
            }
            element.appendChild(std::move(attribute));
        }
    }

    const char* text;
    std::int64_t end;
};

void appendEscaped(Q7ByteBuffer& out, const char* value)
{
    // Most of the work is avoided for text with nothing to escape, which is appended in one piece.
    if (std::strpbrk(value, "\"&'<>") == nullptr)
    {
        out.append(value, 0);
        return;
    }
    for (const char* c = value; *c; ++c)
    {
        switch (*c)
        {
        case '"': out.append("&quot;", 0); break;
        case '&': out.append("&amp;", 0); break;
        case '\'': out.append("&apos;", 0); break;
        case '<': out.append("&lt;", 0); break;
        case '>': out.append("&gt;", 0); break;
        default: out.append(c, 1); break;
        }
    }
}

void appendTabs(Q7ByteBuffer& out, int depth)
{
    for (int i = 0; i < depth; ++i)
        out.append("\t", 1);
}

/** Whether a node is written inside its parent's start tag. */
bool writtenAsAttribute(const Q7XmlNode& node, bool leavesAsAttributes) noexcept
{
    // A node without a value has nothing to put between the quotes, so even one marked as an
    // attribute is written as an element. With leavesAsAttributes, an element b holding 1 inside a
    // becomes b="1" in a's start tag.
    return node.getFirstChild() == nullptr && node.getValue() != nullptr && (node.isAttribute() || leavesAsAttributes);
}

void writeList(Q7ByteBuffer& out, const Q7XmlNode* node, int depth, bool leavesAsAttributes)
{
    for (; node != nullptr && node->getName() != nullptr; node = node->getNext())
    {
        // The parent's start tag already holds these. At depth 0 there is no parent, so the node
        // is written as an element whatever its kind.
        if (depth > 0 && writtenAsAttribute(*node, leavesAsAttributes))
            continue;
        appendTabs(out, depth);
        out.append("<", 1);
        out.append(node->getName(), 0);
        bool elementChildren = false;
        // This pass writes the attributes, which must be out before the ">", and finds out whether
        // any child needs a place between the tags.
        for (const Q7XmlNode* child = node->getFirstChild(); child; child = child->getNext())
        {
            if (writtenAsAttribute(*child, leavesAsAttributes))
            {
                out.append(" ", 1);
                out.append(child->getName() ? child->getName() : "", 0);
                out.append("=\"", 2);
                appendEscaped(out, child->getValue());
                out.append("\"", 1);
            }
            else
            {
                elementChildren = true;
            }
        }
        if (node->getValue() == nullptr && !elementChildren)
        {
            out.append("/>\r\n", 0);
            continue;
        }
        out.append(">", 1);
        if (node->getValue() != nullptr)
        {
            // A value on its own stays tight between the tags, since added line breaks would be
            // read back as part of it.
            if (elementChildren)
            {
                out.append("\r\n", 2);
                appendTabs(out, depth + 1);
            }
            appendEscaped(out, node->getValue());
        }
        if (elementChildren)
        {
            out.append("\r\n", 2);
            writeList(out, node->getFirstChild(), depth + 1, leavesAsAttributes);
            appendTabs(out, depth);
        }
        out.append("</", 2);
        out.append(node->getName(), 0);
        out.append(">\r\n", 0);
    }
}

} // namespace

Q7XmlNode::Q7XmlNode(const char* name_, const char* value_, bool isAttribute_)
    : name(copyOf(name_)), value(copyOf(value_)), attribute(isAttribute_)
{
}

Q7XmlNode::~Q7XmlNode()
{
    destroy();
}

// Each step takes next out of a node before that node is deleted, so its destructor finds no
// siblings to follow. Deleting a node also deletes the siblings still linked behind it.
void Q7XmlNode::destroy() noexcept
{
    name.reset();
    value.reset();
    // Lists are unlinked node by node: only nesting recurses, never the length of a list.
    for (std::unique_ptr<Q7XmlNode> child = std::move(firstChild); child;)
        child = std::move(child->next);
    for (std::unique_ptr<Q7XmlNode> follower = std::move(next); follower;)
        follower = std::move(follower->next);
}

void Q7XmlNode::setValue(const char* text)
{
    value = copyOf(text);
}

void Q7XmlNode::appendChild(std::unique_ptr<Q7XmlNode> node) noexcept
{
    if (!node)
        return;
    // Pointing at the link instead of the node lets an empty child list and a filled one end in
    // the same assignment. The walk makes each append cost the length of the list.
    std::unique_ptr<Q7XmlNode>* slot = &firstChild;
    while (*slot)
        slot = &(*slot)->next;
    *slot = std::move(node);
}

void Q7XmlNode::insertAfter(std::unique_ptr<Q7XmlNode> node) noexcept
{
    if (!node)
        return;
    Q7XmlNode* last = node.get();
    while (last->next)
        last = last->next.get();
    // The old followers must move to the end of the new list before next is replaced, or they
    // would be deleted. Inserting B, C after A in A, D gives A, B, C, D.
    last->next = std::move(next);
    next = std::move(node);
}

Q7XmlNode* Q7XmlNode::add(Q7XmlNode* anchor, int flags, const char* name, const char* value)
{
    if (name == nullptr || anchor == nullptr)
        return nullptr;
    auto node = std::make_unique<Q7XmlNode>(name, value, (flags & attributeFlag) != 0);
    Q7XmlNode* added = node.get();
    if (flags & childFlag)
        anchor->appendChild(std::move(node));
    else
        anchor->insertAfter(std::move(node));
    // The tree owns the node; the pointer is good only as long as the tree keeps it.
    return added;
}

bool Q7XmlNode::nameIs(const Q7XmlNode* node, const char* name) noexcept
{
    if (node == nullptr || node->name == nullptr || name == nullptr)
        return false;
    const char* a = node->name.get();
    std::size_t i = 0;
    for (; a[i] != '\0' && name[i] != '\0'; ++i)
        if ((a[i] | 0x20) != (name[i] | 0x20))
            return false;
    // At least one name has ended here, so they are equal only if both have: "gain" does not match
    // "gains".
    return a[i] == name[i];
}

// Searches start and its later siblings; with recursive, a node's whole subtree comes before its
// next sibling. Attributes sit in the child lists too and are found the same way.
Q7XmlNode* Q7XmlNode::find(Q7XmlNode* start, const char* name, bool recursive) noexcept
{
    for (Q7XmlNode* node = start; node != nullptr; node = node->next.get())
    {
        if (nameIs(node, name))
            return node;
        if (recursive && node->firstChild)
            if (Q7XmlNode* found = find(node->firstChild.get(), name, true))
                return found;
    }
    return nullptr;
}

bool Q7XmlNode::getBool(const Q7XmlNode* node, bool defaultValue) noexcept
{
    if (node == nullptr || node->value == nullptr)
        return defaultValue;
    const char* v = node->value.get();
    if (v[0] == '1' || v[0] == 'T' || v[0] == 't')
        return true;
    // The second letter is needed so that "off" does not count as "on".
    if ((v[0] == 'O' || v[0] == 'o') && (v[1] == 'n' || v[1] == 'N'))
        return true;
    return defaultValue;
}

std::int32_t Q7XmlNode::getInt(const Q7XmlNode* node, std::int32_t defaultValue) noexcept
{
    if (node == nullptr || node->value == nullptr)
        return defaultValue;
    std::int32_t v = defaultValue;
    return kxScanInt(node->value.get(), &v) ? v : defaultValue;
}

std::uint32_t Q7XmlNode::getHex(const Q7XmlNode* node, std::uint32_t defaultValue) noexcept
{
    if (node == nullptr || node->value == nullptr)
        return defaultValue;
    std::uint32_t result = 0;
    bool any = false;
    for (const char* c = node->value.get(); *c; ++c)
    {
        int digit = -1;
        if (*c >= '0' && *c <= '9')
            digit = *c - '0';
        else if (*c >= 'a' && *c <= 'f')
            digit = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F')
            digit = *c - 'A' + 10;
        // Other characters are skipped, so "0x1F" reads as 0, 1, F and gives 31. Beyond eight
        // digits the unsigned result keeps the last eight.
        if (digit >= 0)
        {
            result = result * 16 + static_cast<std::uint32_t>(digit);
            any = true;
        }
    }
    return any ? result : defaultValue;
}

float Q7XmlNode::getFloat(const Q7XmlNode* node, float defaultValue) noexcept
{
    if (node == nullptr || node->value == nullptr)
        return defaultValue;
    double v = 0.0;
    // Text behind the number is ignored: "0,5 dB" gives 0.5.
    return scanNumber(node->value.get(), &v, 0) ? static_cast<float>(v) : defaultValue;
}

const char* Q7XmlNode::getText(const Q7XmlNode* node, char* buffer, std::int32_t capacity) noexcept
{
    const char* v = node ? node->value.get() : nullptr;
    if (buffer != nullptr && capacity > 0)
        kxCopyTextInto(buffer, static_cast<std::size_t>(capacity), v);
    // This points into the node and lasts until its value is replaced or the node is destroyed;
    // the buffer keeps a copy beyond that.
    return v;
}

std::unique_ptr<std::uint8_t[]> Q7XmlNode::getHexData(const Q7XmlNode* node, std::int32_t* size)
{
    const char* v = node ? node->value.get() : nullptr;
    const std::size_t length = v ? std::strlen(v) : 0;
    // Set before the early return, so a caller that gets no data also sees a size of 0.
    if (size)
        *size = 0;
    if (length < 2 || length / 2 > INT32_MAX)
        return nullptr;
    const std::size_t n = length / 2;
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    auto digit = [](char c) { return c < ':' ? c - 48 : c - 55; };
    // Reads the upper-case digits toHexText writes: "3F" gives 3 * 16 + 15 = 63. An odd last
    // character is left out.
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((digit(v[2 * i]) << 4) + digit(v[2 * i + 1]));
    if (size)
        *size = static_cast<std::int32_t>(n);
    return bytes;
}

std::unique_ptr<char[]> toHexText(const std::uint8_t* bytes, std::int32_t count)
{
    if (bytes == nullptr)
        return nullptr;
    // A count of zero or less gives an empty text, whereas null bytes give no text at all.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
    auto text = std::make_unique_for_overwrite<char[]>(2 * n + 1);
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    text[2 * n] = '\0';
    return text;
}

std::unique_ptr<char[]> readXmlToken(const char* source, std::int64_t available, XmlTokenMode mode,
                                     std::int64_t* consumed)
{
    std::int64_t n = 0;
    if (source != nullptr)
        while (n < available && !isStop(source[n], mode))
            ++n;
    // Reported even when no token is answered, so callers can always advance by it.
    if (consumed)
        *consumed = n;
    if (n == 0)
        return nullptr;
    // Decoding never lengthens the text, so the raw length is room enough.
    auto token = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(n) + 1);
    std::int64_t out = 0;
    for (std::int64_t i = 0; i < n;)
    {
        const char c = source[i];
        // An "&" with fewer than three characters behind it cannot start an entity and is copied
        // as it is, as in "A&B".
        if (c != '&' || n - i - 1 < 3)
        {
            token[out++] = c;
            ++i;
            continue;
        }
        char decoded = '&';
        std::int64_t skip = 1;
        // The first letter picks the entity, and for "a" the second one parts "&apos;" from
        // "&amp;". In "a&lt;b" the skip of 4 lands on the b, giving "a<b".
        switch (source[i + 1])
        {
        case 'a':
            if (source[i + 2] == 'p')
            {
                decoded = '\'';
                skip = 6;
            }
            else
            {
                skip = 5;
            }
            break;
        case 'g':
            decoded = '>';
            skip = 4;
            break;
        case 'l':
            decoded = '<';
            skip = 4;
            break;
        case 'q':
            decoded = '"';
            skip = 6;
            break;
        // An unknown entity keeps its "&" and the rest is copied as plain characters, so "&#65;"
        // comes through unchanged.
        default: break;
        }
        token[out++] = decoded;
        // A cut-off entity at the token's end ends the token, never reads past it.
        i += std::min(skip, n - i);
    }
    token[out] = '\0';
    return token;
}

std::unique_ptr<Q7XmlNode> parseXml(const char* text, std::int64_t length)
{
    if (text == nullptr)
        return nullptr;
    constexpr std::int64_t unboundedLimit = 999999;
    // A length of zero or less means the text is terminated; the limit then bounds the search for
    // its end.
    const std::int64_t limit = length > 0 ? length : unboundedLimit;
    // The text ends at its NUL: a terminated text is never read past its terminator.
    const std::int64_t end = static_cast<std::int64_t>(strnlen(text, static_cast<std::size_t>(limit)));
    std::int64_t p = 0;
    while (p < end && isBlank(text[p]))
        ++p;
    // Text that starts with anything but a tag is refused, while blank text goes on and ends as an
    // empty list, which is null as well.
    if (p < end && text[p] != '<')
        return nullptr;
    XmlReader reader(text, end);
    std::int64_t start = 0;
    return reader.readList(start, nullptr, 0);
}

std::unique_ptr<char[]> writeXml(const Q7XmlNode* root, std::int32_t* length, const char* comment, const char* encoding,
                                 bool leavesAsAttributes)
{
    if (length)
        *length = 0;
    if (root == nullptr || root->getName() == nullptr)
        return nullptr;
    Q7ByteBuffer out(1024);
    out.append("<?xml version=\"1.0\"", 0);
    if (encoding != nullptr && encoding[0] != '\0')
    {
        out.append(" encoding=\"", 0);
        // The encoding is only named in the declaration; no text is converted to it.
        out.append(encoding, 0);
        out.append("\"", 1);
    }
    out.append("?>\r\n", 0);
    if (comment != nullptr && comment[0] != '\0')
    {
        out.append("<!-- ", 0);
        // The comment goes out unescaped, so it must not contain "-->" itself.
        out.append(comment, 0);
        out.append(" -->\r\n", 0);
    }
    // Siblings linked behind root are written after it at the same level.
    writeList(out, root, 0, leavesAsAttributes);
    return out.detach(length);
}

} // namespace Fenn::Q7M
