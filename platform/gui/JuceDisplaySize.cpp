/*
 * Keeps the last learnt size of the primary display in two atomics and refreshes them on the
 * message thread when there is an X display. The reply is read from the atomics either way, so a
 * refresh that fails still leaves an answer.
 */
#include "platform/gui/JuceDisplaySize.h"

#include "platform/gui/MessageThreadCall.h"
#include "platform/gui/XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace Platform::Gui {

namespace {

/** How long a thread other than the message thread waits for the answer. */
constexpr int answerTimeoutMs = 2000;

std::atomic<int> knownWidth{1920};
std::atomic<int> knownHeight{1080};

void learnFromDisplays()
{
    if (const juce::Displays::Display* main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        // totalArea is in logical units; 1280 wide at scale 1.5 is stored as 1920.
        knownWidth.store(static_cast<int>(std::lround(main->totalArea.getWidth() * main->scale)));
        knownHeight.store(static_cast<int>(std::lround(main->totalArea.getHeight() * main->scale)));
    }
}

} // namespace

Platform::DisplaySize juceMainDisplaySize()
{
    if (hasXDisplay())
        runOnMessageThread(&learnFromDisplays, answerTimeoutMs);
    return {knownWidth.load(), knownHeight.load()};
}

} // namespace Platform::Gui
