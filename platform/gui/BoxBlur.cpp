/*
 * Blurs an image in place with a running sum per channel, first along rows and then along columns
 * of the row result. Both passes share blurLine, which only needs a different stride, and one
 * scratch buffer. The cost per pixel does not grow with the radius.
 */
#include "platform/gui/BoxBlur.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Platform::Gui {

namespace {

// One pass over count pixels spaced stride bytes apart; line holds their old values.
void blurLine(uint8_t* first, int count, int stride, int radius, std::vector<std::array<uint8_t, 4>>& line)
{
    // Pixels are overwritten as the window moves, yet their old values are still needed when they
    // leave it, hence the copy.
    line.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            line[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] = first[i * stride + c];
    const int window = 2 * radius + 1;
    std::array<int, 4> sum{};
    // The window around pixel 0: pixels 0 .. radius (those before it are transparent).
    for (int i = 0; i <= radius && i < count; ++i)
        for (int c = 0; c < 4; ++c)
            sum[static_cast<std::size_t>(c)] += line[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
    for (int i = 0; i < count; ++i)
    {
        // Adding window / 2 rounds to nearest. The divisor stays the full window even at the
        // edges, which is what makes outside pixels transparent. With radius 1, a lone 255 gives
        // (255 + 1) / 3 = 85 on itself and each neighbour.
        for (int c = 0; c < 4; ++c)
            first[i * stride + c] = static_cast<uint8_t>((sum[static_cast<std::size_t>(c)] + window / 2) / window);
        // Moves the sum to the window of pixel i + 1. With radius 2 and i = 5, pixel 8 enters and
        // pixel 3 leaves, so it covers 4 to 8.
        const int entering = i + radius + 1;
        const int leaving = i - radius;
        for (int c = 0; c < 4; ++c)
        {
            if (entering < count)
                sum[static_cast<std::size_t>(c)] +=
                    line[static_cast<std::size_t>(entering)][static_cast<std::size_t>(c)];
            if (leaving >= 0)
                sum[static_cast<std::size_t>(c)] -=
                    line[static_cast<std::size_t>(leaving)][static_cast<std::size_t>(c)];
        }
    }
}

} // namespace

void BoxBlur::apply(juce::Image& image, int radius)
{
    // blurLine handles four bytes per pixel, so other formats are left untouched.
    if (radius < 1 || !image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
    std::vector<std::array<uint8_t, 4>> line;
    for (int y = 0; y < data.height; ++y)
        blurLine(data.getLinePointer(y), data.width, data.pixelStride, radius, line);
    for (int x = 0; x < data.width; ++x)
        blurLine(data.getPixelPointer(x, 0), data.height, data.lineStride, radius, line);
}

} // namespace Platform::Gui
