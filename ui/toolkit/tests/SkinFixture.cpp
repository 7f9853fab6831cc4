/*
 * Builds PNG pictures in memory and resets the process-wide skin state. The fixture runs the same
 * reset before and after a test, so a test neither inherits a store, folder or scale nor leaves
 * one behind.
 */
#include "ui/toolkit/tests/SkinFixture.h"

#include "framework/singletons/Executionner.h"

namespace ToolkitTest {

std::string stripBytes(int width, int frameHeight, const std::vector<juce::Colour>& frames)
{
    juce::Image image(juce::Image::ARGB, width, frameHeight * static_cast<int>(frames.size()), true);
    for (std::size_t i = 0; i < frames.size(); ++i)
        image.clear(juce::Rectangle<int>(0, frameHeight * static_cast<int>(i), width, frameHeight), frames[i]);
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    // The length is passed along because PNG data contains zero bytes.
    return std::string(static_cast<const char*>(stream.getData()), stream.getDataSize());
}

std::string pngBytes(int width, int height, juce::Colour colour)
{
    return stripBytes(width, height, {colour});
}

void resetSkin()
{
    // Runs first, so the old store is gone before its settings change.
    Tamber::IExecutionner::executeAll(nullptr);
    Tamber::GuiProperties::setSkinFolder({});
    Tamber::GuiProperties::setScale({}, 1.0f);
    Tamber::GuiProperties::resetLookupCount();
}

SkinTest::SkinTest()
{
    resetSkin();
}

SkinTest::~SkinTest()
{
    resetSkin();
}

void SkinTest::useSkin() const
{
    Tamber::GuiProperties::setSkinFolder(skin.path().string());
}

} // namespace ToolkitTest
