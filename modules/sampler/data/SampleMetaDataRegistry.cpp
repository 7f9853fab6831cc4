#include "modules/sampler/data/SampleMetaDataRegistry.h"

namespace Znt {

std::shared_ptr<SampleMetaData> SampleMetaDataRegistry::obtain(const std::string& name, const FileSystem* files,
                                                               const std::string& path)
{
    if (name.empty())
        return nullptr;
    if (auto known = find(name))
        return *known;
    if (files == nullptr)
        return nullptr;
    // The file is read without the lock, so one slow header does not hold up every lookup.
    auto description = std::make_shared<SampleMetaData>(name);
    if (!description->readFromFile(*files, path))
        return nullptr;
    description->clearChanged();
    if (add(name, description))
        return description;
    return get(name);
}

} // namespace Znt
