#pragma once

#include "host/adapter/ZNTVSTPluginFormat.h"
#include "host/tests/RecordingEngine.h"

#include <gtest/gtest.h>

#include <memory>

namespace HostTest {

// A hosting instance around a recording engine, on the test's message thread.
class HostAdapterTest : public testing::Test
{
protected:
    /** Creates the instance the way the plug-in's factory does, with the test's values. */
    std::unique_ptr<juce::ZNTVSTPluginInstance> create(int blockSize = 512, double sampleRate = 44100.0,
                                                       const juce::Array<int>& exposed = {})
    {
        RecordingEngine::next() = &engine;
        return juce::ZNTVSTPluginFormat::createCustomVSTFromMainCall(&RecordingEngine::entry, blockSize, exposed,
                                                                     "KWLM1", sampleRate);
    }

    RecordingEngine engine;
};

} // namespace HostTest
