// The pending-state protocol with writers on host threads and the UI thread applying:
// every text is freed exactly once (the sanitizer builds watch), none while it is
// being applied, and the last text published is the one the engine ends with.

#include "engine/face/vst/PendingState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tamber::PendingState;

TEST(PendingStateConcurrency, ATextPublishedWhileAnotherIsAppliedWaitsForTheNextApply)
{
    PendingState state;
    state.publish("first");

    std::atomic<bool> writerStarted{false};
    std::thread writer;
    std::vector<std::string> applied;
    EXPECT_TRUE(state.apply([&](const std::string& text) {
        // A host thread sets a new chunk in the middle of this apply; the text being
        // applied must stay valid until the apply is over.
        writer = std::thread([&] {
            writerStarted = true;
            state.publish("second");
        });
        while (!writerStarted.load())
            std::this_thread::yield();
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        applied.push_back(text);
    }));
    writer.join();

    EXPECT_EQ(applied, std::vector<std::string>{"first"});
    EXPECT_TRUE(state.isPending()) << "the newer text is not lost with the one it replaced";
    EXPECT_TRUE(state.apply([&](const std::string& text) { applied.push_back(text); }));
    EXPECT_EQ(applied, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(state.isPending());
}

TEST(PendingStateConcurrency, WritersRacingTheUiThreadEndWithOneOfTheirLastTexts)
{
    constexpr int writers = 3;
    constexpr int textsEach = 300;
    PendingState state;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < textsEach; ++i)
                state.publish(std::to_string(w) + ":" + std::to_string(i));
            finished.fetch_add(1);
        });

    // Per writer, the texts applied come in the order it published them.
    std::vector<int> lastSeen(writers, -1);
    std::string last;
    const auto applyOne = [&](const std::string& text) {
        const auto colon = text.find(':');
        ASSERT_NE(colon, std::string::npos) << text;
        const int writer = std::stoi(text.substr(0, colon));
        const int index = std::stoi(text.substr(colon + 1));
        ASSERT_GE(writer, 0);
        ASSERT_LT(writer, writers);
        EXPECT_GT(index, lastSeen[static_cast<std::size_t>(writer)]) << text;
        lastSeen[static_cast<std::size_t>(writer)] = index;
        last = text;
    };
    while (finished.load() < writers)
        state.apply(applyOne);
    for (auto& thread : threads)
        thread.join();
    state.apply(applyOne);

    EXPECT_FALSE(state.isPending());
    EXPECT_EQ(last.substr(last.find(':') + 1), std::to_string(textsEach - 1))
        << "the last exchange is some writer's last text: " << last;
}

TEST(PendingStateConcurrency, CopiesOnHostThreadsNeverReadAFreedText)
{
    // The host asks for the chunk on its own threads while the UI thread applies the
    // waiting text and another thread keeps publishing: a copy is always a whole text
    // that was published, and no text is freed under a copy.
    constexpr int rounds = 400;
    PendingState state;
    std::atomic<bool> done{false};
    std::atomic<int> badCopies{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            std::string copy;
            while (!done.load())
                if (state.copyWaiting(copy) && copy.rfind("text ", 0) != 0)
                    badCopies.fetch_add(1);
        });
    std::thread writer([&] {
        for (int i = 0; i < rounds; ++i)
            state.publish("text " + std::to_string(i) + std::string(64, 'x'));
    });
    int applied = 0;
    for (int i = 0; i < rounds; ++i)
        if (state.apply([](const std::string&) {}))
            ++applied;
    writer.join();
    while (state.apply([](const std::string&) {}))
        ++applied;
    done = true;
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(badCopies.load(), 0);
    EXPECT_GE(applied, 1);
    std::string none = "untouched";
    EXPECT_FALSE(state.copyWaiting(none));
    EXPECT_EQ(none, "untouched");
}

TEST(PendingStateConcurrency, HostValueReadsAndWritesOnHostThreadsMeetOnlyWholeTexts)
{
    // The host reads and writes parameters on its threads while another keeps
    // publishing and the UI thread applies: each read answers a value of the text that
    // waits (or a write made since), none reaches a freed text.
    constexpr int rounds = 400;
    constexpr std::size_t count = 8;
    PendingState state;
    std::atomic<bool> done{false};
    std::atomic<int> strange{0};
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h)
        hosts.emplace_back([&, h] {
            for (std::size_t i = 0; !done.load(); i = (i + 1) % count)
            {
                float value = -1.0f;
                if (h == 0)
                    state.noteHostWrite(i, 0.5f);
                if (state.readHostValue(i, value) && !(value == 0.5f || (value >= 0.0f && value < 0.25f)))
                    strange.fetch_add(1);
            }
        });
    std::thread writer([&] {
        for (int i = 0; i < rounds; ++i)
            state.publish("text " + std::to_string(i),
                          PendingState::HostValues(count, static_cast<float>(i % 100) / 400.0f));
    });
    for (int i = 0; i < rounds; ++i)
        state.apply([](const std::string&) {},
                    [&](std::size_t, float value) {
                        if (value != 0.5f)
                            strange.fetch_add(1); // only the host's writes are made again
                    });
    writer.join();
    while (state.apply([](const std::string&) {}))
        ;
    done = true;
    for (std::thread& host : hosts)
        host.join();

    EXPECT_EQ(strange.load(), 0);
    float none = -1.0f;
    EXPECT_FALSE(state.readHostValue(0, none));
}

} // namespace
