/*
 * Draws into a software image in memory through a chain in which the draw context works on the
 * graphics object and that one on the image, so they are built from the image up and taken down in
 * reverse.
 */
#include "platform/gui/COffscreenContext.h"

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/JuceDrawContext.h"

#include <cmath>

namespace VSTGUI {

struct OffscreenGraphics
{
    explicit OffscreenGraphics(juce::Image& image) : graphics(image) {}
    juce::Graphics graphics;
};

std::unique_ptr<COffscreenContext> COffscreenContext::create(CCoord width, CCoord height)
{
    // Sizes that are no number or no area make no surface.
    if (!(width >= 1.0) || !(height >= 1.0) || width > 16384.0 || height > 16384.0)
        return nullptr;
    // Part pixels are rounded up so that the whole area fits: 100.2 x 50 gives an image of 101 x
    // 50.
    return std::unique_ptr<COffscreenContext>(
        new COffscreenContext(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))));
}

COffscreenContext::COffscreenContext(int width, int height) : pixels_(std::make_unique<Platform::Gui::BitmapPixels>())
{
    // The true asks JUCE to clear the image, so pixels nobody draws stay transparent.
    pixels_->image = juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    graphics_ = std::make_unique<OffscreenGraphics>(pixels_->image);
    auto context =
        std::make_unique<Platform::Gui::JuceDrawContext>(graphics_->graphics, CRect(0.0, 0.0, width, height));
    context->setSurfaceImage(&pixels_->image);
    context_ = std::move(context);
}

COffscreenContext::~COffscreenContext()
{
    context_.reset();
    graphics_.reset();
}

SharedPointer<CBitmap> COffscreenContext::getBitmap() const
{
    Platform::Gui::BitmapPixels copy;
    // A copy of the pixels: the surface may go on drawing.
    copy.image = pixels_->image.createCopy();
    return SharedPointer<CBitmap>(CBitmap::fromPixels(copy), true);
}

} // namespace VSTGUI
