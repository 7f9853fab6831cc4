#pragma once

#include "framework/queues/AsyncRunnableQueue.h"
#include "framework/queues/LockFreeQueue.h"
#include "framework/queues/MultipleWritersQueue.h"
#include "framework/queues/RunnableQueuePolicies.h"
#include "framework/queues/SimpleAsyncRunnableQueue.h"

#include <cstdint>

namespace Tamber {

/** Slots of each of an engine instance's three work queues. */
inline constexpr std::uint32_t runnableQueueCapacity = 10240;

/** Calls posted to the UI thread; run at once when posted there. */
using UiRunnableQueue =
    SimpleAsyncRunnableQueue<LockFreeQueue<SimpleAsyncRunnableQueueMessage>, UiThreadRunnableChecker>;

/** Calls posted to the audio thread; always run at the start of the next block. */
using AudioRunnableQueue =
    SimpleAsyncRunnableQueue<LockFreeQueue<SimpleAsyncRunnableQueueMessage>, VoidThreadRunnableChecker>;

/** Runnables (event firings) run on the UI thread by the global events queue. */
using GlobalRunnableQueue = AsyncRunnableQueue<MultipleWritersQueue<Runnable*>, InstantDelete, UiThreadRunnableChecker>;

} // namespace Tamber
