/*
 * Announces count changes of a list source on the UI thread and ties observers to a source's
 * lifetime. A shared token owned by the source is held weakly by posted notices and by observers,
 * so both can tell that the source is gone.
 */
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
    // Takes ownership of the notice first, so it is freed even when the source no longer exists.
    std::unique_ptr<CountNotice> notice(static_cast<CountNotice*>(userData));
    if (const auto source = notice->source.lock())
        (*source)->countChanged.fire(notice->count);
}

} // namespace

IAbstractDataSource::~IAbstractDataSource()
{
    refreshCall.release();
    // Dropped before the events are destroyed as members, so a later lock fails.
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

void IAbstractDataSource::Observer::setSource(IAbstractDataSource* source)
{
    // A matching address is not enough: without a live subscription the observer joins again.
    if (source == getSource() && (source == nullptr || itemMembership_.isSubscribed()))
        return;
    itemMembership_.unsubscribe();
    countMembership_.unsubscribe();
    source_.reset();
    if (source == nullptr)
        return;
    source_ = source->aliveToken;
    itemMembership_ = source->itemChanged.subscribe([this, source](int& value) { refreshItems(source, value); });
    countMembership_ = source->countChanged.subscribe([this, source](int& value) { reloadItems(source, value); });
}

IAbstractDataSource* IAbstractDataSource::Observer::getSource() const
{
    const auto token = source_.lock();
    return token ? *token : nullptr;
}

} // namespace Tamber
