/*
 * Shows an alert as a modal JUCE window and answers the index of the chosen button. A request
 * first passes the thread and window checks, then is translated into JUCE terms and handed to the
 * presenter. Where no window may open, the alert is told without one and the answer is 0.
 */
#include "platform/gui/JuceAlertSink.h"

#include "platform/AudioThread.h"
#include "platform/UiThread.h"
#include "platform/gui/JuceText.h"
#include "platform/gui/XDisplay.h"

namespace Platform::Gui {

JuceAlertSink::JuceAlertSink() : presenter_(&JuceAlertSink::presentModally), needsWindows_(true) {}

JuceAlertSink::JuceAlertSink(Presenter presenter) : presenter_(std::move(presenter)) {}

JuceAlertSink::WindowRequest JuceAlertSink::windowRequestFor(const Platform::AlertRequest& request)
{
    WindowRequest window;
    switch (request.level)
    {
    case 1:
        window.look = Look::warning;
        window.icon = juce::MessageBoxIconType::WarningIcon;
        break;
    case 2:
        // JUCE's alert windows have no stop sign: an error shows the warning sign.
        window.look = Look::error;
        window.icon = juce::MessageBoxIconType::WarningIcon;
        break;
    default:
        window.look = Look::information;
        window.icon = juce::MessageBoxIconType::InfoIcon;
        break;
    }
    window.title = toJuceString(request.title);
    window.message = toJuceString(request.message);
    for (const std::string& button : request.buttons)
        window.buttons.add(toJuceString(button));
    // At least one button is guaranteed, so the window can be answered.
    if (window.buttons.isEmpty())
        window.buttons.add("OK");
    return window;
}

int JuceAlertSink::presentModally(const WindowRequest& request)
{
    juce::AlertWindow window(request.title, request.message, request.icon);
    const int count = request.buttons.size();
    for (int i = 0; i < count; ++i)
    {
        const juce::KeyPress first = i == 0 ? juce::KeyPress(juce::KeyPress::returnKey) : juce::KeyPress();
        const juce::KeyPress last =
            i == count - 1 && count > 1 ? juce::KeyPress(juce::KeyPress::escapeKey) : juce::KeyPress();
        // Results start at 1 because a modal loop dismissed without a button gives 0. With three
        // buttons, Return picks the first and Escape the third; a lone button gets Return only.
        window.addButton(request.buttons[i], i + 1, first, last);
    }
    const int chosen = window.runModalLoop();
    // Back to a zero-based index: result 2 means button 1, while 0 or anything past count becomes
    // cancelled.
    return chosen >= 1 && chosen <= count ? chosen - 1 : Platform::AlertSink::cancelled;
}

bool JuceAlertSink::mayOpenWindow() const
{
    if (Platform::AlertHold::current() != nullptr || !Platform::UiThread::isCurrent())
        return false;
    // Asks for the message manager without creating one, so a mere check never sets up JUCE's
    // messaging on this thread.
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || !messages->isThisTheMessageThread())
        return false;
    return !needsWindows_ || (hasXDisplay() && hasWindowManager());
}

int JuceAlertSink::show(const Platform::AlertRequest& request)
{
    // The audio thread leaves at once, before any window check or text output.
    if (Platform::AudioThread::isCurrent())
        return 0;
    if (!mayOpenWindow())
    {
        Platform::tellWithoutWindow(request);
        return 0;
    }
    return presenter_(windowRequestFor(request));
}

} // namespace Platform::Gui
