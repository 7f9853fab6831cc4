// The VST2 GUI editor between an effect and its frame, the placeholder editor that
// shows the product name, and the UI thread's timer.

#include "platform/gui/CFrame.h"
#include "platform/gui/CVSTGUITimer.h"
#include "platform/gui/OffscreenImage.h"
#include "platform/gui/ProductNameEditor.h"
#include "platform/vst2/AudioEffectX.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

// The host side: records what the effect asks and answers the size requests as told.
struct HostLog
{
    // The host callback is a plain function without a context of its own, so the log has to be
    // static. It is shared by every effect and carries over between tests unless SetUp clears it.
    static inline std::vector<int32_t> opcodes;
    static inline intptr_t canSizeWindow = 1;
    static inline intptr_t sizeAnswer = 1;

    static intptr_t callback(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float)
    {
        opcodes.push_back(opcode);
        // For this opcode ptr carries the name of the ability asked about. Only "sizeWindow"
        // follows the test's setting; other names get 0, meaning no.
        if (opcode == audioMasterCanDo)
            return std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? canSizeWindow : 0;
        if (opcode == audioMasterSizeWindow)
            return sizeAnswer;
        return 0;
    }
};

class NamedEffect final : public AudioEffectX
{
public:
    NamedEffect() : AudioEffectX(&HostLog::callback, 1, 1) {}
    void processReplacing(float**, float**, int32_t) noexcept override {}
    bool getProductString(char* text) override
    {
        std::strcpy(text, productName.c_str());
        return true;
    }
    bool getEffectName(char* text) override
    {
        std::strcpy(text, "Effect Name");
        return true;
    }
    std::string productName = "Vantor FX";
};

class GuiEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The effect is a fixture member and is built before SetUp runs, so anything its
        // construction asked of the host is dropped here and the tests see only their own calls.
        HostLog::opcodes.clear();
        HostLog::canSizeWindow = 1;
        HostLog::sizeAnswer = 1;
    }

    NamedEffect effect;
};

// The rectangle belongs to the editor: the pointer fetched once shows 320 by 240 after the
// accepted resize without a second getRect. The host is first asked whether it can resize and only
// then to do so.
TEST_F(GuiEditorTest, TheEditorRectangleIsTheFramesSizeAndFollowsAcceptedResizes)
{
    Platform::Gui::ProductNameEditor editor(&effect, 300, 200);
    ERect* rect = nullptr;
    ASSERT_TRUE(editor.getRect(&rect));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 300);
    EXPECT_EQ(rect->bottom - rect->top, 200);

    EXPECT_TRUE(editor.beforeSizeChange(CRect(0, 0, 320, 240), CRect(0, 0, 300, 200)));
    EXPECT_EQ(HostLog::opcodes, std::vector<int32_t>({audioMasterCanDo, audioMasterSizeWindow}));
    EXPECT_EQ(rect->right, 320);
    EXPECT_EQ(rect->bottom, 240);

    HostLog::sizeAnswer = 0;
    EXPECT_FALSE(editor.beforeSizeChange(CRect(0, 0, 400, 300), CRect(0, 0, 320, 240)))
        << "a host that refuses the size keeps the old one";
    EXPECT_EQ(rect->right, 320);

    // sizeAnswer is still 0 here, so asking for the size would be refused. That the new size is
    // taken shows that the request was never made.
    HostLog::canSizeWindow = 0;
    EXPECT_TRUE(editor.beforeSizeChange(CRect(0, 0, 400, 300), CRect(0, 0, 320, 240)))
        << "a host that cannot resize is not asked";
    EXPECT_EQ(rect->right, 400);
}

TEST_F(GuiEditorTest, EditGesturesOfTheFrameReachTheHost)
{
    Platform::Gui::ProductNameEditor editor(&effect);
    editor.beginEdit(3);
    editor.endEdit(3);
    // The log holds opcodes, not the parameter index. Comparing the whole list also fixes the
    // order and shows that nothing else was sent.
    EXPECT_EQ(HostLog::opcodes, std::vector<int32_t>({audioMasterBeginEdit, audioMasterEndEdit}));
}

