/*
 * Runs scripts in a heap made on request and gives them alerts, sleep and timers through functions
 * registered in it. A timer lists itself with its owner and is called by the owner's main timer;
 * each call evaluates its code, or its tick method when it has no code, and an empty result ends
 * it. Dropping a context invalidates the owner's script object first, and a heap still running a
 * script is set aside for later release. Timers outlive a context change, and the alert title is
 * shared by all owners.
 */
#include "shell/script/DukglueContextOwner.h"

#include "engine/project/filesystem/FileSystem.h"
#include "platform/Alert.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace Znt {

namespace {

using namespace Platform::Script;

struct AlertTitle
{
    std::mutex mutex;
    std::string text = "Zentra";
};

AlertTitle& alertTitle()
{
    static AlertTitle title;
    return title;
}

// Levels 1 and 2 pass through; any other number, such as -1 or 7, becomes 0.
unsigned alertLevel(std::int32_t level)
{
    return level == 1 || level == 2 ? static_cast<unsigned>(level) : 0u;
}

} // namespace

// ---- JsTimer -------------------------------------------------------------------

DukglueContextOwner::JsTimer::JsTimer(DukglueContextOwner& owner, std::string code, std::uint32_t ms)
    : ms_(ms), code_(std::move(code)), owner_(&owner)
{
    owner.timers_.push_back(this);
    try
    {
        scheduledCall_ = owner.mainTimer_.scheduleCall(this, &JsTimer::fire, ms_);
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the entry added above is taken out
        // here; the list would otherwise keep a dangling pointer.
        owner.timers_.pop_back();
        throw;
    }
}

DukglueContextOwner::JsTimer::~JsTimer()
{
    scheduledCall_.release();
    // This removal is also what ends the loop in the owner's destructor, which deletes the last
    // timer until none is left.
    auto& timers = owner_->timers_;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    // Scripts may still hold the timer's object; it must not reach freed memory.
    if (duk_context* ctx = owner_->getContext())
        invalidate(ctx, this);
}

void DukglueContextOwner::JsTimer::abort()
{
    if (firing_)
    {
        // The timer's own script aborted it: it goes when the firing is over.
        aborted_ = true;
        // Done at once, so the rest of the script cannot reach the timer, although the object
        // lives until fire deletes it.
        scheduledCall_.release();
        if (duk_context* ctx = owner_->getContext())
            invalidate(ctx, this);
        return;
    }
    delete this;
}

void DukglueContextOwner::JsTimer::setMs(std::int32_t ms)
{
    ms_ = static_cast<std::uint32_t>(ms);
    scheduledCall_.setInterval(ms_);
}

bool DukglueContextOwner::JsTimer::fire(void*&)
{
    // Runs from a copy, because the script can assign the timer's code property while it is being
    // evaluated.
    const std::string code = code_;
    std::string result;
    std::string failure;
    firing_ = true;
    if (!code.empty())
    {
        // A script error or a lack of context also gives an empty text, so a timer with code ends
        // after either.
        result = owner_->runScript(code);
    }
    else if (duk_context* ctx = owner_->getContext())
    {
        CallResult<std::string> call = callMethod<std::string>(ctx, this, "tick");
        if (call.ok())
            result = std::move(call.value);
        else
            failure = call.message.empty() ? std::string("tick failed") : call.message;
    }
    firing_ = false;

    // Tested before the result, so that a timer aborted by its own script ends even when that
    // script returned text.
    if (aborted_)
    {
        delete this;
        return false;
    }
    // A failing tick stays scheduled and fails again next time, without a box. It
    // must not end the main timer's pass: the timers after it would never run.
    if (!failure.empty())
        return true;
    // Without a context both texts are still empty here, so a timer left over from a dropped
    // context ends at its next call.
    if (result.empty())
    {
        delete this;
        return false;
    }
    return true;
}

// ---- DukglueContextOwner ---------------------------------------------------------

DukglueContextOwner::DukglueContextOwner() = default;

DukglueContextOwner::~DukglueContextOwner()
{
    // With the heap gone first, getContext returns null and the timers deleted below skip their
    // invalidation.
    dropHeap();
    // Timers still scheduled end with their owner.
    while (!timers_.empty())
        delete timers_.back();
    retiredHeaps_.clear();
}

duk_context* DukglueContextOwner::getContext()
{
    return heap_ != nullptr ? heap_->context() : nullptr;
}

