// The library's XML model: building, finding and reading values, the forgiving
// parser and the writer, and texts that must not make the parser read out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dsplib/patch/xml/Q7XmlNode.h"

using namespace Fenn::Q7M;

namespace {

std::unique_ptr<Q7XmlNode> parse(const std::string& text)
{
    return parseXml(text.c_str(), static_cast<std::int64_t>(text.size()));
}

// The string is built from the length the writer reports and not up to a NUL, so a wrong length
// would show up in the comparisons.
std::string write(const Q7XmlNode& root, bool leavesAsAttributes = false)
{
    std::int32_t length = 0;
    auto text = writeXml(&root, &length, nullptr, nullptr, leavesAsAttributes);
    return std::string(text.get(), static_cast<std::size_t>(length));
}

} // namespace

TEST(Q7XmlTest, AWrittenTreeReadsBack)
{
    Q7XmlNode root("Q7Patch", nullptr, false);
    // An attribute is a node in the same child list as the elements, which is why the test later
    // finds "version" by searching from the root's first child.
    Q7XmlNode::add(&root, Q7XmlNode::attributeFlag | Q7XmlNode::childFlag, "version", "2");
    Q7XmlNode* part = Q7XmlNode::add(&root, Q7XmlNode::childFlag, "Part", nullptr);
    Q7XmlNode::addFormatted(part, Q7XmlNode::attributeFlag | Q7XmlNode::childFlag, "gain", "%.2f", 0.5);
    Q7XmlNode::add(part, Q7XmlNode::childFlag, "Name", "say \"hi\" & <go>");
    Q7XmlNode::add(&root, Q7XmlNode::childFlag, "Empty", nullptr);

    const std::string text = write(root);
    // rfind with position 0 can match only at the very start, so this is a prefix test. It fixes
    // the declaration, the CRLF line ends, one tab per level and attributes inside the opening
    // tag.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<Q7Patch version=\"2\">\r\n\t<Part gain=\"0.50\">\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("&quot;hi&quot; &amp; &lt;go&gt;"), std::string::npos);

    auto back = parse(text);
    ASSERT_TRUE(back);
    // With false the search starts at the given node and goes along its siblings, as for "Empty"
    // below. With true it also descends: "name" lies two levels under the root it is given.
    EXPECT_EQ(Q7XmlNode::getInt(Q7XmlNode::find(back->getFirstChild(), "version", false), 0), 2);
    Q7XmlNode* name = Q7XmlNode::find(back.get(), "name", true);
    ASSERT_NE(name, nullptr) << "names compare without case";
    EXPECT_STREQ(name->getValue(), "say \"hi\" & <go>");
    Q7XmlNode* empty = Q7XmlNode::find(back->getFirstChild(), "Empty", false);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getValue(), nullptr) << "a self-closing tag has no value";
    EXPECT_EQ(empty->getFirstChild(), nullptr);
    EXPECT_FLOAT_EQ(Q7XmlNode::getFloat(Q7XmlNode::find(back.get(), "gain", true), 0.0f), 0.5f);
}

TEST(Q7XmlTest, ParsingFollowsTheForgivingRules)
{
    auto two = parse("<First/><Second/>");
    ASSERT_TRUE(two);
    EXPECT_STREQ(two->getName(), "First");
    EXPECT_EQ(two->getNext(), nullptr) << "of two top-level elements only the first is read";

    // The value ends where the first child begins, and "tail" becomes neither a part of it nor a
    // node of its own.
    auto mixed = parse("<a>text\r\n\t<b/>tail</a>");
    ASSERT_TRUE(mixed);
    EXPECT_STREQ(mixed->getValue(), "text\r\n\t") << "the line break and indentation before a child stay in the value";
    ASSERT_NE(mixed->getFirstChild(), nullptr);
    EXPECT_EQ(mixed->getFirstChild()->getNext(), nullptr) << "text behind a child is dropped";

    // Attribute values may stand in single or double quotes; w uses the single kind.
    auto entities = parse("<a v=\"x&amp;y\" w='&#65;' q=\"&apos;&quot;&lt;&gt;\"/>");
    ASSERT_TRUE(entities);
    EXPECT_STREQ(Q7XmlNode::find(entities->getFirstChild(), "v", false)->getValue(), "x&y");
    EXPECT_STREQ(Q7XmlNode::find(entities->getFirstChild(), "w", false)->getValue(), "&#65;")
        << "character references are not recognised";
    EXPECT_STREQ(Q7XmlNode::find(entities->getFirstChild(), "q", false)->getValue(), "'\"<>");

    EXPECT_EQ(parse("  not xml"), nullptr);
    EXPECT_EQ(parse("<!-- comment --><?pi?>"), nullptr) << "no element, no root";
}

TEST(Q7XmlTest, NamesDifferingInTheirLastLetterDoNotMatch)
{
    // The comparison ignores case but must cover both names to their ends: "Gaim" differs only in
    // the last letter, and "Gai" is a mere prefix.
    Q7XmlNode node("Gain", nullptr, false);
    EXPECT_TRUE(Q7XmlNode::nameIs(&node, "GAIN"));
    EXPECT_FALSE(Q7XmlNode::nameIs(&node, "Gaim"));
    EXPECT_FALSE(Q7XmlNode::nameIs(&node, "Gai"));
}

