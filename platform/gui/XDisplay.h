#pragma once

namespace Platform::Gui {

/**
 * True when an X display is named (DISPLAY is set). JUCE's X11 layer cannot make a
 * window, nor list screens, without one; headless hosts and build machines have none.
 */
bool hasXDisplay() noexcept;

/**
 * True when a window manager runs on the X display (it names itself on the root
 * window). Without one, JUCE's top-level windows set properties on atoms that nobody
 * made, and in a plug-in, where JUCE installs no X error handler, Xlib's default one
 * ends the host's process. Asks the display each time: a manager may start later.
 */
bool hasWindowManager() noexcept;

} // namespace Platform::Gui
