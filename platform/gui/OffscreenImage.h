#pragma once

#include <juce_graphics/juce_graphics.h>

namespace VSTGUI {
class CView;
}

namespace Platform::Gui {

// Pictures of views without a window: a view (a frame with all its views, or any
// other view) drawn through the JUCE draw context into an image, and images written
// as PNG files. Screenshot tests and reference pictures are made this way; no X
// display is needed.
class OffscreenImage
{
public:
    /** The view drawn into a new ARGB image of its size; transparent where nothing was drawn. */
    static juce::Image render(VSTGUI::CView& view);

    /** Writes image as a PNG file, making its folder; false when it could not be written. */
    static bool writePng(const juce::Image& image, const juce::File& file);
};

} // namespace Platform::Gui
