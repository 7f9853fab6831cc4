// The shared pieces the content-driven instruments stand on: the buffer cache that
// hands out delay lines on the audio thread, and the swap of a content item that the
// audio thread may be reading.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dsplib/patch/content/Q7ContentItem.h"
#include "dsplib/instruments/shared/RealtimeBufferCache.h"
#include "dsplib/instruments/shared/SwappedContent.h"
#include "tests/support/AllocationCounter.h"

using namespace Fenn::Q7M;

namespace {

/** An unregistered item that counts its own destruction. */
struct CountedItem : Q7ContentItem
{
    // In the initializer the outer deaths is the member and the inner one the parameter. The item
    // keeps a reference, so the counter must outlive it; the tests declare it before the content.
    explicit CountedItem(int& deaths) : Q7ContentItem("/item", nullptr, 0), deaths(deaths) {}
    ~CountedItem() override { ++deaths; }
    int& deaths;
};

} // namespace

TEST(RealtimeBufferCache, ConfigureFillsThePoolAndEveryBufferIsFreeAgain)
{
    RealtimeBufferCache cache;
    cache.configure(100, 8);
    EXPECT_EQ(cache.getBufferCount(), 8 + RealtimeBufferCache::reserve);
    EXPECT_EQ(cache.getFreeCount(), cache.getBufferCount());
    RealtimeBufferCache::Node* taken = cache.acquire();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->length, 100);
    // The same length and count take back even the buffer still held in taken, so that pointer
    // must not be released afterwards.
    cache.configure(100, 8);
    EXPECT_EQ(cache.getFreeCount(), cache.getBufferCount()) << "a taken buffer is free after a new stream";
    cache.configure(50, 8);
    EXPECT_EQ(cache.getBufferLength(), 50);
    EXPECT_EQ(cache.acquire()->length, 50) << "a new length discards the old buffers";
}

TEST(RealtimeBufferCache, AnEmptyPoolAnswersNoneAsksForMoreAndAdoptsTheIdleBatch)
{
    RealtimeBufferCache cache;
    cache.configure(64, 8);
    std::vector<RealtimeBufferCache::Node*> taken;
    // Room made beforehand keeps push_back from allocating inside the counted scope below.
    taken.reserve(32);
    {
        TestSupport::AllocationCounter counter;
        while (RealtimeBufferCache::Node* n = cache.acquire())
            taken.push_back(n);
        EXPECT_EQ(counter.allocations(), 0u) << "acquire never allocates";
    }
    // The 8 asked for plus the reserve. The loop ends when acquire answers null.
    EXPECT_EQ(taken.size(), 16u);
    EXPECT_GT(cache.getWanted(), 8) << "few free buffers raise the wanted count";
    // The allocating half of the work, kept apart from acquire. The 16 taken nodes must stay valid
    // through it, as they are released only at the end.
    cache.allocate();
    EXPECT_EQ(cache.getBufferCount(), cache.getWanted() + RealtimeBufferCache::reserve);
    EXPECT_NE(cache.acquire(), nullptr) << "the batch made in idle is adopted when the free list is empty";
    for (RealtimeBufferCache::Node* n : taken)
        cache.release(n);
}

TEST(SwappedContent, AReplacedItemIsReleasedOnlyAfterAReadThatBeganLater)
{
    int deaths = 0;
    SwappedContent content;
    auto* first = new CountedItem(deaths);
    ASSERT_TRUE(content.publish(first));
    EXPECT_EQ(content.beginRead(), first); // the audio thread reads the first item...
    // The first item is now retired, but the read opened above still holds it.
    ASSERT_TRUE(content.publish(new CountedItem(deaths)));
    content.releaseRetired(nullptr);
    EXPECT_EQ(deaths, 0) << "...which must stay alive while that read runs";
    content.endRead();
    content.releaseRetired(nullptr);
    EXPECT_EQ(deaths, 0) << "a read that began before the swap says nothing about later ones";
    // This read began after the swap and sees the new item, so once it ends no reader can still
    // hold the first.
    EXPECT_NE(content.beginRead(), first);
    content.endRead();
    content.releaseRetired(nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(content.retiredCount(), 0u);
}

TEST(SwappedContent, TooManyWaitingItemsRefuseTheNextAndTheDestructorReleasesAll)
{
    int deaths = 0;
    {
        SwappedContent content;
        // One more than the capacity fits: the first publish replaces nothing, and each later one
        // retires its predecessor, which fills the waiting list exactly.
        for (std::uint32_t i = 0; i <= SwappedContent::retiredCapacity; ++i)
            ASSERT_TRUE(content.publish(new CountedItem(deaths)));
        // A refused publish leaves ownership with the caller, so the unique_ptr must delete the
        // item; an accepted one belongs to the content.
        auto refused = std::make_unique<CountedItem>(deaths);
        EXPECT_FALSE(content.publish(refused.get())) << "no reader has let the replaced items go";
        refused.reset();
        EXPECT_EQ(deaths, 1);
    }
    // The refused item, the current one and the full list of retired ones: 1 + 1 +
    // retiredCapacity.
    EXPECT_EQ(deaths, 2 + static_cast<int>(SwappedContent::retiredCapacity));
}
