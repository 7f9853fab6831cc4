#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tamber {

// A state text the host set off the UI thread, waiting for the UI thread to apply
// it. Writers publish a text atomically (a later text replaces one still waiting);
// the UI thread applies the waiting text from its main-timer call or its own
// setChunk. A writer frees the text it replaced only once no apply is running, so a
// text is never freed while it is being applied; an apply frees its text only when
// no writer replaced it meanwhile, so no text is freed twice.
//
// A text may carry the host parameter values it was saved with. While it waits they
// are what the host reads back, so that a host sees the values it restored right
// after its restore call; host writes made meanwhile are noted with the text and
// made again once it is applied, so that the restored state does not undo them.
//
// Threads: publish, copyWaiting, readHostValue and noteHostWrite on any thread,
// several at once; apply and clear on the UI thread. A writer may wait (spinning) for
// the length of one apply, an apply for the length of one copy. Reading and noting
// host values take no lock and allocate nothing (the audio thread may do both).
class PendingState
{
public:
    /**
     * Host parameter values of a state, by parameter index: a value the state brings,
     * or none. The size is the number of host parameters whose writes are noted while
     * the state waits (empty: none are).
     */
    using HostValues = std::vector<std::optional<float>>;

    /** Host writes noted while a text waits: parameter index and value, in index order. */
    using HostWrites = std::vector<std::pair<std::size_t, float>>;

    PendingState() = default;
    /** Frees a text still waiting. */
    ~PendingState();

    PendingState(const PendingState&) = delete;
    PendingState& operator=(const PendingState&) = delete;

    /** Makes text, with its host values, the waiting one; a text still waiting is dropped. Any thread. */
    void publish(std::string text, HostValues hostValues = {});

    /**
     * Hands the waiting text, if any and not empty, to applyText (a callable taking
     * the text), then every host value written while it waited to reapplyWrite (a
     * callable taking the index and the value, in index order), and forgets it;
     * answers whether one was handed. An exception thrown by applyText passes on, and
     * the text is dropped all the same. UI thread.
     */
    template <class Apply, class Reapply>
    bool apply(Apply&& applyText, Reapply&& reapplyWrite)
    {
        const ReaderScope scope(readers);
        Entry* entry = slot.load(std::memory_order_seq_cst);
        if (entry == nullptr || entry->text.empty())
            return false;
        try
        {
            applyText(static_cast<const std::string&>(entry->text));
            for (std::size_t i = 0; i < entry->writes.size(); ++i)
                if (entry->writes[i].written.load(std::memory_order_acquire))
                    reapplyWrite(i, entry->writes[i].value.load(std::memory_order_relaxed));
        }
        catch (...)
        {
            settle(entry);
            throw;
        }
        settle(entry);
        return true;
    }

    /** apply without host writes to make again. */
    template <class Apply>
    bool apply(Apply&& applyText)
    {
        return apply(std::forward<Apply>(applyText), [](std::size_t, float) {});
    }

    /** Copies the waiting text into out; false (out untouched) when none waits. Any thread. */
    bool copyWaiting(std::string& out) const;

    /**
     * While a text waits: the host's last write to parameter index since it was
     * published, else the value the text brings for it; false (value untouched) when
     * no text waits or it has neither. Any thread.
     */
    bool readHostValue(std::size_t index, float& value) const noexcept;

    /** Notes a host write while a text waits, to be made again once it is applied; false when none is noted. Any
     * thread. */
    bool noteHostWrite(std::size_t index, float value) noexcept;

    /** The host writes noted since the waiting text was published; none when none waits. Any thread. */
    HostWrites hostWrites() const;

    /** Drops a waiting text. Not from inside apply. */
    void clear();

    /** True while a text waits. */
    bool isPending() const noexcept { return slot.load(std::memory_order_acquire) != nullptr; }

private:
    // Counts the readers under way (applies, copies, host-value reads and notes);
    // writers wait for it to fall to zero before they free.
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

    // A host write to one parameter while the text waits.
    struct Write
    {
        std::atomic<float> value{0.0f};
        std::atomic<bool> written{false};
    };

    // One published text with its host values.
    struct Entry
    {
        Entry(std::string text, HostValues hostValues);

        const std::string text;
        const HostValues hostValues;
        std::vector<Write> writes;
    };

    void settle(Entry* applied) noexcept;
    void freeWhenUnread(Entry* entry) noexcept;

    std::atomic<Entry*> slot{nullptr};
    mutable std::atomic<std::int64_t> readers{0};
};

} // namespace Tamber
