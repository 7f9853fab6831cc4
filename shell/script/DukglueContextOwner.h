#pragma once

#include "framework/timer/MainTimer.h"
#include "platform/script/Script.h"

#include <duktape.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Znt {

class FileSystem;

// The JavaScript context of one engine instance. The engine's scripts (the
// expansions' "scripts/" folders, module state scripts, cross-instance calls) and
// the editor's scripts share it. The owner makes and drops the heap, evaluates text
// and script folders, offers the globals alert, alertEx, debug and sleep, and runs
// script timers on a main timer of its own. Everything here runs on the UI thread.
class DukglueContextOwner
{
public:
    // A script timer: runs its code (or, with no code, its script object's "tick"
    // method) every ms milliseconds on the owner's main timer. It owns itself: it
    // is deleted when a firing yields an empty text or when a script aborts it, and
    // its script object then raises "Invalid native object for 'this'".
    class JsTimer
    {
    public:
        JsTimer(DukglueContextOwner& owner, std::string code, std::uint32_t ms);
        virtual ~JsTimer();

        JsTimer(const JsTimer&) = delete;
        JsTimer& operator=(const JsTimer&) = delete;

        /** Cancels the scheduled call and deletes the timer (script "abort"). */
        void abort();

        /** Script text run at each firing; empty makes firings call the "tick" method. */
        const std::string& getCode() const noexcept { return code_; }
        void setCode(const std::string& code) { code_ = code; }

        /** The interval in milliseconds; a change applies from the next check. */
        std::int32_t getMs() const noexcept { return static_cast<std::int32_t>(ms_); }
        void setMs(std::int32_t ms);

    private:
        friend class DukglueContextOwner;

        // One firing; answers whether the timer stays scheduled.
        bool fire(void*& userData);

        Tamber::MainTimer::ScheduledCall scheduledCall_;
        std::uint32_t ms_;
        std::string code_;
        DukglueContextOwner* owner_;
        bool firing_ = false;
        bool aborted_ = false; // aborted by its own firing; deleted when the firing ends
    };

    DukglueContextOwner();
    virtual ~DukglueContextOwner();

    DukglueContextOwner(const DukglueContextOwner&) = delete;
    DukglueContextOwner& operator=(const DukglueContextOwner&) = delete;

    /** The current context, null when there is none. */
    virtual duk_context* getContext();

    /** Makes the heap and the base globals; derived engines add their classes after calling it. */
    virtual void createContext();

    /** Detaches the owner's own script object and drops the heap; nothing without a context. */
    virtual void destroyContext();

    /**
     * Evaluates text in the global scope and answers the completion value as text.
     * A script error shows one "Script Error" box and answers an empty text; a C++
     * exception thrown by native code ends the evaluation silently (empty text).
     */
    std::string runScript(const std::string& text);

    /**
     * Calls the script function at path ("plugin.whenPanelPresetChanged") with
     * args as values, with runScript's outcomes. Data never goes into source text.
     */
    template <class... A>
    std::string callScriptFunction(std::string_view path, const A&... args)
    {
        duk_context* ctx = getContext();
        if (ctx == nullptr)
            return {};
        return finish(Platform::Script::callFunction(ctx, path, args...));
    }

    /**
     * Runs every file of folder (depth 0: the folder itself, negative: every level)
     * whose extension is exactly ".js", in listing order, through runScript. The
     * flag is accepted for callers that pass one; it changes nothing.
     */
    void runAllScriptsInFolder(const FileSystem& fileSystem, const std::string& folder, bool flag, int depth);

    /** Makes a timer running code every ms milliseconds (script "createTimer"). */
    JsTimer* createTimer(const char* code, std::int32_t ms);

    /** The main timer the script timers run on (100 ms ticks). */
    Tamber::MainTimer& getScriptTimer() noexcept { return mainTimer_; }

    /** Timers alive now. */
    std::size_t liveTimerCount() const noexcept { return timers_.size(); }

    /** The allocation cap of heaps made from now on. */
    void setScriptMemoryLimit(std::size_t bytes) noexcept { heapOptions_.memoryLimit = bytes; }

    /** The process-wide title of the script alert box ("Zentra" until an engine loads). */
    static std::string getAlertTitle();
    static void setAlertTitle(const std::string& title);

private:
    std::string finish(const Platform::Script::Evaluation& evaluation);
    void dropHeap();
    void releaseRetiredHeaps() noexcept;

    std::unique_ptr<Platform::Script::Heap> heap_;
    Tamber::MainTimer mainTimer_{100};
    Platform::Script::HeapOptions heapOptions_;
    std::vector<JsTimer*> timers_;
    // Heaps dropped while a script was still running in them, or abandoned after a
    // fatal error: kept until nothing can be using them.
    std::vector<std::unique_ptr<Platform::Script::Heap>> retiredHeaps_;
};

} // namespace Znt
