/*
 * Draws a view into a software image through the ordinary drawing path and saves images as PNG
 * files. The two steps are independent: the image from render can be inspected without being
 * written.
 */
#include "platform/gui/OffscreenImage.h"

#include "platform/gui/CView.h"
#include "platform/gui/JuceDrawContext.h"

#include <algorithm>
#include <cmath>

namespace Platform::Gui {

juce::Image OffscreenImage::render(VSTGUI::CView& view)
{
    const VSTGUI::CRect& size = view.getViewSize();
    // Rounds up so a fractional edge keeps its pixels (100.5 gives 101), and an empty view still
    // gets a valid image.
    const int width = std::max(1, static_cast<int>(std::ceil(size.getWidth())));
    const int height = std::max(1, static_cast<int>(std::ceil(size.getHeight())));
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The inner scope ends the drawing contexts before the image is returned.
        juce::Graphics graphics(image);
        JuceDrawContext context(graphics, VSTGUI::CRect(0.0, 0.0, width, height));
        // The view draws in its parent's coordinates: its top-left corner lands on pixel (0, 0).
        context.setOffset(VSTGUI::CPoint(-size.left, -size.top));
        context.setClipRect(size);
        view.drawRect(&context, size);
    }
    return image;
}

bool OffscreenImage::writePng(const juce::Image& image, const juce::File& file)
{
    if (!image.isValid() || !file.getParentDirectory().createDirectory())
        return false;
    // A JUCE file stream opens an existing file at its end, so an old picture would stay in front
    // of the new one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream(image, stream);
}

} // namespace Platform::Gui
