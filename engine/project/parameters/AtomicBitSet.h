#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace Znt {

// One bit per host parameter in 64-bit words that the host's thread, the audio
// thread's control tick and the UI thread's idle call set and take without a lock.
// Resizing reallocates only when the size changes, which happens while the
// definitions load, before any other thread uses them.
class AtomicBitSet
{
public:
    /** Changes the number of bits; bits that exist keep their values, new ones are 0. */
    void resize(std::size_t bits)
    {
        const std::size_t words = (bits + 63) / 64;
        if (words != wordCount)
        {
            auto fresh = std::make_unique<std::atomic<std::uint64_t>[]>(words);
            for (std::size_t i = 0; i < words; ++i)
                fresh[i].store(i < wordCount ? word(i).load(std::memory_order_relaxed) : 0, std::memory_order_relaxed);
            storage = std::move(fresh);
            wordCount = words;
        }
        if (bits < size() && bits % 64 != 0)
            word(bits / 64).fetch_and((std::uint64_t{1} << (bits % 64)) - 1, std::memory_order_relaxed);
        bitCount.store(bits, std::memory_order_release);
    }

    std::size_t size() const noexcept { return bitCount.load(std::memory_order_acquire); }

    void set(std::size_t bit) noexcept
    {
        if (bit < size())
            word(bit / 64).fetch_or(mask(bit), std::memory_order_acq_rel);
    }

    void reset(std::size_t bit) noexcept
    {
        if (bit < size())
            word(bit / 64).fetch_and(~mask(bit), std::memory_order_acq_rel);
    }

    void assign(std::size_t bit, bool on) noexcept { on ? set(bit) : reset(bit); }

    bool test(std::size_t bit) const noexcept
    {
        return bit < size() && (word(bit / 64).load(std::memory_order_acquire) & mask(bit)) != 0;
    }

    /** Clears the bit and answers whether it was set; a bit is taken by one thread only. */
    bool take(std::size_t bit) noexcept
    {
        return bit < size() && (word(bit / 64).fetch_and(~mask(bit), std::memory_order_acq_rel) & mask(bit)) != 0;
    }

    /** Clears every bit of a word at once and answers them. */
    std::uint64_t takeWord(std::size_t index) noexcept
    {
        return index < wordCount ? word(index).exchange(0, std::memory_order_acq_rel) : 0;
    }

    std::size_t words() const noexcept { return wordCount; }

private:
    static std::uint64_t mask(std::size_t bit) noexcept { return std::uint64_t{1} << (bit % 64); }
    std::atomic<std::uint64_t>& word(std::size_t index) const noexcept { return storage[index]; }

    std::unique_ptr<std::atomic<std::uint64_t>[]> storage;
    std::size_t wordCount = 0;
    std::atomic<std::size_t> bitCount{0};
};

} // namespace Znt
