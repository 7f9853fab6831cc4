#include "shell/product/EngineEntry.h"

#include <utility>

namespace Znt::EngineEntry {

namespace {

GuiGuardMaker& installedMaker()
{
    static GuiGuardMaker maker;
    return maker;
}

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

} // namespace Znt::EngineEntry
