#pragma once

#include "platform/Display.h"

namespace Platform::Gui {

/**
 * The main display's size in physical pixels from JUCE's displays, for
 * setMainDisplaySizeProvider. Asked off the message thread, it asks the message thread
 * and waits a short while; without an answer (no X display, a busy message thread)
 * it gives the last size it learnt, or the fixed 1920 x 1080.
 */
Platform::DisplaySize juceMainDisplaySize();

} // namespace Platform::Gui
