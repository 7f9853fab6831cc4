/*
 * Gets posted events run by tying a runnable queue to a main-timer call.
 */
#include "framework/queues/GlobalEventsQueue.h"

namespace Tamber {

GlobalEventsQueue::GlobalEventsQueue(MainTimer* mainTimer) : mainTimer_(mainTimer), queue_(runnableQueueCapacity)
{
    start();
}

GlobalEventsQueue::~GlobalEventsQueue()
{
    // Members die in reverse order, queue_ before drainCall_, so the schedule ends here rather
    // than outlive the queue it drains.
    stop();
}

void GlobalEventsQueue::start()
{
    if (mainTimer_ == nullptr)
        return;
    // Moving over the old handle ends the earlier schedule.
    drainCall_ = mainTimer_->scheduleCall(this, &GlobalEventsQueue::onTimer, 0, std::string{});
}

void GlobalEventsQueue::stop()
{
    drainCall_.cancel();
}

bool GlobalEventsQueue::onTimer(void*&)
{
    return drain();
}

} // namespace Tamber
