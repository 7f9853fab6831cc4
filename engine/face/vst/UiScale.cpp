/*
 * Remembers the last scale and folder chosen and forwards each choice to the installed receiver.
 */
#include "engine/face/vst/UiScale.h"

namespace Tamber {

namespace {

UiScaleReceiver installedReceiver = nullptr;
float currentScale = 1.0f;
std::string& currentFolder()
{
    // Built on first use, so static initialisation order does not matter.
    static std::string folder;
    return folder;
}

} // namespace

void setUiScaleReceiver(UiScaleReceiver receiver) noexcept
{
    // A scale chosen earlier is not replayed to the receiver.
    installedReceiver = receiver;
}

void setUiScale(float scale, const std::string& folder)
{
    currentScale = scale;
    currentFolder() = folder;
    if (installedReceiver != nullptr)
        installedReceiver(scale, folder);
}

float getUiScale() noexcept
{
    return currentScale;
}

std::string getUiScaleFolder()
{
    return currentFolder();
}

} // namespace Tamber
