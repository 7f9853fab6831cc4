// Faces registered from memory, the one sans face for every other name, and the
// registry telling which names have no face of their own.

#include "platform/gui/CFontDesc.h"
#include "platform/gui/FontRegistry.h"

#include <gtest/gtest.h>

namespace {

using Platform::Gui::FontRegistry;
using VSTGUI::CFontDesc;

// The registry is one object for the whole process, and this test registers nothing: it relies on
// "DejaVu Sans" being there already and on no other test adding "arial".
TEST(FontRegistryTest, ANameWithoutAFaceIsReportedAndDrawnInTheSansFace)
{
    FontRegistry& fonts = FontRegistry::instance();
    EXPECT_TRUE(fonts.hasFace("DejaVu Sans"));
    EXPECT_TRUE(fonts.hasFace("dejavu sans")) << "names compare without case";
    EXPECT_FALSE(fonts.hasFace("arial")) << "the skin asked for a face that was never registered";

    const CFontDesc arial("arial", 12.0);
    const CFontDesc dejaVu("DejaVu Sans", 12.0);
    EXPECT_EQ(fonts.fontFor(arial).getTypefaceName(), fonts.fontFor(dejaVu).getTypefaceName())
        << "unregistered faces map to the one sans face";
    // Same face, size and text, so the widths have to agree and not merely come close.
    EXPECT_DOUBLE_EQ(fonts.stringWidth(arial, "Vantor"), fonts.stringWidth(dejaVu, "Vantor"));
}

TEST(FontRegistryTest, WidthsGrowWithTheSizeAndTheText)
{
    FontRegistry& fonts = FontRegistry::instance();
    const CFontDesc small("DejaVu Sans", 12.0);
    const CFontDesc large("DejaVu Sans", 24.0);
    const double width = fonts.stringWidth(small, "Vantor");
    EXPECT_GT(width, 20.0);
    // Twice the size gives twice the width, within one unit for rounding in the glyph metrics.
    EXPECT_NEAR(fonts.stringWidth(large, "Vantor"), 2.0 * width, 1.0);
    EXPECT_GT(fonts.stringWidth(small, "Vantor FX"), width);
    EXPECT_EQ(fonts.stringWidth(small, ""), 0.0);
}

// A refused registration must leave no trace in the shared registry: the name stays unknown, and a
// name without a face cannot become the fallback that other tests draw with.
TEST(FontRegistryTest, BytesThatHoldNoFaceAreRefused)
{
    const char notAFont[] = "this is not a TrueType file";
    EXPECT_FALSE(FontRegistry::instance().registerFont("Broken", notAFont, sizeof notAFont));
    EXPECT_FALSE(FontRegistry::instance().hasFace("Broken"));
    EXPECT_FALSE(FontRegistry::instance().setFallbackFace("Broken"));
}

} // namespace
