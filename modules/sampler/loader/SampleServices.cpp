#include "modules/sampler/loader/SampleServices.h"

#include "engine/project/loading/BackgroundSampleLoader.h"
#include "modules/sampler/data/InMemorySampleDataRegistry.h"
#include "modules/sampler/data/SampleMetaDataRegistry.h"
#include "modules/sampler/loader/SampleLoaderThread.h"

namespace Znt::SampleServices {

void install() noexcept
{
    setBackgroundSampleLoaderStarter(&startBackgroundLoader);
}

void startBackgroundLoader(std::uint32_t queueSize)
{
    // Created here, on the UI thread, before any loader or sampler thread can ask for them first.
    SampleMetaDataRegistry::getInstance();
    InMemorySampleDataRegistry::getInstance();
    SampleLoaderThread::getInstance()->start(queueSize);
}

} // namespace Znt::SampleServices
