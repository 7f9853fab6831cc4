#include "engine/project/parameters/LinkActionQueue.h"

namespace Znt {

namespace {

std::uint64_t pack(std::int32_t action, std::int32_t delay) noexcept
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(delay)) << 32) | static_cast<std::uint32_t>(action);
}

std::int32_t actionOf(std::uint64_t entry) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry & 0xFFFFFFFFu));
}

std::int32_t delayOf(std::uint64_t entry) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry >> 32));
}

} // namespace

void LinkActionQueue::resize(std::size_t count)
{
    if (count != slotCount)
    {
        auto fresh = std::make_unique<std::atomic<std::uint64_t>[]>(count);
        for (std::size_t i = 0; i < count; ++i)
            fresh[i].store(i < slotCount ? slots[i].load() : 0);
        slots = std::move(fresh);
        slotCount = count;
    }
    pending = false;
}

void LinkActionQueue::queue(const ParameterLink& link) noexcept
{
    if (link.destination < 0 || static_cast<std::size_t>(link.destination) >= slotCount)
        return;
    slots[static_cast<std::size_t>(link.destination)].store(pack(link.action, link.delay));
    pending.store(true);
}

void LinkActionQueue::process(ParameterLinkActions& actions) noexcept
{
    if (!pending.exchange(false))
        return;
    bool stillPending = false;
    for (std::size_t i = 0; i < slotCount; ++i)
    {
        auto& slot = slots[i];
        std::uint64_t entry = slot.load();
        if (entry == 0)
            continue;
        const std::int32_t action = actionOf(entry);
        const std::int32_t delay = delayOf(entry);
        if (delay > 0)
        {
            // A newer action queued meanwhile wins; it is counted down from the next tick.
            slot.compare_exchange_strong(entry, pack(action, delay - 1));
            stillPending = true;
            continue;
        }
        if (action == 0 || !slot.compare_exchange_strong(entry, 0))
        {
            stillPending = stillPending || slot.load() != 0;
            continue;
        }
        const auto destination = static_cast<int>(i);
        if ((action & 256) != 0)
            actions.linkHook(destination);
        switch (action & 0xFF)
        {
        case 1: actions.reportToHost(destination); break;
        case 2:
            actions.reportToHost(destination);
            actions.requestHostDisplayRefresh();
            break;
        case 3: actions.sendEditGesture(destination); break;
        case 4: actions.requestHostDisplayRefresh(); break;
        default: break;
        }
    }
    if (stillPending)
        pending.store(true);
}

void LinkActionQueue::clear() noexcept
{
    if (!pending.exchange(false))
        return;
    for (std::size_t i = 0; i < slotCount; ++i)
        slots[i].store(0);
}

} // namespace Znt
