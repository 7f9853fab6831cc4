#pragma once

#include "platform/Alert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Platform::Gui {

// The product's message boxes: an alert becomes a modal JUCE alert window with the
// request's title, message and buttons (the first answers Return, the last Escape).
// The level sets its look: 0 information, 1 warning, 2 error, any other information.
// Texts are UTF-8. A window opens only where a host can take one: asked on JUCE's
// message thread while it is the engine's UI thread (the host's: a plug-in's JUCE runs
// a message thread of its own until the host's run loop drives its editor), outside an
// alert hold (an instance being made, its editor opening) and, for the product's
// windows, with a window manager on the X display. Anywhere else the alert is told
// without a window (standard error, the hold's log) and the default button answers at
// once: nothing waits for another thread. An audio thread's alert is refused.
//
// Threads: any; a window lives on the thread that asked, the message thread.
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
    /** A sink that hands its requests to presenter (tests) where it would open a window. */
    explicit JuceAlertSink(Presenter presenter);

    int show(const Platform::AlertRequest& request) override;

    /** The window request for an alert request. */
    static WindowRequest windowRequestFor(const Platform::AlertRequest& request);

    /** Runs a modal JUCE alert window for request (message thread). */
    static int presentModally(const WindowRequest& request);

private:
    /** True where the calling thread may put a window up now (see the class comment). */
    bool mayOpenWindow() const;

    Presenter presenter_;
    // True when the presenter opens windows (the product's), which needs an X display.
    bool needsWindows_ = false;
};

} // namespace Platform::Gui
