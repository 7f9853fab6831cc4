// Every drawing-layer test runs with JUCE's GUI subsystem up (the test's main thread
// is the message thread) and with DejaVu Sans pinned as the one sans face, so text
// renders the same whatever fontconfig would pick.

#include "platform/gui/FontRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        juce::MemoryBlock face;
        ASSERT_TRUE(juce::File(VANTOR_DEJAVU_SANS).loadFileAsData(face)) << VANTOR_DEJAVU_SANS;
        auto& fonts = Platform::Gui::FontRegistry::instance();
        ASSERT_TRUE(fonts.registerFont("DejaVu Sans", face.getData(), face.getSize()));
        ASSERT_TRUE(fonts.setFallbackFace("DejaVu Sans"));
    }

    void TearDown() override
    {
        Platform::Gui::FontRegistry::instance().clear();
        initialiser.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
