#pragma once

namespace Platform::Gui {

/**
 * True when an X display is named (DISPLAY is set). JUCE's X11 layer cannot make a
 * window, nor list screens, without one; headless hosts and build machines have none.
 */
bool hasXDisplay() noexcept;

} // namespace Platform::Gui
