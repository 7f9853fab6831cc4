// Releases counted from an audio thread and a loader thread at once, and items handed
// from one thread to another through a content queue into the manager's idle.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;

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
    std::thread reader([&] {
        int popped = 0;
        while (popped < count)
        {
            if (queue.front() != nullptr)
            {
                queue.pop(&manager);
                ++popped;
            }
        }
        done = true;
    });
    for (int i = 0; i < count; ++i)
    {
        Q7ContentItem* item = content::load(&manager, "/c/a.wav", true, false);
        queue.push(item);
        manager.idle();
    }
    reader.join();
    ASSERT_TRUE(done);
    for (int pass = 0; pass < 6; ++pass)
        manager.idle();
    EXPECT_EQ(manager.getTotalBytes(), 0);
}

TEST(ContentConcurrencyTest, AThreadDroppingTheLastReferenceNeverTouchesTheItemAgain)
{
    // The audio thread drops the last reference of registered items while the manager's
    // thread keeps ageing and unloading released items: a release that still read the
    // item after its decrement would read an item the manager may have freed by then
    // (a use after free under ASan, a read racing the free under ThreadSanitizer).
    MemoryFileSystem files;
    constexpr int numItems = 64;
    constexpr int rounds = 60;
    std::vector<std::string> paths;
    for (int i = 0; i < numItems; ++i)
    {
        paths.push_back("/c/last" + std::to_string(i) + ".wav");
        files.add(paths.back(), wav16({1, 2, 3}));
    }
    Q7ContentManager manager;
    std::vector<Q7ContentItem*> handed(numItems, nullptr);
    std::atomic<int> handedRounds{0};
    // Relaxed: the manager's thread must learn nothing from it about the drops it counts.
    std::atomic<int> dropped{0};

    std::thread audio([&] {
        for (int round = 0; round < rounds; ++round)
        {
            for (int seen = handedRounds.load(std::memory_order_acquire); seen <= round;
                 seen = handedRounds.load(std::memory_order_acquire))
                handedRounds.wait(seen, std::memory_order_acquire);
            for (Q7ContentItem* item : handed)
            {
                if (item)
                    item->release();
                dropped.fetch_add(1, std::memory_order_relaxed);
            }
        }
    });
    int loaded = 0;
    for (int round = 0; round < rounds; ++round)
    {
        // Freshly read, or taken back from ageing by its path: one reference each, the audio thread's.
        for (std::size_t i = 0; i < handed.size(); ++i)
        {
            handed[i] = content::load(&manager, paths[i].c_str(), true, false);
            loaded += handed[i] != nullptr ? 1 : 0;
        }
        handedRounds.fetch_add(1, std::memory_order_release);
        handedRounds.notify_all();
        // Ages and unloads items while their last releases run; ends with the round's last drop.
        while (dropped.load(std::memory_order_relaxed) < (round + 1) * numItems)
            manager.idle();
    }
    audio.join();
    EXPECT_EQ(loaded, rounds * numItems);
    // Aged out after the grace passes; an idle pass may stop early after unloading the list's head.
    for (int pass = 0; pass < (Q7ContentManager::graceIdlePasses + 1) * numItems && manager.getTotalBytes() != 0;
         ++pass)
        manager.idle();
    EXPECT_EQ(manager.getTotalBytes(), 0) << "every item was released once and unloaded";
}
