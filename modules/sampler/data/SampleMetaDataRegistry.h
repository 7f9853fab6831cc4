#pragma once

#include "framework/singletons/Executionner.h"
#include "framework/singletons/Registry.h"
#include "modules/sampler/data/SampleMetaData.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Znt {

class FileSystem;

// The process-wide descriptions of samples by resolved name, so that every engine
// instance reads a sample's header once. Looked up from the UI thread and the
// sample-loader thread, hence the mutex; created on first use and deleted by the
// teardown registry.
class SampleMetaDataRegistry
    : public Tamber::Registry<std::shared_ptr<SampleMetaData>, std::string,
                              std::map<std::string, std::shared_ptr<SampleMetaData>>, std::mutex>,
      public Tamber::Singleton<SampleMetaDataRegistry>
{
public:
    SampleMetaDataRegistry() = default;

    /**
     * The description registered under name; when none is, one is read from the
     * file at path in files and registered (the first registration of a name wins
     * when two threads read it at once). Null when there is none and it cannot be
     * read, or name is empty.
     */
    std::shared_ptr<SampleMetaData> obtain(const std::string& name, const FileSystem* files, const std::string& path);
};

} // namespace Znt
