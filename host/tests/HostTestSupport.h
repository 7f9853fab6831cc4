#pragma once

#include "host/adapter/ZNTVSTPluginFormat.h"
#include "host/tests/RecordingEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace HostTest {

/** A hosting instance around the given engine, created the way the plug-in's factory does. */
inline std::unique_ptr<juce::ZNTVSTPluginInstance> hostFor(RecordingEngine& engine, int blockSize = 512,
                                                           double sampleRate = 44100.0,
                                                           const juce::Array<int>& exposed = {})
{
    RecordingEngine::next() = &engine;
    return juce::ZNTVSTPluginFormat::createCustomVSTFromMainCall(&RecordingEngine::entry, blockSize, exposed, "KWLM1",
                                                                 sampleRate);
}

// A hosting instance around a recording engine, on the test's message thread.
class HostAdapterTest : public testing::Test
{
protected:
    /** Creates the instance around the fixture's engine. */
    std::unique_ptr<juce::ZNTVSTPluginInstance> create(int blockSize = 512, double sampleRate = 44100.0,
                                                       const juce::Array<int>& exposed = {})
    {
        return hostFor(engine, blockSize, sampleRate, exposed);
    }

    RecordingEngine engine;
};

} // namespace HostTest
