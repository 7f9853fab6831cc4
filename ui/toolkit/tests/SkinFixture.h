#pragma once

#include "tests/support/TemporaryFolder.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ToolkitTest {

/** PNG bytes of a picture of that size in one colour. */
std::string pngBytes(int width, int height, juce::Colour colour);

/** PNG bytes of a film strip: one frame of frameHeight rows per colour, top to bottom. */
std::string stripBytes(int width, int frameHeight, const std::vector<juce::Colour>& frames);

/** A fresh start for the skin: the teardown registry run, no skin folder, scale 1, no lookups counted. */
void resetSkin();

// A test with a skin folder of its own and a fresh skin store: the store, its records
// and its settings (skin folder, scale) are reset after each test through the
// teardown registry, as the last plug-in instance would.
class SkinTest : public testing::Test
{
protected:
    SkinTest();
    ~SkinTest() override;

    /** Writes a file of the skin folder. */
    void writeSkin(const std::string& relative, const std::string& bytes) const { skin.write(relative, bytes); }
    /** Makes the test's folder the skin folder of the stores made from now on. */
    void useSkin() const;
    /** The process's store (made now when there is none). */
    static Tamber::GuiProperties& store() { return *Tamber::GuiProperties::getInstance(); }

    TestSupport::TemporaryFolder skin;
};

} // namespace ToolkitTest
