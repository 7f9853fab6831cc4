// Releases counted from an audio thread and a loader thread at once, and items handed
// from one thread to another through a content queue into the manager's idle.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsplib/framework/content/Q7ContentManager.h"
#include "dsplib/framework/testing/ChunkFileBuilder.h"
#include "dsplib/framework/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

// Every load of the one path returns the same item with one more reference, so 4000 loads leave a
// count of 4000 for two threads to drop, 2000 each. A decrement lost between them would leave the
// count above zero.
TEST(ContentConcurrencyTest, ReleasesFromTwoThreadsAreAllCounted)
{
    MemoryFileSystem files;
    files.add("/c/a.wav", wav16({1, 2, 3}));
    Q7ContentManager manager;
    constexpr int rounds = 2000;
    std::vector<Q7ContentItem*> items;
    for (int i = 0; i < 2 * rounds; ++i)
        items.push_back(content::load(&manager, "/c/a.wav", true, false));
    ASSERT_EQ(items.front()->getRefCount(), 2 * rounds);

    auto releaseHalf = [&](int from) {
        for (int i = from; i < from + rounds; ++i)
            items[static_cast<std::size_t>(i)]->release();
    };
    std::thread audio(releaseHalf, 0);
    std::thread loader(releaseHalf, rounds);
    audio.join();
    loader.join();
    // The item can still be read at zero, since unloading waits for idle, which has not run yet.
    EXPECT_EQ(items.front()->getRefCount(), 0);
    for (int pass = 0; pass < 5; ++pass)
        manager.idle();
    EXPECT_EQ(manager.getTotalBytes(), 0) << "the last release was seen and the item unloaded";
}

TEST(ContentConcurrencyTest, ItemsHandedThroughAQueueAreFreedInIdle)
{
    MemoryFileSystem files;
    files.add("/c/a.wav", wav16({1, 2, 3}));
    Q7ContentManager manager;
    Q7ContentQueue queue;
    constexpr int count = 500;
    std::atomic<bool> done{false};
    // Leaves only after popping 500 items, spinning while the queue is empty; the main thread is
    // the one producer and this the one consumer.
    std::thread reader([&] {
        int popped = 0;
        while (popped < count) {
            if (queue.front() != nullptr) {
                queue.pop(&manager);
                ++popped;
            }
        }
        done = true;
    });
    for (int i = 0; i < count; ++i) {
        Q7ContentItem* item = content::load(&manager, "/c/a.wav", true, false);
        queue.push(item);
        // Runs while the reader is popping, so idle and pop meet on the same manager.
        manager.idle();
    }
    reader.join();
    ASSERT_TRUE(done);
    // Idle after the join picks up items popped since its last run in the loop.
    for (int pass = 0; pass < 6; ++pass)
        manager.idle();
    EXPECT_EQ(manager.getTotalBytes(), 0);
}
