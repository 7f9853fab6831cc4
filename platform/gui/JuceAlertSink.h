#pragma once

#include "platform/Alert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Platform::Gui {

// The product's message boxes: each alert becomes a modal JUCE alert window with the
// request's title, message and buttons (the first answers Return, the last Escape).
// The level sets its look: 0 information, 1 warning, 2 error, any other information.
// Texts are UTF-8. An alert asked for on another thread is shown by the message thread
// while the asking thread waits for the answer; an audio thread's is refused. Without
// an X display the alert's text goes to standard error and the default button answers.
//
// Threads: any; the window lives on the message thread.
class JuceAlertSink final : public Platform::AlertSink
{
public:
    /** How the window looks. */
    enum class Look
    {
        information,
        warning,
        error,
    };

    /** What the sink asks of the window system for one alert. */
    struct WindowRequest
    {
        Look look = Look::information;
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::InfoIcon;
        juce::String title;
        juce::String message;
        juce::StringArray buttons;
    };

    /** Shows a request and answers the chosen button's index (3: dismissed without a button). */
    using Presenter = std::function<int(const WindowRequest&)>;

    /** A sink that shows modal JUCE alert windows. */
    JuceAlertSink();
    /** A sink that hands its requests to presenter (tests) on the message thread. */
    explicit JuceAlertSink(Presenter presenter);

    int show(const Platform::AlertRequest& request) override;

    /** The window request for an alert request. */
    static WindowRequest windowRequestFor(const Platform::AlertRequest& request);

    /** Runs a modal JUCE alert window for request (message thread). */
    static int presentModally(const WindowRequest& request);

private:
    Presenter presenter_;
    // True when the presenter opens windows (the product's), which needs an X display.
    bool needsWindows_ = false;
};

} // namespace Platform::Gui
