// The skin store: typed reads with their defaults and fallbacks, the UI scale on
// sizes and fonts, the colour table, the bitmap and font caches, merging and the
// limits on what a skin may reach.

#include "ui/toolkit/skin/GuiProperties.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"
#include "engine/face/vst/UiScale.h"
#include "framework/singletons/Executionner.h"
#include "platform/gui/FontRegistry.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

namespace {

using namespace VSTGUI;
using Tamber::GuiProperties;
using ToolkitTest::SkinTest;

// Opaque magenta is what colour reads give when a name or its digits can't be resolved. The colour
// tests below pass black as the default, so a read that wrongly fell back to the default can't
// pass for this one.
constexpr CColor magenta{255, 0, 255, 255};

// Tests fill the store in two ways: storeWith() hands it text directly, while writeSkin() followed
// by useSkin() lets it read real files. Where a test needs both, the files come first, so the
// entries of the text are added to a store already made from the skin.
class GuiPropertiesTest : public SkinTest
{
protected:
    /** A store holding the entries of text. */
    GuiProperties& storeWith(const std::string& text)
    {
        // This adds to the store instead of replacing it. SkinColorTest depends on that: the
        // colour table read from the skin must still be there after k has been loaded.
        store().loadString(text);
        return store();
    }
};

struct IntCase
{
    const char* reason;
    const char* value;
    int32_t expected;
};

class SkinIntegerTest : public GuiPropertiesTest, public testing::WithParamInterface<IntCase>
{
};

TEST_P(SkinIntegerTest, ReadsTheValueAsTheCScannerWouldWithoutOverflow)
{
    storeWith(std::string("k = ") + GetParam().value);
    // The default 99 is none of the expected results, so a case that fell back to the default
    // would fail instead of passing by chance.
    EXPECT_EQ(store().getInt("k", 99), GetParam().expected) << GetParam().reason;
}

// 0x1f is 1 * 16 + 15 = 31, while 0X1F stops at the X and leaves the 0. With all 32 bits set,
// 0xffffffff is -1 once stored in an int32_t. The last value has 15 hexadecimal digits and also
// gives -1, because it is clamped to 0xffffffff; keeping just its low 32 bits would give
// 0x89abcdef instead.
INSTANTIATE_TEST_SUITE_P(
    Values, SkinIntegerTest,
    testing::Values(IntCase{"a lower-case 0x prefix reads hexadecimal", "0x1f", 31},
                    IntCase{"an upper-case X is read as decimal 0", "0X1F", 0}, IntCase{"a negative decimal", "-7", -7},
                    IntCase{"leading digits suffice", "12abc", 12},
                    IntCase{"an unreadable value gives 0, not the default", "abc", 0},
                    IntCase{"a decimal too large saturates", "99999999999", std::numeric_limits<int32_t>::max()},
                    IntCase{"a negative decimal too large saturates", "-99999999999",
                            std::numeric_limits<int32_t>::min()},
                    IntCase{"hexadecimal above 31 bits wraps as the scanner stores it", "0xffffffff", -1},
                    IntCase{"a hexadecimal too long saturates at 32 bits", "0x123456789abcdef", -1}));

TEST_F(GuiPropertiesTest, AnAbsentOrEmptyValueGivesTheCallersDefault)
{
    // A key with nothing after the equals sign counts as absent. That differs from a value that is
    // there but can't be read, such as abc above, which gives 0.
    storeWith("empty =\n");
    EXPECT_EQ(store().getInt("empty", 5), 5);
    EXPECT_EQ(store().getInt("absent", 6), 6);
    EXPECT_EQ(store().getString("absent", "fallback"), "fallback");
    EXPECT_EQ(store().getString("absent"), "");
    EXPECT_FLOAT_EQ(store().getFloat("absent", 2.5f), 2.5f);
    EXPECT_EQ(store().getColor("absent", kRedCColor), kRedCColor);
    EXPECT_EQ(store().getBitmap("absent", nullptr), nullptr);
}

TEST_F(GuiPropertiesTest, OnlyTheFourFlagWordsAreFlags)
{
    storeWith("t = true\nT = TRUE\nf = false\nF = FALSE\nmixed = True\nyes = yes\n");
    // Each of these four reads passes the opposite of the flag as its default, so the result can
    // come only from the word itself.
    EXPECT_TRUE(store().getBool("t", false));
    EXPECT_TRUE(store().getBool("T", false));
    EXPECT_FALSE(store().getBool("f", true));
    EXPECT_FALSE(store().getBool("F", true));
    // The default is false here because a reader that ignored letter case would return true for
    // True and be caught.
    EXPECT_FALSE(store().getBool("mixed", false)) << "True is no flag word: the default";
    EXPECT_TRUE(store().getBool("yes", true));
    EXPECT_TRUE(store().getBool("absent")) << "the one-argument form defaults to true";
}

TEST_F(GuiPropertiesTest, NumbersReadDecimalsAndNeverInfinities)
{
    // The unit in -0.25px is ignored after the leading number, just as 12abc reads as 12 for
    // integers.
    storeWith("a = 2.5\nb = -0.25px\nc = inf\nd = nan\ne = x\n");
    EXPECT_FLOAT_EQ(store().getFloat("a", 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(store().getFloat("b", 0.0f), -0.25f);
    // The value is present but unusable, so the result is 0 and not the default 1. Callers can't
    // count on their default to replace a bad number.
    EXPECT_EQ(store().getFloat("c", 1.0f), 0.0f) << "an infinite size would reach the drawing";
    EXPECT_EQ(store().getFloat("d", 1.0f), 0.0f);
    EXPECT_EQ(store().getFloat("e", 1.0f), 0.0f);
}

struct ColorCase
{
    const char* reason;
    const char* value;
    CColor expected;
};

class SkinColorTest : public GuiPropertiesTest, public testing::WithParamInterface<ColorCase>
{
};

TEST_P(SkinColorTest, ReadsTheColourOfTheValue)
{
    // The colour file has to exist before useSkin(), since the table is filled when the store is
    // made from the skin. BROKEN holds six good digits but no #, which makes the entry as good as
    // missing.
    writeSkin("colors.properties", "ACCENT = #102030\nBROKEN = 102030\n");
    useSkin();
    storeWith(std::string("k = ") + GetParam().value);
    EXPECT_EQ(store().getColor("k", kBlackCColor), GetParam().expected) << GetParam().reason;
}

// The count of characters after the # picks the layout, and the digits are then read as one
// number. #FFF is 0x000FFF, so red is 0, green 0x0F = 15 and blue 255. #ff0000zz has eight
// characters, which selects RRGGBBAA, but reading stops at the z with 0x00ff0000: red 0, green
// 255, blue 0, alpha 0.
INSTANTIATE_TEST_SUITE_P(
    Values, SkinColorTest,
    testing::Values(ColorCase{"eight digits are RRGGBBAA", "#ff000080", CColor{255, 0, 0, 128}},
                    ColorCase{"six digits are opaque RRGGBB", "#ff0000", CColor{255, 0, 0, 255}},
                    ColorCase{"none in any case is transparent white", "NoNe", CColor{255, 255, 255, 0}},
                    ColorCase{"a name is looked up in upper case", "accent", CColor{16, 32, 48, 255}},
                    ColorCase{"a table entry without # is missing", "broken", magenta},
                    ColorCase{"an unknown name is missing", "nothing", magenta},
                    ColorCase{"unreadable digits are missing", "#zz", magenta},
                    ColorCase{"three digits read in the six-digit layout", "#FFF", CColor{0, 15, 255, 255}},
                    ColorCase{"trailing junk counts toward the length", "#ff0000zz", CColor{0, 255, 0, 0}},
                    ColorCase{"too many digits saturate instead of overflowing", "#123456789abc",
                              CColor{255, 255, 255, 255}}));

TEST_F(GuiPropertiesTest, AColourNameWithoutAColourTableIsMagenta)
{
    // No skin is in use here, so there is no table to search, and the name ends as magenta instead
    // of the black default.
    storeWith("k = accent\n");
    EXPECT_EQ(store().getColor("k", kBlackCColor), magenta);
    EXPECT_EQ(GuiProperties::parseHexColor("accent"), magenta) << "only the # forms";
}

struct PointCase
{
    const char* reason;
    const char* value;
    float scale;
    CPoint expected;
};

class SkinPointTest : public GuiPropertiesTest, public testing::WithParamInterface<PointCase>
{
};

TEST_P(SkinPointTest, ReadsThePointAtTheUiScale)
{
    // The scale belongs to the class and not to one store, so it is set through a static call,
    // here before the point is read.
    GuiProperties::setScale({}, GetParam().scale);
    storeWith(std::string("k = ") + GetParam().value);
    // The default (-1, -1) differs from the origin, which tells an unreadable value, giving (0,
    // 0), from an absent one.
    EXPECT_EQ(store().getPoint("k", CPoint(-1, -1)), GetParam().expected) << GetParam().reason;
}

// Only the square brackets switch scaling off: [10, 20] stays (10, 20) at scale 2, while 10x20
// becomes (20, 40). Fractions are kept, so (3,4) at 1.5 is (4.5, 6), unlike font sizes, which are
// truncated.
INSTANTIATE_TEST_SUITE_P(Values, SkinPointTest,
                         testing::Values(PointCase{"width x height is scaled", "10x20", 2.0f, CPoint(20, 40)},
                                         PointCase{"brackets are taken as written", "[10, 20]", 2.0f, CPoint(10, 20)},
                                         PointCase{"parentheses are scaled; the blank may be missing", "(3,4)", 1.5f,
                                                   CPoint(4.5, 6)},
                                         PointCase{"a star is scaled", "3*4", 2.0f, CPoint(6, 8)},
                                         PointCase{"an unreadable point is the origin", "wide", 2.0f, CPoint(0, 0)},
                                         PointCase{"half a point is unreadable", "10x", 1.0f, CPoint(0, 0)}));

TEST_F(GuiPropertiesTest, ARectangleTakesItsHalvesFromPositionAndSize)
{
    GuiProperties::setScale({}, 2.0f);
    storeWith("box.position = [5, 6]\nbox.size = 10x20\nhalf.size = [30, 40]\n");
    // The bracketed position stays at (5, 6), but the size 10x20 doubles to 20 x 40. Right is
    // therefore 5 + 20 = 25 and bottom 6 + 40 = 46.
    EXPECT_EQ(store().getRect("box"), CRect(5, 6, 25, 46));
    // The missing position comes from the default's top-left corner (1, 2), and the size is added
    // to it: 1 + 30 = 31 and 2 + 40 = 42. The default's own right and bottom are not used.
    EXPECT_EQ(store().getRect("half", CRect(1, 2, 3, 4)), CRect(1, 2, 31, 42)) << "only the size: the top-left stays";
    EXPECT_EQ(store().getRect("absent"), CRect(0, 0, 1, 1));
}

TEST_F(GuiPropertiesTest, AlignmentsAreLeftUnlessCentreOrRight)
{
    storeWith("c = center\nr = right\nx = middle\n");
    EXPECT_EQ(store().getTextAlignment("c", kLeftText), kCenterText);
    EXPECT_EQ(store().getTextAlignment("r", kLeftText), kRightText);
    // An unknown word gives left even though the default is right. The default applies only when
    // the key is absent, as the next line shows.
    EXPECT_EQ(store().getTextAlignment("x", kRightText), kLeftText);
    EXPECT_EQ(store().getTextAlignment("absent", kRightText), kRightText);
}

TEST_F(GuiPropertiesTest, ClassQualifiedReadsJoinClassAndKeyAndMakeTheStore)
{
    writeSkin("look.properties", "Knob.radius = 4\nKnob.color = #00ff00\n");
    useSkin();
    // The static form joins class and key with a dot, giving Knob.radius. Nothing has called
    // store() in this test, so this read itself has to create the store and load the skin.
    EXPECT_EQ(GuiProperties::getInt("Knob", "radius", 0), 4) << "the store is made from the skin by the read";
    EXPECT_EQ(GuiProperties::getColor("Knob", "color", kBlackCColor), kGreenCColor);
    EXPECT_EQ(GuiProperties::getString("Knob", "missing", "x"), "x");
}

struct FontCase
{
    const char* reason;
    const char* fontText;
    float scale;
    const char* face;
    CCoord size;
    int32_t style;
};

class SkinFontTest : public GuiPropertiesTest, public testing::WithParamInterface<FontCase>
{
};

TEST_P(SkinFontTest, MakesTheFontOfTheSpecification)
{
    GuiProperties::setScale({}, GetParam().scale);
    // The result stays in the store's cache and is handed out again for the same text, so the test
    // doesn't release it.
    const CFontDesc* font = store().createFont(GetParam().fontText);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getName(), GetParam().face) << GetParam().reason;
    EXPECT_EQ(font->getSize(), GetParam().size) << GetParam().reason;
    EXPECT_EQ(font->getStyle(), GetParam().style) << GetParam().reason;
}

// Style words are summed and not combined as bits: bold is 2 and italic 4, so both give 6, but
// bold twice gives 2 + 2 = 4, the same number as italic alone. Scaling comes before truncation: 11
// * 1.5 = 16.5 becomes 16. A missing number gives 12 unscaled, even at scale 2.
INSTANTIATE_TEST_SUITE_P(
    Specifications, SkinFontTest,
    testing::Values(FontCase{"an explicit size is scaled", "arial-12", 1.5f, "arial", 18.0, 0},
                    FontCase{"style words add their bits", "Helvetica-bold-14-italic", 1.0f, "Helvetica", 14.0, 6},
                    FontCase{"without a number the size is 12 whatever the scale", "arial-bold", 2.0f, "arial", 12.0,
                             2},
                    FontCase{"a style word twice counts twice", "arial-bold-bold", 1.0f, "arial", 12.0, 4},
                    FontCase{"a scaled size is truncated", "arial-11", 1.5f, "arial", 16.0, 0},
                    FontCase{"a dash in the first place belongs to the face", "-dash-10", 1.0f, "-dash", 10.0, 0},
                    FontCase{"one leading @ is dropped from the face", "@Face-10", 1.0f, "Face", 10.0, 0},
                    FontCase{"underline and strikeout", "mono-underline-strikeout", 1.0f, "mono", 12.0, 24}));

TEST_F(GuiPropertiesTest, FontsAreCachedByTheirExactSpecification)
{
    CFontDesc* first = store().createFont("arial-12");
    EXPECT_EQ(store().createFont("arial-12"), first);
    // Fonts are keyed by the text as written, so another letter case makes another font object.
    // Bitmap names, in contrast, share an entry whatever their case.
    EXPECT_NE(store().createFont("Arial-12"), first);
    storeWith("Label.font = arial-12\n");
    // A font named by a property goes through the same cache as createFont(), so the very same
    // pointer comes back.
    EXPECT_EQ(GuiProperties::getFont("Label", "font", nullptr), first);
    EXPECT_EQ(store().getFont("absent"), first) << "the default font is arial-12";
}

class SkinBitmapTest : public GuiPropertiesTest
{
protected:
    void SetUp() override
    {
        writeSkin("Knob.png", ToolkitTest::pngBytes(4, 6, juce::Colours::red));
        useSkin();
    }
};

TEST_F(SkinBitmapTest, NamesDifferingInLetterCaseShareOneCacheEntry)
{
    // The first load must use the exact file name, because on a case-sensitive file system only
    // that one opens. The other spellings then succeed through the cache, so the order of these
    // calls matters.
    CBitmap* upper = store().loadBitmap("Knob.png");
    ASSERT_NE(upper, nullptr) << "the file opens with the name's own letter case";
    EXPECT_EQ(upper->getWidth(), 4);
    EXPECT_EQ(store().loadBitmap("knob.png"), upper) << "the cache key is lower case";
    EXPECT_EQ(store().loadBitmap("KNOB.PNG"), upper);
}

TEST_F(SkinBitmapTest, NoneAndEmptyNamesGiveNoBitmap)
{
    EXPECT_EQ(store().loadBitmap("NONE"), nullptr);
    EXPECT_EQ(store().loadBitmap(""), nullptr);
    storeWith("k = none\n");
    EXPECT_EQ(store().getBitmap("k", nullptr), nullptr);
}

TEST_F(SkinBitmapTest, AMissingBitmapIsTriedAgainOnTheNextRequest)
{
    // A failed load leaves no entry behind. If the null result were cached, the file written next
    // would stay invisible until the store was made anew.
    EXPECT_EQ(store().loadBitmap("Later.png"), nullptr);
    writeSkin("Later.png", ToolkitTest::pngBytes(2, 2, juce::Colours::blue));
    EXPECT_NE(store().loadBitmap("Later.png"), nullptr);
}

TEST_F(SkinBitmapTest, BitmapsOutsideTheSkinAndTheAllowedFoldersAreNotRead)
{
    TestSupport::TemporaryFolder elsewhere;
    elsewhere.write("secret.png", ToolkitTest::pngBytes(2, 2, juce::Colours::green));
    // The path through this link starts inside the skin while its target lies outside, so
    // comparing the written path alone would let it through. The folder check has to follow links
    // first.
    std::filesystem::create_directory_symlink(elsewhere.path(), skin.path() / "linked");

    EXPECT_EQ(store().loadBitmap(elsewhere.file("secret.png")), nullptr) << "an absolute name outside";
    EXPECT_EQ(store().loadBitmap("../" + elsewhere.path().filename().string() + "/secret.png"), nullptr)
        << "a relative name climbing out of the skin";
    EXPECT_EQ(store().loadBitmap("linked/secret.png"), nullptr) << "a link out of the skin";
    // This shows that the refusals above depend on where the file is and not on the name being
    // absolute.
    EXPECT_NE(store().loadBitmap(skin.file("Knob.png")), nullptr) << "an absolute name inside the skin";

    // The same file was refused a few lines earlier, so this also shows that a refusal isn't
    // remembered once its folder is allowed.
    GuiProperties::allowBitmapFolder(elsewhere.path().string());
    EXPECT_NE(store().loadBitmap(elsewhere.file("secret.png")), nullptr) << "inside a folder allowed for bitmaps";
}

TEST_F(SkinBitmapTest, BitmapBytesAddedUnderANameAreFoundByThatName)
{
    const std::string bytes = ToolkitTest::pngBytes(3, 3, juce::Colours::white);
    // The size is passed along with the pointer because PNG data contains zero bytes and can't be
    // measured as a C string.
    CBitmap* added = store().addBitmapData("Images/Pad.png", bytes.data(), bytes.size());
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(store().loadBitmap("images/pad.png"), added);
    const std::string other = ToolkitTest::pngBytes(5, 5, juce::Colours::white);
    // The key ignores letter case here too. The second image is 5 x 5, yet the 3 x 3 one added
    // first is returned, so pointers already handed out stay in use.
    EXPECT_EQ(store().addBitmapData("IMAGES/PAD.PNG", other.data(), other.size()), added) << "the first bytes stay";
    EXPECT_EQ(store().addBitmapData("x.png", "not a png", 9), nullptr);
}

TEST_F(SkinBitmapTest, FixedUpBitmapValuesPointIntoTheFilesFolder)
{
    TestSupport::TemporaryFolder zipped;
    zipped.write("sub/look.properties", "Pad.background = pad.png\nPad.text = pad\n");
    zipped.write("sub/pad.png", ToolkitTest::pngBytes(7, 7, juce::Colours::white));
    // Passing true turns on the rewriting of bitmap values. The bare pad.png becomes a full path
    // in the sub folder where its properties file lies, while the plain text pad is left as it is.
    store().mergeProperties(zipped.path().string(), true, {});
    EXPECT_EQ(store().getString("Pad.background"), zipped.file("sub") + "/pad.png");
    EXPECT_EQ(store().getString("Pad.text"), "pad");
    // The rewritten path lies outside the skin and nothing called allowBitmapFolder(), so the
    // merge itself must have opened the folder to bitmap loading.
    ASSERT_NE(GuiProperties::getBitmap("Pad", "background", nullptr), nullptr) << "a merged folder holds bitmaps";
}

TEST_F(GuiPropertiesTest, TheStoreReadsTheSkinFolderWithItsColourNames)
{
    writeSkin("colors.properties", "PANEL = #112233\nFrame.width = 3\n");
    writeSkin("a.properties", "Frame.color = panel\n");
    writeSkin("nested/deeper/b.properties", "Frame.height = 4\n");
    writeSkin("notes.txt", "Frame.ignored = 1\n");
    useSkin();
    // The lower-case panel finds PANEL, so the table must be ready by the time the colour is read.
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(GuiProperties::getColor("Frame", "color", kBlackCColor), (CColor{0x11, 0x22, 0x33, 255}));
    EXPECT_EQ(GuiProperties::getInt("Frame", "height", 0), 4) << "sub-folders are merged";
    // The default 0 marks absence: had the colour file been merged like the others, this would be
    // 3.
    EXPECT_EQ(GuiProperties::getInt("Frame", "width", 0), 0) << "the colour file's entries live only in the table";
    EXPECT_EQ(GuiProperties::getInt("Frame", "ignored", 0), 0) << "only .properties files";
}

TEST_F(GuiPropertiesTest, MergingFollowsNoFolderLinksAndStopsAtTheDepthLimit)
{
    TestSupport::TemporaryFolder elsewhere;
    elsewhere.write("outside.properties", "leak = 1\n");
    std::filesystem::create_directory_symlink(elsewhere.path(), skin.path() / "link");
    std::string deep;
    // The loop includes the limit itself, so it builds maxMergeDepth + 1 nested folders and the
    // file lies beyond what a merge reaches.
    for (int level = 0; level <= GuiProperties::maxMergeDepth; ++level)
        deep += "d/";
    writeSkin(deep + "deep.properties", "deep = 1\n");
    // This file sits at the top of the same chain of folders. Finding it proves that the merge did
    // go down into d, so the absence of deep is due to the limit.
    writeSkin("d/shallow.properties", "shallow = 1\n");

    store().mergeProperties(skin.path().string(), false, {});
    EXPECT_EQ(store().getInt("leak", 0), 0);
    EXPECT_EQ(store().getInt("deep", 0), 0);
    EXPECT_EQ(store().getInt("shallow", 0), 1);
}

TEST_F(GuiPropertiesTest, MergingAFolderTwiceKeepsTheSecondPassAndTheFilterDecidesByStem)
{
    writeSkin("look.properties", "k = 1\n");
    writeSkin("pc.properties", "k = pc\n");
    // The filter gets the file name without its extension and returns false to skip the file. Both
    // files set k, so a merge that ignored the filter could leave pc as the value.
    auto notPc = [](const std::string& stem) { return stem != "pc"; };
    store().mergeProperties(skin.path().string(), false, notPc);
    EXPECT_EQ(store().getString("k"), "1");
    writeSkin("look.properties", "k = 2\n");
    // The repeated merge has to read the file again and overwrite k. Keeping the first value, as
    // the bitmap cache does, would leave 1 here.
    store().mergeProperties(skin.path().string(), false, notPc);
    EXPECT_EQ(store().getString("k"), "2");
}

TEST_F(GuiPropertiesTest, FontBytesRegisteredAfterTheFirstFontAreIgnored)
{
    juce::MemoryBlock face;
    ASSERT_TRUE(juce::File(VANTOR_DEJAVU_SANS).loadFileAsData(face));
    // The length is given explicitly because font data contains zero bytes, which would cut the
    // copy short.
    const std::string bytes(static_cast<const char*>(face.getData()), face.getSize());
    auto& registry = Platform::Gui::FontRegistry::instance();

    store().registerFontData("SkinFaceEarly", bytes);
    EXPECT_TRUE(registry.hasFace("SkinFaceEarly")) << "registered from memory";
    // Creating any font closes registration. Font bytes therefore have to be registered before the
    // first createFont() or getFont(), or they are dropped.
    store().createFont("arial-12");
    store().registerFontData("SkinFaceLate", bytes);
    EXPECT_FALSE(registry.hasFace("SkinFaceLate"));
}

TEST_F(GuiPropertiesTest, TheSkinsFontsFolderIsRegisteredByStemAndFamily)
{
    juce::MemoryBlock face;
    ASSERT_TRUE(juce::File(VANTOR_DEJAVU_SANS).getSiblingFile("DejaVuSansMono.ttf").loadFileAsData(face));
    writeSkin("fonts/Skinface.ttf", std::string(static_cast<const char*>(face.getData()), face.getSize()));
    writeSkin("fonts/Broken.ttf", "no font here");
    auto& registry = Platform::Gui::FontRegistry::instance();
    // The registry is shared by the whole process, so a family registered earlier would make the
    // later check meaningless. The assertion stops the test in that case.
    ASSERT_FALSE(registry.hasFace("DejaVu Sans Mono"));
    useSkin();
    // The call is made for its effect alone: creating the store is what registers the files of the
    // fonts folder. One file gives two names, its stem Skinface and the family stored in the font,
    // and the unreadable file gives none.
    store();
    EXPECT_TRUE(registry.hasFace("Skinface"));
    EXPECT_TRUE(registry.hasFace("DejaVu Sans Mono")) << "the face's own family";
    EXPECT_FALSE(registry.hasFace("Broken"));
}

TEST_F(GuiPropertiesTest, TheUiScaleChosenByTheEngineReachesTheStore)
{
    // The receiver has to be in place before the engine sets a scale, since it is what passes the
    // scale and the folder prefix on to the store's class.
    GuiProperties::installScaleReceiver();
    Tamber::setUiScale(2.0f, "2x/");
    EXPECT_EQ(GuiProperties::getScale(), 2.0f);
    EXPECT_EQ(GuiProperties::getBitmapFolderPrefix(), "2x/");
    // The scale outlives this test, so it is put back to 1 with no prefix; otherwise later tests
    // could read their sizes doubled.
    Tamber::setUiScale(1.0f, "");
}

TEST_F(GuiPropertiesTest, TheTeardownRegistryDeletesTheStoreAndALaterUseMakesAFreshOne)
{
    store().loadString("k = 1\n");
    // Running the teardown deletes the store and clears the shared pointer, so the next store()
    // sees null and builds a new one instead of using freed memory. References taken before this
    // call are no longer valid.
    Tamber::IExecutionner::executeAll(Tamber::SingletonPointer<GuiProperties>::instance);
    EXPECT_EQ(Tamber::SingletonPointer<GuiProperties>::instance, nullptr);
    // The entry k was loaded from text into the deleted store, so an empty result shows that the
    // new store starts without it.
    EXPECT_EQ(store().getString("k"), "");
}

} // namespace
