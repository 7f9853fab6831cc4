#include "tools/pack/PendingContainer.h"

#include <filesystem>

namespace Znt {

bool PendingContainer::open(const std::string& output, std::string& error)
{
    // Made absolute as given: the file system resolves its ".." ("sub/../out.zntz" needs sub).
    std::error_code problem;
    return file.open(std::filesystem::absolute(output, problem).string(), output, error);
}

} // namespace Znt
