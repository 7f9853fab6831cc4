/*
 * Decodes PNG bytes through JUCE into an image that the bitmap owns and that draw contexts read
 * back through pixels(). Both constructors allocate the pixel holder before any decoding, so the
 * size and state queries can dereference it even when nothing was decoded.
 */
#include "platform/gui/CBitmap.h"

#include "platform/gui/BitmapPixels.h"
#include "platform/gui/CDrawContext.h"

namespace VSTGUI {

CBitmap::CBitmap() : pixels_(std::make_unique<Platform::Gui::BitmapPixels>()) {}

CBitmap::CBitmap(const void* pngBytes, std::size_t size) : CBitmap()
{
    if (pngBytes == nullptr || size == 0)
        return;
    juce::MemoryInputStream stream(pngBytes, size, false);
    juce::PNGImageFormat png;
    if (png.canUnderstand(stream))
    {
        // canUnderstand has already read from the stream, so decoding has to start again at the
        // first byte.
        stream.setPosition(0);
        pixels_->image = png.decodeImage(stream);
    }
}

CBitmap::~CBitmap() = default;

CBitmap* CBitmap::fromFile(const std::string& path)
{
    juce::MemoryBlock bytes;
    if (!juce::File(juce::String::fromUTF8(path.c_str())).loadFileAsData(bytes))
        return new CBitmap();
    return new CBitmap(bytes.getData(), bytes.getSize());
}

CBitmap* CBitmap::fromPixels(const Platform::Gui::BitmapPixels& pixels)
{
    auto* bitmap = new CBitmap();
    // Copying a juce::Image shares its pixel data, so no pixels are duplicated here.
    bitmap->pixels_->image = pixels.image;
    return bitmap;
}

bool CBitmap::isLoaded() const noexcept
{
    return pixels_->image.isValid();
}

CCoord CBitmap::getWidth() const noexcept
{
    return pixels_->image.getWidth();
}

CCoord CBitmap::getHeight() const noexcept
{
    return pixels_->image.getHeight();
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset, float alpha)
{
    if (context != nullptr)
        context->drawBitmap(this, rect, offset, alpha);
}

} // namespace VSTGUI
