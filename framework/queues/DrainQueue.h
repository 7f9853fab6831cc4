#pragma once

namespace Tamber {

// The drain loop of the runnable queues, written once: pops every queued Item in
// order, hands it to run, then to finish (freeing it, say). An exception escaping run
// is swallowed and the drain goes on: one faulty call must not leave the rest of the
// thread's queue unrun. finish is called for every item, whether run threw or not.
template <class Item, class Queue, class Run, class Finish>
void drainQueue(Queue& queue, Run&& run, Finish&& finish)
{
    Item item{};
    while (queue.pop(item))
    {
        try
        {
            run(item);
        }
        catch (...)
        {
        }
        finish(item);
    }
}

} // namespace Tamber
