#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

namespace Tamber {

// The ring under the UI and audio call queues. Calls are posted from several
// threads (UI, audio, loader threads), so writers are serialised by a mutex; the
// reader (the audio thread for the audio queue) never locks and never waits.
//
// The ring holds the newest capacity - 1 messages: a writer that finds it full
// overwrites the oldest slot instead of waiting. Writers never touch the reader's
// index: the reader sees from the write index which messages were dropped and
// skips them, and every slot carries a stamp so a slot overwritten while the
// reader copies it is recognised as dropped rather than run half-written.
template <class T>
class LockFreeQueue
{
    static_assert(std::is_trivially_copyable_v<T>, "messages are copied word by word");

    static constexpr std::size_t wordCount = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

    struct Slot
    {
        // Index + 1 of the message in the slot; 0 while a writer fills it.
        std::atomic<std::uint64_t> stamp{0};
        std::array<std::atomic<std::uint64_t>, wordCount> words{};
    };

public:
    /** Allocates and zeroes capacity slots once (capacity >= 2). */
    explicit LockFreeQueue(std::uint32_t capacity) : capacity_(capacity), slots_(new Slot[capacity])
    {
        assert(capacity >= 2);
    }

    virtual ~LockFreeQueue() = default;

    LockFreeQueue(const LockFreeQueue&) = delete;
    LockFreeQueue& operator=(const LockFreeQueue&) = delete;

    /** Appends value; on a full ring the oldest message is dropped. Never waits for the reader. */
    void push(const T& value) noexcept
    {
        std::uint64_t bits[wordCount] = {};
        std::memcpy(bits, &value, sizeof(T));

        std::lock_guard lock(writersMutex_);
        const std::uint64_t index = write_.load(std::memory_order_relaxed);
        Slot& slot = slots_[index % capacity_];
        // Seqlock write: the stamp is cleared before the words change and set after.
        // Sequentially consistent operations order the three without fences (which
        // ThreadSanitizer cannot follow): a reader that sees any new word also sees
        // the cleared or a newer stamp afterwards.
        slot.stamp.store(0, std::memory_order_seq_cst);
        for (std::size_t i = 0; i < wordCount; ++i)
            slot.words[i].store(bits[i], std::memory_order_seq_cst);
        slot.stamp.store(index + 1, std::memory_order_seq_cst);
        write_.store(index + 1, std::memory_order_release);
    }

    /** Takes the oldest message still held into out; false when none. Never locks. */
    bool pop(T& out) noexcept
    {
        std::uint64_t read = read_.load(std::memory_order_acquire);
        for (;;)
        {
            const std::uint64_t write = write_.load(std::memory_order_acquire);
            const std::uint64_t oldestKept = write >= capacity_ - 1u ? write - (capacity_ - 1u) : 0;
            if (read < oldestKept)
            {
                // Writers dropped these while the ring was full.
                if (read_.compare_exchange_weak(read, oldestKept, std::memory_order_acq_rel))
                    read = oldestKept;
                continue;
            }
            if (read >= write)
                return false;

            const Slot& slot = slots_[read % capacity_];
            std::uint64_t bits[wordCount];
            const std::uint64_t before = slot.stamp.load(std::memory_order_seq_cst);
            for (std::size_t i = 0; i < wordCount; ++i)
                bits[i] = slot.words[i].load(std::memory_order_seq_cst);
            const std::uint64_t after = slot.stamp.load(std::memory_order_seq_cst);
            if (before != read + 1 || after != read + 1)
            {
                // Overwritten by a newer message while we looked: it was dropped.
                if (read_.compare_exchange_weak(read, read + 1, std::memory_order_acq_rel))
                    ++read;
                continue;
            }
            if (read_.compare_exchange_weak(read, read + 1, std::memory_order_acq_rel))
            {
                std::memcpy(&out, bits, sizeof(T));
                return true;
            }
            // Another reader took it; read now holds the current index.
        }
    }

    /** True when no message is waiting. */
    bool empty() const noexcept
    {
        return read_.load(std::memory_order_acquire) >= write_.load(std::memory_order_acquire);
    }

    /** Number of slots; capacity - 1 messages fit. */
    std::uint32_t capacity() const noexcept { return capacity_; }

    /** Drains skip their work while disabled. */
    void setDisabled(bool disabled) noexcept { disabled_.store(disabled, std::memory_order_relaxed); }
    bool isDisabled() const noexcept { return disabled_.load(std::memory_order_relaxed); }

private:
    const std::uint32_t capacity_;
    std::atomic<std::uint64_t> write_{0};
    std::unique_ptr<Slot[]> slots_;
    std::atomic<std::uint64_t> read_{0};
    std::atomic<bool> disabled_{false};
    std::mutex writersMutex_;
};

} // namespace Tamber
