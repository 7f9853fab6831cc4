#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace Tamber {

// A state text the host set off the UI thread, waiting for the UI thread to apply
// it. Writers publish a text atomically (a later text replaces one still waiting);
// the UI thread applies the waiting text from its main-timer call or its own
// setChunk. A writer frees the text it replaced only once no apply is running, so a
// text is never freed while it is being applied; an apply frees its text only when
// no writer replaced it meanwhile, so no text is freed twice.
//
// Threads: publish and copyWaiting on any thread, several at once; apply and clear
// on the UI thread. A writer may wait (spinning) for the length of one apply, an
// apply for the length of one copy.
class PendingState
{
public:
    PendingState() = default;
    /** Frees a text still waiting. */
    ~PendingState();

    PendingState(const PendingState&) = delete;
    PendingState& operator=(const PendingState&) = delete;

    /** Makes text the waiting one; a text still waiting is dropped. Any thread. */
    void publish(std::string text);

    /**
     * Hands the waiting text, if any and not empty, to applyText (a callable taking
     * the text) and forgets it; answers whether one was handed. An exception thrown
     * by applyText passes on, and the text is dropped all the same. UI thread.
     */
    template <class Apply>
    bool apply(Apply&& applyText)
    {
        const ReaderScope scope(readers);
        std::string* text = slot.load(std::memory_order_seq_cst);
        if (text == nullptr || text->empty())
            return false;
        try
        {
            applyText(static_cast<const std::string&>(*text));
        }
        catch (...)
        {
            settle(text);
            throw;
        }
        settle(text);
        return true;
    }

    /** Copies the waiting text into out; false (out untouched) when none waits. Any thread. */
    bool copyWaiting(std::string& out) const;

    /** Drops a waiting text. Not from inside apply. */
    void clear();

    /** True while a text waits. */
    bool isPending() const noexcept { return slot.load(std::memory_order_acquire) != nullptr; }

private:
    // Counts the applies under way; writers wait for it to fall to zero before they free.
    struct ReaderScope
    {
        std::atomic<std::int64_t>& count;
        explicit ReaderScope(std::atomic<std::int64_t>& readers) : count(readers)
        {
            count.fetch_add(1, std::memory_order_seq_cst);
        }
        ~ReaderScope() { count.fetch_sub(1, std::memory_order_release); }
        ReaderScope(const ReaderScope&) = delete;
        ReaderScope& operator=(const ReaderScope&) = delete;
    };

    void settle(std::string* applied) noexcept;
    void freeWhenUnread(std::string* text) noexcept;

    std::atomic<std::string*> slot{nullptr};
    mutable std::atomic<std::int64_t> readers{0};
};

} // namespace Tamber
