#include "tools/pack/PendingContainer.h"

#include <filesystem>

namespace Znt {

bool PendingContainer::open(const std::string& output, std::string& error)
{
    writer.reset();
    // Made absolute as given: the file system resolves its ".." ("sub/../out.zntz" needs sub).
    std::error_code problem;
    if (!file.open(std::filesystem::absolute(output, problem).string(), output, error))
        return false;
    writer = std::make_unique<VirtualFileSystem>(file.path(), file.descriptor());
    return true;
}

bool PendingContainer::commit(std::string& error)
{
    writer.reset();
    return file.commit(error);
}

void PendingContainer::discard() noexcept
{
    writer.reset();
    file.discard();
}

} // namespace Znt
