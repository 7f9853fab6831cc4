#include "tools/validate/ScanAndOpenCheck.h"

#include "engine/project/filesystem/FileSystem.h"
#include "platform/DataFolder.h"
#include "tools/render/TestSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace Validate {

namespace {

// Longer than any step takes under the sanitizers; a plug-in waiting for a click never returns.
constexpr int stepLimitSeconds = 120;

// Ends the program when a step does not return in time: a host stuck in a plug-in's
// modal loop can report nothing else. The message goes to the standard error that was
// there before the check took it.
class StepWatch
{
public:
    explicit StepWatch(int standardError) : standardError(standardError), watcher([this] { watch(); }) {}

    ~StepWatch()
    {
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
        watcher.join();
    }

    /** The step now running, named in the message. */
    void begin(std::string step)
    {
        const std::lock_guard lock(mutex);
        current = std::move(step);
        started = std::chrono::steady_clock::now();
        changed.notify_all();
    }

private:
    void watch()
    {
        std::unique_lock lock(mutex);
        while (!finished)
        {
            if (!current.empty() && std::chrono::steady_clock::now() - started > std::chrono::seconds(stepLimitSeconds))
            {
                const std::string message = "vantor-validate: " + std::string(scanAndOpenCheckName) + ": " + current +
                                            " did not return within " + std::to_string(stepLimitSeconds) + " s\n";
                [[maybe_unused]] const ssize_t written = ::write(standardError, message.data(), message.size());
                std::_Exit(1);
            }
            changed.wait_for(lock, std::chrono::milliseconds(200));
        }
    }

    int standardError;
    std::mutex mutex;
    std::condition_variable changed;
    std::string current;
    std::chrono::steady_clock::time_point started;
    bool finished = false;
    std::thread watcher;
};

// Standard error passed through as it comes (so that nothing is lost when a plug-in
// ends the process) and kept, for the length of the check.
class CapturedStandardError
{
public:
    CapturedStandardError() : saved(::dup(STDERR_FILENO))
    {
        int ends[2];
        if (saved < 0 || ::pipe(ends) != 0)
            return;
        std::fflush(stderr);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        reader = std::thread([this, from = ends[0]] {
            char buffer[4096];
            for (ssize_t got; (got = ::read(from, buffer, sizeof buffer)) > 0;)
            {
                [[maybe_unused]] const ssize_t passed = ::write(saved, buffer, static_cast<std::size_t>(got));
                const std::lock_guard lock(mutex);
                text.append(buffer, static_cast<std::size_t>(got));
            }
            ::close(from);
        });
    }

    ~CapturedStandardError()
    {
        release();
        if (saved >= 0)
            ::close(saved);
    }

    /** The descriptor of the standard error before the capture. */
    int original() const noexcept { return saved; }

    /** Gives standard error back and answers what was written meanwhile. */
    std::string release()
    {
        if (reader.joinable())
        {
            std::fflush(stderr);
            // The pipe's last writer goes: the reader sees its end.
            ::dup2(saved, STDERR_FILENO);
            reader.join();
        }
        const std::lock_guard lock(mutex);
        return text;
    }

private:
    int saved;
    std::thread reader;
    std::mutex mutex;
    std::string text;
};

// The host's own look at the X display: how many windows a user would see.
class VisibleWindows
{
public:
    VisibleWindows() : display(std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr) {}
    ~VisibleWindows()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }

    VisibleWindows(const VisibleWindows&) = delete;
    VisibleWindows& operator=(const VisibleWindows&) = delete;

    bool available() const noexcept { return display != nullptr; }

    /** The mapped windows right below the root: top-level windows, or a window manager's frames. */
    int count() const
    {
        if (display == nullptr)
            return 0;
        // A window may go between the listing and the look at it; that error is ours
        // alone, and the handler is put back before the plug-in's next X call can fail.
        XSync(display, False);
        const XErrorHandler previous = XSetErrorHandler(&ignoreError);
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int number = 0;
        int mapped = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &number) != 0)
            for (unsigned int i = 0; i < number; ++i)
            {
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
                    ++mapped;
            }
        if (children != nullptr)
            XFree(children);
        XSync(display, False);
        XSetErrorHandler(previous);
        return mapped;
    }

private:
    static int ignoreError(Display*, XErrorEvent*) { return 0; }

    Display* display;
};

// While its editor is open a host takes the X errors (GTK, Qt and JUCE applications
// install a handler): on a display without a window manager the editor's windows ask
// for atoms that nobody made. Other errors are counted as findings. Before and after,
// Xlib's own handler stays, as in a host that never opens an editor (a checker): an
// instance that puts a window up while it is made ends the process there.
class HostXErrorHandler
{
public:
    HostXErrorHandler() : previous(XSetErrorHandler(&take)) { otherErrors = 0; }
    ~HostXErrorHandler() { XSetErrorHandler(previous); }

    HostXErrorHandler(const HostXErrorHandler&) = delete;
    HostXErrorHandler& operator=(const HostXErrorHandler&) = delete;

    /** The errors other than a missing atom while it was installed. */
    static int others() noexcept { return otherErrors.load(); }

private:
    static int take(Display*, XErrorEvent* error)
    {
        if (error->error_code != BadAtom)
            ++otherErrors;
        return 0;
    }

    inline static std::atomic<int> otherErrors{0};
    XErrorHandler previous;
};

void runMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/**
 * A finding for each of the plug-in's messages ("[title] message", the form its alerts
 * take on standard error) written more than once; the host framework's own log lines
 * come once per instance.
 */
void checkToldOnce(const std::string& told, Findings& findings)
{
    std::map<std::string, int> counts;
    std::istringstream lines(told);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 2 && line[0] == '[' && line.find("] ") != std::string::npos)
            ++counts[line];
    for (const auto& [line, count] : counts)
        if (count > 1)
            findings.push_back("standard error says " + std::to_string(count) + " times: " + line);
}

} // namespace

Findings checkScanAndOpen(const std::string& bundlePath, const std::string& dataFolder, const CheckOptions& options)
{
    Findings findings;
    const juce::File bundle(juce::File::getCurrentWorkingDirectory().getChildFile(bundlePath));
    const juce::File data(juce::File::getCurrentWorkingDirectory().getChildFile(dataFolder));
    const std::string archive = (std::filesystem::path(data.getFullPathName().toStdString()) / "data.zntz").string();
    if (!bundle.exists())
        return {"the plug-in bundle is missing: " + bundle.getFullPathName().toStdString()};
    // The engine reads its data folder when an instance is made.
    ::setenv(Platform::dataFolderEnvironmentVariable, data.getFullPathName().toRawUTF8(), 1);

    const VisibleWindows windows;
    CapturedStandardError captured;
    {
        StepWatch watch(captured.original());
        const int before = windows.count();
        const auto checkWindows = [&](const std::string& when, int allowed) {
            // What the plug-in posts to a message loop shows once the loop runs.
            runMessages(300);
            if (const int now = windows.count(); now > before + allowed)
                findings.push_back(std::to_string(now - before - allowed) + " window(s) opened " + when);
        };

        watch.begin("scanning the bundle");
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, bundle.getFullPathName());
        std::unique_ptr<juce::PluginDescription> description;
        for (auto* type : types)
            if (type->name == "Vantor FX")
                description = std::make_unique<juce::PluginDescription>(*type);
        checkWindows("while the host scanned the bundle", 0);
        if (description == nullptr)
            findings.push_back(bundle.getFullPathName().toStdString() +
                               " is no Vantor FX bundle (no \"Vantor FX\" plug-in in it)");

        std::unique_ptr<juce::AudioPluginInstance> instance;
        if (description != nullptr)
        {
            watch.begin("making an instance");
            juce::String problem;
            instance = format.createInstanceFromDescription(*description, options.sampleRate, options.maximumBlockSize,
                                                            problem);
            checkWindows("while the host made an instance", 0);
            if (instance == nullptr)
                findings.push_back("no instance could be made: " + problem.toStdString());
        }
        if (instance != nullptr)
        {
            watch.begin("preparing and playing");
            instance->prepareToPlay(options.sampleRate, options.maximumBlockSize);
            auto audio = Render::testSignal(Render::SignalKind::Drums, options.sampleRate, 0.25, 120.0);
            juce::AudioBuffer<float> block(std::max(2, instance->getTotalNumOutputChannels()),
                                           options.maximumBlockSize);
            juce::MidiBuffer midi;
            bool finite = true;
            for (int start = 0; start < audio.getNumSamples(); start += options.maximumBlockSize)
            {
                block.clear();
                for (int channel = 0; channel < std::min(audio.getNumChannels(), block.getNumChannels()); ++channel)
                    block.copyFrom(channel, 0, audio, channel, start,
                                   std::min(options.maximumBlockSize, audio.getNumSamples() - start));
                midi.clear();
                instance->processBlock(block, midi);
                for (int channel = 0; channel < block.getNumChannels(); ++channel)
                    for (int i = 0; i < block.getNumSamples(); ++i)
                        finite = finite && std::isfinite(block.getSample(channel, i));
            }
            if (!finite)
                findings.push_back("the output is not finite");

            watch.begin("saving and restoring the state");
            juce::MemoryBlock state;
            instance->getStateInformation(state);
            instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
            juce::MemoryBlock again;
            instance->getStateInformation(again);
            if (again != state)
                findings.push_back("the state restored saves another state than the one it was");
            checkWindows("while the host saved and restored the state", 0);

            if (windows.available() && instance->hasEditor())
            {
                watch.begin("opening the editor");
                const HostXErrorHandler hostHandler;
                std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
                if (editor == nullptr)
                    findings.push_back("the instance has an editor, but none opened");
                else
                {
                    editor->setTopLeftPosition(40, 40);
                    editor->addToDesktop(juce::ComponentPeer::windowIsTemporary);
                    editor->setVisible(true);
                    checkWindows("beside the host's own editor window", 1);
                    watch.begin("closing the editor");
                    editor.reset();
                    checkWindows("after the editor closed", 0);
                }
                if (HostXErrorHandler::others() > 0)
                    findings.push_back(std::to_string(HostXErrorHandler::others()) +
                                       " X error(s) other than a missing atom while the editor was open");
            }
            watch.begin("releasing and destroying the instance");
            instance->releaseResources();
            instance.reset();
            checkWindows("while the instance went", 0);
        }
        watch.begin("");
    }

    const std::string told = captured.release();
    checkToldOnce(told, findings);
    if (Znt::FileSystem::open(archive) == nullptr && told.find(archive) == std::string::npos)
        findings.push_back("nothing on standard error names " + archive + ", which the plug-in cannot read");
    return findings;
}

} // namespace Validate
