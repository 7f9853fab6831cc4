#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Platform::Gui {

// The box blur of offscreen pictures: a moving average over 2 × radius + 1 pixels
// along each row, then along each column (a box of that side, in two cheap passes).
// Pixels outside the picture count as transparent, so a single opaque pixel spreads
// into a symmetric square. Works on the premultiplied channels in place.
class BoxBlur
{
public:
    /** Blurs image; nothing for a radius below 1 or an image that is not ARGB. */
    static void apply(juce::Image& image, int radius);
};

} // namespace Platform::Gui
