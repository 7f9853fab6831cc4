/*
 * Swaps a content item in atomically while another thread may be reading the old one. publish
 * queues the replaced item with the generation of its swap, beginRead notes the generation its
 * pass starts from, and releaseRetired lets an item go once finishedPass has reached that number.
 */
#include "dsplib/instruments/shared/SwappedContent.h"

#include <cstring>
#include <string>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

Q7ContentItem* SwappedContent::loadNamed(kxDSP_Parent* parent, const void* data, std::size_t size)
{
    Q7ContentManager* manager = managerOf(parent);
    if (data == nullptr || size == 0 || manager == nullptr)
        return nullptr;
    const auto* text = static_cast<const char*>(data);
    // The data may lack a terminator, so the length stops at size and the string supplies one.
    const std::string path(text, strnlen(text, size));
    return path.empty() ? nullptr : content::load(manager, path.c_str(), true, false);
}

Q7ContentManager* SwappedContent::managerOf(kxDSP_Parent* parent) noexcept
{
    Q7Patch* patch = Q7Patch::getPatch(parent);
    return patch ? patch->getContentManager() : nullptr;
}

SwappedContent::~SwappedContent()
{
    if (Q7ContentItem* item = current.exchange(nullptr, std::memory_order_acq_rel))
        item->release();
    // The queue's destructor releases what still waits.
}

bool SwappedContent::publish(Q7ContentItem* item)
{
    // Checked before the exchange, so on false nothing has changed and the item was not taken
    // over.
    if (retiredCount() >= retiredCapacity)
        return false;
    Q7ContentItem* previous = current.exchange(item, std::memory_order_acq_rel);
    // Raised after the exchange: a reader in between gets the new item with the old generation,
    // which merely delays a release.
    const std::uint32_t g = generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (previous != nullptr)
    {
        retired.push(previous);
        const std::uint32_t w = retiredWrite.load(std::memory_order_relaxed);
        retiredGenerations[w % retiredCapacity] = g;
        // Stored last, so releaseRetired sees the entry only once the item and its generation are
        // in place.
        retiredWrite.store(w + 1, std::memory_order_release);
    }
    return true;
}

Q7ContentItem* SwappedContent::beginRead() noexcept
{
    // The generation first: a pass that sees generation g also sees the item published with it.
    passGeneration = generation.load(std::memory_order_acquire);
    return current.load(std::memory_order_acquire);
}

void SwappedContent::releaseRetired(Q7ContentManager* manager) noexcept
{
    const std::uint32_t seen = finishedPass.load(std::memory_order_acquire);
    std::uint32_t r = retiredRead.load(std::memory_order_relaxed);
    // Generations ascend, so the first one too young ends the loop. An item retired at 5 stays
    // while seen is 4 (-1) and goes at 5 (0).
    while (r != retiredWrite.load(std::memory_order_acquire))
    {
        // Generations are compared as a difference so that they may wrap.
        if (static_cast<std::int32_t>(seen - retiredGenerations[r % retiredCapacity]) < 0)
            break;
        retired.pop(manager);
        ++r;
        // Advanced after the pop, so publish counts the place as free only when it is.
        retiredRead.store(r, std::memory_order_release);
    }
}

std::uint32_t SwappedContent::retiredCount() const noexcept
{
    return retiredWrite.load(std::memory_order_acquire) - retiredRead.load(std::memory_order_acquire);
}

} // namespace Fenn::Q7M
