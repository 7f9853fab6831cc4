#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsplib/patch/content/Q7ContentItem.h"

namespace Fenn::Q7M {

class Q7ContentManager;
class kxDSP_Parent;

/**
    One content item (a map, wheel data, a sample) that the host's thread replaces while
    the audio thread reads it. The new item is published by atomic exchange; the old one
    waits in a content queue until the audio thread has finished a read pass that began
    after the exchange, and only then is it released, in idle (its manager frees it in
    its own idle).

    Threads: publish and latest on the host's thread; beginRead and endRead bracket
    every audio-thread use (midiEvent, process); releaseRetired on the idle thread.
*/
class SwappedContent
{
public:
    /** Replaced items that may wait at once; a further replacement is refused. */
    static constexpr std::uint32_t retiredCapacity = 32;

    SwappedContent() = default;
    /** Releases the current item and every retired one (no read runs any more). */
    ~SwappedContent();

    SwappedContent(const SwappedContent&) = delete;
    SwappedContent& operator=(const SwappedContent&) = delete;

    /** Host: a new reference to the content named by a text (data, size) through the
        content manager of the patch parent belongs to; none for an empty text, outside
        a patch or when nothing loads. */
    static Q7ContentItem* loadNamed(kxDSP_Parent* parent, const void* data, std::size_t size);
    /** The content manager of the patch parent belongs to, or none. */
    static Q7ContentManager* managerOf(kxDSP_Parent* parent) noexcept;

    /** Host: makes item (its reference handed over; may be none) current and retires
        the previous one. False, nothing changed and item not taken, when too many
        replaced items still wait. */
    bool publish(Q7ContentItem* item);
    /** Host: the item last published. */
    Q7ContentItem* latest() const noexcept { return current.load(std::memory_order_acquire); }

    /** Audio: starts a read pass and answers the item to read until endRead. */
    Q7ContentItem* beginRead() noexcept;
    /** Audio: ends the pass; items retired before it began may now be released. */
    void endRead() noexcept { finishedPass.store(passGeneration, std::memory_order_release); }

    /** Idle: releases, through a content queue into manager's release list (or at once
        without a manager), every retired item no read pass can still see. */
    void releaseRetired(Q7ContentManager* manager) noexcept;

    /** How many replaced items wait for release. */
    std::uint32_t retiredCount() const noexcept;

private:
    std::atomic<Q7ContentItem*> current{nullptr};
    std::atomic<std::uint32_t> generation{0};   ///< bumped by each publish, after the exchange
    std::atomic<std::uint32_t> finishedPass{0}; ///< the generation the last finished pass began in
    std::uint32_t passGeneration = 0;           ///< audio: the generation of the running pass

    Q7ContentQueue retired; ///< host pushes, idle pops
    std::array<std::uint32_t, retiredCapacity> retiredGenerations{};
    std::atomic<std::uint32_t> retiredWrite{0};
    std::atomic<std::uint32_t> retiredRead{0};
};

} // namespace Fenn::Q7M