TEST(Q7XmlTest, ValuesReadByTheLibrarysRules)
{
    // The node is a temporary that dies at the end of the full expression in which value is
    // called. A pointer taken from it must be used within that same expression.
    auto value = [](const char* v) { return std::make_unique<Q7XmlNode>("v", v, true); };
    struct FloatCase
    {
        const char* text;
        float expected;
        const char* why;
    };
    // The default passed below is -1, which no readable text in the table yields, so a fallback
    // cannot pass for a parsed number.
    const FloatCase floats[] = {
        {"1.5e3", 1500.0f, "an exponent right behind the number"},
        {"-.5", -0.5f, "no digit before the point"},
        {" 2,25", 2.25f, "a decimal comma counts as a point"},
        {"+7", 7.0f, "a plus sign"},
        {"abc", -1.0f, "letters only: the default"},
        {"-", -1.0f, "a sign alone is no number"},
    };
    for (const FloatCase& c : floats)
        EXPECT_FLOAT_EQ(Q7XmlNode::getFloat(value(c.text).get(), -1.0f), c.expected) << c.why;

    // The default is false here, so a word that was not recognised would fail the check.
    for (const char* t : {"On", "true", "1", "T", "on"})
        EXPECT_TRUE(Q7XmlNode::getBool(value(t).get(), false)) << t;
    for (const char* t : {"Off", "0", "false"})
        EXPECT_FALSE(Q7XmlNode::getBool(value(t).get(), false)) << t;
    // The digits 0, 1 and F give 0x1F. "zz" on the next line has no hex digit at all and yields
    // the default of 7.
    EXPECT_EQ(Q7XmlNode::getHex(value("0x1F-z").get(), 7), 0x1Fu) << "every hex digit counts; x and z are skipped";
    EXPECT_EQ(Q7XmlNode::getHex(value("zz").get(), 7), 7u);
    EXPECT_EQ(Q7XmlNode::getInt(value("12abc").get(), 0), 12);

    std::int32_t size = 0;
    // Five digits make two whole bytes, 0A and FF, and the unpaired 7 is dropped. The node is gone
    // after this statement, so the result must not point into it.
    auto bytes = Q7XmlNode::getHexData(value("0AFF7").get(), &size);
    ASSERT_EQ(size, 2);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    const std::uint8_t raw[] = {0x00, 0xAB, 0x7F};
    EXPECT_STREQ(toHexText(raw, 3).get(), "00AB7F");

    // Four bytes hold three characters and the NUL. The returned pointer gives the whole value,
    // while the buffer gets only the cut copy.
    char buffer[4];
    EXPECT_STREQ(Q7XmlNode::getText(value("abcdef").get(), buffer, sizeof buffer), "abcdef");
    EXPECT_STREQ(buffer, "abc") << "cut to the capacity";
}

TEST(Q7XmlTest, HostileTextsAreReadWithinTheirBounds)
{
    // Without a length the text ends at its NUL: what follows it is never read.
    const char terminated[] = "<a><b>\0<c/></b></a>";
    // The text ends after "<a><b>". Neither tag is closed, yet both become nodes, and <c/> behind
    // the NUL must not appear.
    auto a = parseXml(terminated, 0);
    ASSERT_TRUE(a);
    ASSERT_NE(a->getFirstChild(), nullptr);
    EXPECT_EQ(a->getFirstChild()->getFirstChild(), nullptr);

    // An entity cut off by the end of the text.
    const std::string cut = "<a v=\"x&ap";
    auto b = parseXml(cut.c_str(), static_cast<std::int64_t>(cut.size()));
    // Only a returned root is required here; what becomes of the broken attribute is left open.
    ASSERT_TRUE(b);

    std::int64_t consumed = 0;
    // The array has no terminating NUL, so a decoder that looked past the fourth character would
    // read outside it. consumed must be 4 and not the 6 of the full entity.
    const char token[] = {'&', 'q', 'u', 'o'};
    auto decoded = readXmlToken(token, 4, XmlTokenMode::Value, &consumed);
    EXPECT_EQ(consumed, 4);
    EXPECT_STREQ(decoded.get(), "\"") << "a six-character entity in four characters stops at the token's end";

    // Nesting far deeper than any patch is cut, not recursed through.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<n>";
    auto d = parse(deep);
    ASSERT_TRUE(d);
    int depth = 0;
    // The count includes the root, so maxXmlDepth is the number of levels kept with the root as
    // the first.
    for (Q7XmlNode* n = d.get(); n; n = n->getFirstChild())
        ++depth;
    EXPECT_EQ(depth, maxXmlDepth);

    // A very long list is destroyed without recursing per node.
    std::string wide = "<a>";
    for (int i = 0; i < 200000; ++i)
        wide += "<b/>";
    wide += "</a>";
    // The returned tree is a temporary, so all 200000 siblings are destroyed at the end of this
    // statement. A destructor that recursed from sibling to sibling could exhaust the stack.
    EXPECT_TRUE(parse(wide));
}
