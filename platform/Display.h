#pragma once

#include <functional>

namespace Platform {

/** A display size in pixels. */
struct DisplaySize
{
    int width = 0;
    int height = 0;
};

/** The main display's size in pixels, used to choose the editor's scale. */
DisplaySize mainDisplaySize();

/** Installs where mainDisplaySize comes from (the product asks JUCE's displays); an empty one restores the fixed 1920 x
 * 1080. */
void setMainDisplaySizeProvider(std::function<DisplaySize()> provider);

} // namespace Platform
