// AnaloguePoly's shared tables are filled once even when instruments are made on
// several threads at the same moment (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "dsplib/instruments/analoguepoly/AnaloguePolyTables.h"

using Fenn::Q7M::AnaloguePolyTables;

TEST(AnaloguePolyConcurrency, TablesBuiltFromSeveralThreadsAtOnceAreWhole)
{
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            AnaloguePolyTables::build();
            // Every reader after its own build call sees the whole table.
            for (float m = -19.5f; m < 19.5f; m += 0.37f)
                if (std::fabs(AnaloguePolyTables::exponential(m) / std::exp(m) - 1.0f) > 1e-4f)
                    ++wrong;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_FLOAT_EQ(AnaloguePolyTables::exponential(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(AnaloguePolyTables::exponential(25.0f), AnaloguePolyTables::exponential(19.998f))
        << "m is held within the table";
}
