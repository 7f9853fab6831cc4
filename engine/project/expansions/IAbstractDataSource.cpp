#include "engine/project/expansions/IAbstractDataSource.h"

#include "framework/events/LocalEvents.h"
#include "platform/UiThread.h"

namespace Tamber {

namespace {

struct CountNotice
{
    std::weak_ptr<IAbstractDataSource*> source;
    int count = 0;
};

void deliverCount(void* userData, void*)
{
    std::unique_ptr<CountNotice> notice(static_cast<CountNotice*>(userData));
    if (const auto source = notice->source.lock())
        (*source)->countChanged.fire(notice->count);
}

} // namespace

IAbstractDataSource::~IAbstractDataSource()
{
    refreshCall.release();
    aliveToken.reset();
}

void IAbstractDataSource::postCountChanged(LocalEvents* hub, int count)
{
    if (hub == nullptr)
        return;
    if (Platform::UiThread::isCurrent())
    {
        countChanged.fire(count);
        return;
    }
    hub->postToUiThread(&deliverCount, new CountNotice{aliveToken, count}, nullptr);
}

} // namespace Tamber
