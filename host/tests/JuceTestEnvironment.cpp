// Every host test runs with JUCE's GUI subsystem up; the test's main thread is the
// message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The hosting instance logs every engine it creates; the tests do not need to see it.
class SilentLogger : public juce::Logger
{
    void logMessage(const juce::String&) override {}
};

class JuceEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::Logger::setCurrentLogger(&logger);
    }

    void TearDown() override
    {
        juce::Logger::setCurrentLogger(nullptr);
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    SilentLogger logger;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace
