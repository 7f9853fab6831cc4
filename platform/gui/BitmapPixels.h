#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Platform::Gui {

/** What a CBitmap holds: the decoded picture (invalid when nothing was decoded). */
struct BitmapPixels
{
    juce::Image image;
};

} // namespace Platform::Gui