TEST_F(GuiEditorTest, ThePlaceholderShowsTheProductNameElseTheEffectName)
{
    Platform::Gui::ProductNameEditor editor(&effect);
    EXPECT_EQ(editor.productName(), "Vantor FX");
    // getProductString still returns true, now with an empty text, so the fallback must depend on
    // the text and not on the return value alone.
    effect.productName.clear();
    EXPECT_EQ(editor.productName(), "Effect Name");
    EXPECT_FALSE(editor.open(nullptr)) << "no window without the host's";
    EXPECT_FALSE(editor.isOpen());
}

TEST_F(GuiEditorTest, ThePlaceholderFramePaintsTheNameInTheMiddle)
{
    CFrame* frame = Platform::Gui::ProductNameEditor::createFrame("Vantor FX", 240, 120, nullptr);
    const juce::Image image = Platform::Gui::OffscreenImage::render(*frame);
    // createFrame leaves the caller with a reference to give back. The image is a finished copy of
    // the pixels, so the frame may go before they are read.
    frame->forget();
    Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("gui/ProductNameEditor.png"));

    const juce::Colour background = image.getPixelAt(0, 0);
    // The bounds start crossed over, left at 240 and right at 0, and each bright pixel pulls them
    // in. If nothing is drawn they stay crossed and the ASSERT_LT below fails.
    int textLeft = 240;
    int textRight = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x)
            if (image.getPixelAt(x, y).getBrightness() > background.getBrightness() + 0.3f)
            {
                textLeft = std::min(textLeft, x);
                textRight = std::max(textRight, x);
            }
    ASSERT_LT(textLeft, textRight) << "the name is drawn";
    // The middle of a 240 pixel wide frame is 120. The tolerance covers the unequal blank space at
    // the sides of the first and last letter.
    EXPECT_NEAR((textLeft + textRight) / 2.0, 120.0, 3.0) << "centred";
}

// The timer is stopped from inside its own callback, on the third tick, so stop has to work while
// a tick is being delivered.
TEST(TimerTest, ATimerTicksOnTheMessageThreadUntilStopped)
{
    int ticks = 0;
    const SharedPointer<CVSTGUITimer> timer(
        new CVSTGUITimer(
            [&ticks](CVSTGUITimer* self) {
                EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
                if (++ticks == 3)
                    self->stop();
            },
            1, true),
        true);
    // Nothing has called start: the last constructor argument sets the timer going at once.
    EXPECT_TRUE(timer->isRunning());
    // Ticks arrive only while the message loop runs, so the test runs it in slices of 10 ms. After
    // 200 slices, about two seconds, it gives up, so that a timer that never ticks fails the test
    // instead of hanging it.
    for (int slice = 0; slice < 200 && timer->isRunning(); ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_FALSE(timer->stop()) << "already stopped";
}

TEST(TimerTest, ATargetHearsTheTimerMessage)
{
    // The target lives on the stack and is declared before the timer, so it outlives the timer
    // that calls it.
    struct Target : CBaseObject
    {
        int heard = 0;
        CMessageResult notify(CBaseObject* sender, IdStringPtr message) override
        {
            if (std::strcmp(message, CVSTGUITimer::kMsgTimer) == 0)
            {
                ++heard;
                // The sender of this message is the timer itself, which is what makes the cast
                // valid. Stopping at the first message ends the loop below and keeps the count at
                // one.
                static_cast<CVSTGUITimer*>(sender)->stop();
            }
            return kMessageNotified;
        }
    } target;
    const SharedPointer<CVSTGUITimer> timer(new CVSTGUITimer(&target, 1, true), true);
    for (int slice = 0; slice < 200 && timer->isRunning(); ++slice)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(target.heard, 1);
}

} // namespace
