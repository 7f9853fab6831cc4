#pragma once

#include <functional>

namespace Platform::Gui {

/**
 * Runs work on JUCE's message thread and waits for it: at once when called there;
 * from another thread the work is posted and the caller waits until it has run, until
 * timeoutMs have passed (a negative timeout waits without limit) or until the message
 * loop stops. False when the work did not run in that time; it may still run later,
 * so it must own everything it touches. False without a message manager.
 */
bool runOnMessageThread(std::function<void()> work, int timeoutMs = -1);

} // namespace Platform::Gui
