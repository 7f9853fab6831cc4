#include "framework/events/LocalEvents.h"
#include "framework/plugin/InternalPlugin.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

namespace {

// Counts the changes the audio side is told about.
class CountingPlugin : public Tamber::InternalPlugin
{
public:
    CountingPlugin() : InternalPlugin(nullptr, nullptr, "counting") { setNumParameters(numParameters); }

    static constexpr int numParameters = 128;
    std::array<int, numParameters> reported{};
    std::array<float, numParameters> lastValue{};

    std::string getPath() override { return "@Counting"; }
    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
    std::string getPluginName() override { return "Counting"; }
    int getNumParameters() override { return numParameters; }
    std::string getParameterName(int) override { return {}; }
    void parameterChanged(int index, float value) override
    {
        ++reported[static_cast<std::size_t>(index)];
        lastValue[static_cast<std::size_t>(index)] = value;
    }
    void renderReplacing(float**, float**, int, int) noexcept override {}
    void renderAccumulating(float**, float**, int, int) noexcept override {}
};

// The UI thread (or the host) sets parameters while the audio thread takes the
// changes at its control ticks: every change is reported, none more often than it
// was made, and the last report carries the last value.
TEST(InternalPluginConcurrency, ParameterChangesAreNeitherLostNorReportedTwice)
{
    constexpr int rounds = 200;
    CountingPlugin plugin;
    std::atomic<bool> writing{true};

    std::thread writer([&] {
        for (int round = 1; round <= rounds; ++round)
            for (int index = 0; index < CountingPlugin::numParameters; ++index)
                plugin.setParameter(index, static_cast<float>(round) / rounds);
        writing = false;
    });
    while (writing)
        plugin.dispatchParameterChanges();
    writer.join();
    plugin.dispatchParameterChanges();

    for (std::size_t index = 0; index < CountingPlugin::numParameters; ++index)
    {
        EXPECT_GE(plugin.reported[index], 1) << index;
        EXPECT_LE(plugin.reported[index], rounds) << index;
        EXPECT_EQ(plugin.lastValue[index], 1.0f) << index;
    }
}

} // namespace
