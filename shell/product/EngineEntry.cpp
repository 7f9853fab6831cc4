/*
 * Keeps two process-wide slots that installers fill and engine makers read. The guard maker has no
 * lock, so it must be set before threads make guards; the product slot is atomic but keeps only
 * the pointer, so the product must outlive its readers.
 */
#include "shell/product/EngineEntry.h"

#include <atomic>
#include <utility>

namespace Znt::EngineEntry {

namespace {

GuiGuardMaker& installedMaker()
{
    static GuiGuardMaker maker;
    return maker;
}

// Hosts make instances on threads of their own, several at once.
std::atomic<const BuiltInProduct*> installedProduct{nullptr};

} // namespace

void setGuiGuardMaker(GuiGuardMaker maker)
{
    installedMaker() = std::move(maker);
}

std::shared_ptr<void> makeGuiGuard()
{
    const GuiGuardMaker& maker = installedMaker();
    return maker ? maker() : nullptr;
}

void setBuiltInProduct(const BuiltInProduct* product) noexcept
{
    installedProduct.store(product, std::memory_order_release);
}

const BuiltInProduct* builtInProduct() noexcept
{
    return installedProduct.load(std::memory_order_acquire);
}

} // namespace Znt::EngineEntry
