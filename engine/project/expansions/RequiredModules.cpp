/*
 * Holds one replaceable check function and answers requirement queries through it.
 */
#include "engine/project/expansions/RequiredModules.h"

#include <atomic>

namespace Znt {

namespace {

std::atomic<RequiredModulesCheck> installedCheck{nullptr};

} // namespace

void setRequiredModulesCheck(RequiredModulesCheck check) noexcept
{
    installedCheck.store(check);
}

bool checkRequiredModules(const picojson::value& required)
{
    if (!required.is<picojson::object>())
        return false;
    // Loaded once into a local, so a concurrent removal cannot turn the pointer null between test
    // and call.
    if (const auto check = installedCheck.load())
        return check(required);
    return required.get<picojson::object>().empty();
}

} // namespace Znt
