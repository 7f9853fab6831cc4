// Temporaries opened on several threads at once: each has a slot of its own in what the
// signal handler reads, however the threads meet.
#include "tests/support/TemporaryFolder.h"
#include "tools/files/ReplacementFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using Tools::ReplacementFile;

TEST(ReplacementFileConcurrencyTest, TemporariesOpenedOnManyThreadsAtOnceAreEachKnownToTheSignalHandler)
{
    TestSupport::TemporaryFolder folder;
    // As many as the handler has slots: a ninth open file would get none, and its temporary would
    // be missing from the list compared below.
    constexpr int threads = 8;
    for (int round = 0; round < 20; ++round)
    {
        // Made anew each round: destroying the uncommitted files removes their temporaries and
        // frees all eight slots for the next round.
        std::vector<std::unique_ptr<ReplacementFile>> files(threads);
        std::atomic<int> waiting{threads};
        std::vector<std::thread> openers;
        for (int i = 0; i < threads; ++i)
            openers.emplace_back([&, i] {
                files[static_cast<std::size_t>(i)] = std::make_unique<ReplacementFile>();
                waiting.fetch_sub(1);
                // Each thread waits here until the last has counted down, so that the calls to
                // open() compete for the slots.
                while (waiting.load() > 0)
                    std::this_thread::yield();
                const std::string name = "out" + std::to_string(i) + ".wav";
                std::string error;
                EXPECT_TRUE(files[static_cast<std::size_t>(i)]->open(folder.file(name), name, error)) << error;
            });
        for (std::thread& opener : openers)
            opener.join();
        std::vector<std::string> known = ReplacementFile::temporariesASignalRemoves();
        // Slots are listed in the order they lie, and which thread claims which varies, so both
        // lists are sorted before they are compared.
        std::sort(known.begin(), known.end());
        std::vector<std::string> made;
        for (const auto& file : files)
            made.push_back(file->path());
        std::sort(made.begin(), made.end());
        ASSERT_EQ(known, made) << "round " << round;
    }
}