void DukglueContextOwner::createContext()
{
    dropHeap();
    releaseRetiredHeaps();

    // Published in heap_ only when every registration has worked. After a failure there is no
    // context, not even the previous one, and runScript returns empty text.
    std::unique_ptr<Heap> heap = Heap::create(heapOptions_);
    if (heap == nullptr)
        return;
    duk_context* ctx = heap->context();

    const bool registered =
        registerFunction(ctx, "alert",
                         [](const std::string& text) { Tamber::alert(getAlertTitle(), text, 0, false); }) &&
        registerFunction(ctx, "alertEx",
                         [](const std::string& title, const std::string& message,
                            const std::vector<std::string>& buttons, std::int32_t level) -> std::int32_t {
                             // At most three labels reach the box: of five buttons, the first
                             // three are kept.
                             const std::vector<std::string> labels(
                                 buttons.begin(), buttons.begin() + static_cast<std::ptrdiff_t>(
                                                                        std::min<std::size_t>(buttons.size(), 3)));
                             return Tamber::alertEx(title, message, alertLevel(level), labels);
                         }) &&
        registerFunction(ctx, "debug", [](const std::string&) {}) &&
        registerFunction(ctx, "sleep",
                         [](std::int32_t ms) {
                             if (ms > 0)
                                 std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                         }) &&
        registerMethod(ctx, "abort", &JsTimer::abort) &&
        registerProperty(ctx, "code", &JsTimer::getCode, &JsTimer::setCode) &&
        registerProperty(ctx, "ms", &JsTimer::getMs, &JsTimer::setMs) &&
        registerMethod(ctx, "createTimer", &DukglueContextOwner::createTimer);
    if (registered)
        heap_ = std::move(heap);
}

void DukglueContextOwner::destroyContext()
{
    dropHeap();
    releaseRetiredHeaps();
}

void DukglueContextOwner::dropHeap()
{
    if (heap_ == nullptr)
        return;
    invalidate(heap_->context(), this);
    // Dropped from inside one of its own scripts: it is destroyed once that is over.
    if (heap_->isRunning())
        retiredHeaps_.push_back(std::move(heap_));
    // After the move above heap_ is already null, so this destroys only a heap with no script
    // running.
    heap_.reset();
}

void DukglueContextOwner::releaseRetiredHeaps() noexcept
{
    retiredHeaps_.erase(std::remove_if(retiredHeaps_.begin(), retiredHeaps_.end(),
                                       [](const std::unique_ptr<Heap>& heap) { return !heap->isRunning(); }),
                        retiredHeaps_.end());
}

std::string DukglueContextOwner::runScript(const std::string& text)
{
    try
    {
        duk_context* ctx = getContext();
        if (ctx == nullptr)
            return {};
        return finish(evaluate(ctx, text));
    }
    catch (...)
    {
        return {};
    }
}

std::string DukglueContextOwner::finish(const Evaluation& evaluation)
{
    switch (evaluation.completion)
    {
    case Completion::value: return evaluation.text;
    case Completion::scriptError: Tamber::alert("Script Error", evaluation.text, 0, false); return {};
    case Completion::fatal:
        // The heap can no longer be used; it is kept (unused) until the context is
        // made or dropped again, since callers may still hold its handle.
        if (heap_ != nullptr && heap_->isAbandoned())
        {
            retiredHeaps_.push_back(std::move(heap_));
            heap_.reset();
        }
        // Shown after an abandoned heap is set aside, so a script call made while the box is open
        // finds no context.
        Tamber::alert("Script Error", evaluation.text, 0, false);
        return {};
    // Both end without a box, and the caller sees the same empty text as after a script error.
    case Completion::nativeException:
    case Completion::unavailable: return {};
    }
    return {};
}

void DukglueContextOwner::runAllScriptsInFolder(const FileSystem& fileSystem, const std::string& folder, bool,
                                                int depth)
{
    std::vector<std::string> names;
    fileSystem.enumerate(
        [&names](const std::string& name) {
            if (FileSystem::pathExtension(name) == ".js")
                names.push_back(name);
        },
        folder, depth);
    // The names are gathered before the first script runs, so scripts that change the folder do
    // not disturb the enumeration. A script error does not keep the next script from running.
    for (const std::string& name : names)
    {
        std::string text;
        // The two parts are joined without a separator, so the folder must bring its own. A file
        // that cannot be opened runs as an empty script.
        if (auto handle = fileSystem.openFile(folder + name, FileSystem::modeReadWhole))
            text = FileSystem::readWhole(*handle, false);
        runScript(text);
    }
}

DukglueContextOwner::JsTimer* DukglueContextOwner::createTimer(const char* code, std::int32_t ms)
{
    // The pointer is valid until the timer ends itself, is aborted or goes with its owner. A null
    // code makes a timer that calls tick.
    return new JsTimer(*this, code != nullptr ? code : "", static_cast<std::uint32_t>(ms));
}

std::string DukglueContextOwner::getAlertTitle()
{
    AlertTitle& title = alertTitle();
    std::lock_guard lock(title.mutex);
    return title.text;
}

void DukglueContextOwner::setAlertTitle(const std::string& text)
{
    AlertTitle& title = alertTitle();
    std::lock_guard lock(title.mutex);
    title.text = text;
}

} // namespace Znt
