// vantor-render: renders audio offline through the Vantor FX VST3 bundle, loaded as a
// host loads it, and writes the result as a WAV file with a picture of both signals.

#include "tools/render/RenderOptions.h"
#include "tools/render/Renderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace {

// The hosting instance logs what it loads; the renderer's own lines say what matters.
class QuietLogger final : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const Render::ParsedOptions parsed = Render::parseOptions(arguments);
    if (!parsed.error.empty())
    {
        std::cerr << "vantor-render: " << parsed.error << std::endl;
        return 2;
    }
    if (parsed.options.help)
    {
        std::cout << Render::helpText();
        return 0;
    }

    // A file-size limit (ulimit -f) is a full disk to the renderer: a write that fails, not a
    // signal that ends the run with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    // An offline run opens no windows: without a display the plug-in's alerts go to
    // standard error rather than into a modal window that would hold the render.
    unsetenv("DISPLAY");

    // This thread becomes JUCE's message thread, as a host's main thread is.
    const juce::ScopedJuceInitialiser_GUI juce;
    QuietLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    const int result = Render::Renderer::run(parsed.options, std::cout, std::cerr);
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
