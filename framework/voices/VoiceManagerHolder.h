#pragma once

#include <atomic>
#include <cstdint>

namespace Tamber {

class IVoiceManager;

// The owner side of a voice manager: the atomically published manager of a
// processing object and the count of code using it. Voices reach their manager
// (order numbers, release) through their owner's holder; the owner replaces the
// manager on the UI thread while the audio thread may be rendering with it.
//
// Readers mark a free reader slot (else raise the shared count) before they load the
// pointer, and clear it (lower the count) when done; the writer exchanges the pointer,
// then waits for every slot to be clear once and for the count to reach zero before
// the old manager may be deleted. Readers that come after the exchange see the new
// manager, so the wait only covers readers that may hold the old one. A slot is
// cleared by a plain release store, where the count takes a second locked operation:
// the audio thread takes a reader or two every control tick of every module.
class VoiceManagerHolder
{
public:
    VoiceManagerHolder() noexcept = default;
    VoiceManagerHolder(const VoiceManagerHolder&) = delete;
    VoiceManagerHolder& operator=(const VoiceManagerHolder&) = delete;

    /** Deletes the manager still published (the owner normally took it out at stop). */
    virtual ~VoiceManagerHolder();

    // Use of the manager for the length of a scope (any thread). The count stays
    // raised until the scope ends, also when an exception leaves it.
    class Reader
    {
    public:
        explicit Reader(const VoiceManagerHolder* holder) noexcept;
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        /** The manager published when the scope began; null when there is none (or no holder). */
        IVoiceManager* get() const noexcept { return manager_; }
        IVoiceManager* operator->() const noexcept { return manager_; }
        explicit operator bool() const noexcept { return manager_ != nullptr; }

    private:
        const VoiceManagerHolder* holder_;
        IVoiceManager* manager_;
        int slot_; // the reader slot marked, or -1 for the shared count
    };

    /**
     * Publishes next in place of the current manager and answers the previous one
     * once no reader can still be using it (UI thread; spins meanwhile). The caller
     * deletes what it gets back. Never call it while a Reader of the same holder is
     * alive on this thread: it would wait for itself.
     */
    IVoiceManager* exchangeVoiceManager(IVoiceManager* next) noexcept;

    /** The published manager, for code that already holds a Reader or runs with the audio thread held off. */
    IVoiceManager* peekVoiceManager() const noexcept { return voiceManager_.load(); }

private:
    static constexpr int numReaderSlots = 2;

    std::atomic<IVoiceManager*> voiceManager_{nullptr};
    mutable std::atomic<bool> readerSlots_[numReaderSlots] = {};
    mutable std::atomic<std::int64_t> voiceManagerReaders_{0};
};

} // namespace Tamber
