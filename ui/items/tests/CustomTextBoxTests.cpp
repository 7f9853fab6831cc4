// The scripted text box and parameter displayer: frames of the background strip,
// trimming, the "selected" looks, colour defaults, in-place editing with its script
// callbacks, the displayer's texts, and the script members.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/items/CustomEditableVectorBox.h"
#include "ui/items/CustomParameterDisplayer.h"
#include "ui/items/tests/ScriptedTestKit.h"

#include <gtest/gtest.h>

namespace {

using ScriptedTest::ScriptedUiTest;
using Tamber::CustomEditableVectorBox;
using Tamber::CustomParameterDisplayer;
using namespace VSTGUI;

// A root in a frame with a test window, and text boxes of a small skin.
class CustomTextBoxTest : public ScriptedUiTest
{
protected:
    // The strip is written before the skin that names it. The classes "none" and "negative" take
    // everything from "box" by template and change only numFrames, so their results differ for
    // that reason alone. Other classes leave out colours on purpose to test the defaults.
    CustomTextBoxTest()
    {
        writeSkin("strip.png",
                  ToolkitTest::stripBytes(
                      40, 20, {juce::Colours::red, juce::Colours::green, juce::Colours::blue, juce::Colours::white}));
        skinOf(
            "box.position = (10, 10)\nbox.size = (40, 20)\n"
            "box.backgroundBitmap = strip.png\nbox.numFrames = 4\n"
            "box.borderColor = #102030ff\nbox.editorBackgroundColor = #000000ff\n"
            "none.template = box\nnone.numFrames = 0\n"
            "negative.template = box\nnegative.numFrames = -2\n"
            "trim2.rightTrim = 2\ntrim5.rightTrim = 5\ntrim6.rightTrim = 6\n"
            "sel.useSelectedVariant = true\nsel.backgroundColor.selected = #00ff00ff\n"
            "raw.showRawValue = true\n"
            "bare.size = (40, 20)\n");
        makeRoot();
        frame->addView(root);
        root->setViewSize(CRect(0, 0, 200, 100));
        // Each callback logs the text as it stands at the moment of the call, which shows whether
        // the box was updated first. watch() adds the box to the window last, and box() depends on
        // that.
        run("var log = []; function watch(b) {"
            "  b.whenKeyPressed = function() { log.push('key ' + b.text); };"
            "  b.whenTextEntered = function() { log.push('entered ' + b.text); };"
            "  b.whenChanged = function(v) { log.push('changed ' + v.toFixed(3)); };"
            "  window.addView(b); return b; }");
    }
    // The false leaves the root's release to the base fixture. No test here drops the root, so no
    // null check is needed.
    ~CustomTextBoxTest() override { frame->removeView(root, false); }

    // Makes the item through the script and then fetches it as the root's last child. The cast is
    // dereferenced unchecked, so Box must match the constructor's name. The script global b is
    // replaced on each call and always means the newest box.
    template <class Box = CustomEditableVectorBox>
    Box& box(const std::string& constructor, const std::string& skinClass, int32_t parameter = -1)
    {
        run("var b = watch(new " + constructor + "('" + skinClass + "', " + std::to_string(parameter) + "));");
        return *dynamic_cast<Box*>(root->getView(root->getNbViews() - 1));
    }
    // Empties the log after reading it, so the next check sees only what happened in between.
    std::string takeLog()
    {
        const std::string text = run("log.join(', ')");
        run("log = [];");
        return text;
    }
    // Read anew on each call, because the open edit changes as fields open and close.
    GuiTest::FakeTextEdit* field() { return window->openTextEdit; }

    SharedPointer<CFrame> frame{new CFrame(CRect(0, 0, 200, 100), nullptr), true};
    // Has to stay below frame, since members are made in order and this one opens on it.
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window = GuiTest::FakePlatformFrame::openOn(*frame);
};

TEST_F(CustomTextBoxTest, TheValuePicksTheFrameOfTheBackgroundStrip)
{
    const struct
    {
        const char* skinClass;
        float value;
        // The offset is the frame's index times 20 px. At 1.0 with four frames, int(1.0 x 3 + 0.5)
        // is 3, which gives 60. A single frame leaves only index 0, so even 1.0 gives 0.
        double offset;
        const char* why;
    } cases[] = {
        {"box", 0.5f, 40, "int(0.5 x 3 + 0.5) = frame 2 of 20 px"},
        {"box", 1.0f, 60, "the last frame"},
        {"box", 0.0f, 0, "the first frame"},
        {"none", 1.0f, 0, "numFrames 0 reads as one frame"},
        {"negative", 1.0f, 0, "numFrames below 0 reads as one frame"},
    };
    for (const auto& c : cases)
    {
        CustomEditableVectorBox& b = box("TextBox", c.skinClass);
        b.setValue(c.value);
        EXPECT_EQ(b.getBitmapOffset(), CPoint(0, c.offset)) << c.skinClass << " at " << c.value << ": " << c.why;
    }
    // The properties themselves hold 1, so code reading numFrames never meets the skin's 0.
    EXPECT_EQ(box("TextBox", "none").getCustomProperties(Tamber::VARIANT_NONE).numFrames, 1);
}

TEST_F(CustomTextBoxTest, RightTrimCutsTheEndUnlessLongerThanTheText)
{
    // The trim equal to the length, 5 of 5, leaves nothing, while 6 of 5 is ignored and leaves the
    // whole text.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"trim2", "abc"}, {"trim5", ""}, {"trim6", "abcde"}, {"bare", "abcde"}};
    for (const auto& [skinClass, shown] : cases)
    {
        CustomEditableVectorBox& b = box("TextBox", skinClass);
        std::string text = "abcde";
        // Edits the string in place, so each case starts from a new copy.
        b.adjustText(text);
        EXPECT_EQ(text, shown) << skinClass;
    }
}

TEST_F(CustomTextBoxTest, SelectedLooksOnlyAtExactlyOneAndOnlyWhenEnabled)
{
    CustomEditableVectorBox& selectable = box("TextBox", "sel");
    selectable.setValue(1.0f);
    EXPECT_STREQ(selectable.getVariant(), "selected");
    EXPECT_EQ(selectable.getCurrentProperties()->backgroundColor, CColor(0, 255, 0, 255));
    CPoint where(20, 20);
    selectable.onMouseEntered(where, CButtonState(0));
    EXPECT_STREQ(selectable.getVariant(), "selected.hover");
    // The mouse leaves before the value changes, otherwise the hover look would hide the return to
    // "default".
    selectable.onMouseExited(where, CButtonState(0));
    // Just below 1 is not enough: the value is not rounded before the comparison.
    selectable.setValue(0.999f);
    EXPECT_STREQ(selectable.getVariant(), "default");

    CustomEditableVectorBox& plain = box("TextBox", "box");
    plain.setValue(1.0f);
    EXPECT_STREQ(plain.getVariant(), "default") << "useSelectedVariant is off by default";
    // b now means the plain box, as box() has replaced the global since the selectable one was
    // made.
    run("b.variant = 'mine';");
    EXPECT_STREQ(plain.getVariant(), "mine") << "the script's variant wins";
}

TEST_F(CustomTextBoxTest, TheTextTakesTheBorderColourAndMissingColoursAreMagenta)
{
    const auto& withBorder = box("TextBox", "box").getCustomProperties(Tamber::VARIANT_NONE);
    // The skin class gives no foreground colour, so the border's #102030 is used. The class "bare"
    // has neither, and both read as the missing colour.
    EXPECT_EQ(withBorder.foregroundColor, CColor(0x10, 0x20, 0x30, 255));
    const auto& bare = box("TextBox", "bare").getCustomProperties(Tamber::VARIANT_NONE);
    EXPECT_EQ(bare.borderColor, Tamber::GuiProperties::missingColor);
    EXPECT_EQ(bare.foregroundColor, Tamber::GuiProperties::missingColor);
}

TEST_F(CustomTextBoxTest, EveryKeyReachesTheScriptAndReturnCommitsOnce)
{
    CustomEditableVectorBox& b = box("TextBox", "box");
    run("b.editText();");
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(b.getOpenField()->getBackColor(), CColor(0, 0, 0, 255));
    // Typing sends one key at a time, so the callback runs for "h" and again for "hi", each time
    // with the box's text already updated.
    field()->type("hi");
    // Return closes the field as well, and that closing must not add a second "entered" to the
    // log.
    field()->pressReturn();
    EXPECT_EQ(takeLog(), "key h, key hi, entered hi");
    EXPECT_EQ(b.getText(), "hi");
    EXPECT_EQ(b.getOpenField(), nullptr);
}

TEST_F(CustomTextBoxTest, AClickElsewhereEndsTheEditWithoutEnteringYetKeepsTheTypedText)
{
    CustomEditableVectorBox& b = box("TextBox", "bare");
    // Setting the text from the script and opening the editor call none of the watched callbacks,
    // which is why the log below holds only the one key.
    EXPECT_EQ(run("b.text = 'old'; b.editText(); b.text"), "old");
    ASSERT_NE(b.getOpenField(), nullptr);
    EXPECT_EQ(b.getOpenField()->getBackColor(), Tamber::GuiProperties::missingColor)
        << "no editorBackgroundColor: opaque magenta";
    field()->type("!");
    field()->clickElsewhere();
    EXPECT_EQ(takeLog(), "key old!");
    // No "entered" was logged, yet the typed text stays in the box.
    EXPECT_EQ(b.getText(), "old!");
    EXPECT_EQ(b.getOpenField(), nullptr);
}

TEST_F(CustomTextBoxTest, AScriptUpperCasingTheTextRewritesTheField)
{
    box("TextBox", "box");
    // Replaces the logging callback with one that writes to the box while the key is still being
    // handled. After "a" the field must read "A", so the next key makes "Ab" and then "AB".
    run("b.whenKeyPressed = function() { b.text = b.text.toUpperCase(); }; b.editText();");
    field()->type("ab");
    EXPECT_EQ(field()->getText(), "AB");
    // Return has to commit the rewritten text and not the letters as typed.
    field()->pressReturn();
    EXPECT_EQ(run("b.text"), "AB");
}

TEST_F(CustomTextBoxTest, AClickNeverOpensTheEditorAndEditTextOutsideAWindowDoesNothing)
{
    CustomEditableVectorBox& b = box("TextBox", "box");
    run("b.whenClick = function() { log.push('click'); };");
    // Lies inside the box, which covers (10, 10) to (50, 30).
    CPoint where(20, 20);
    EXPECT_EQ(b.onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    EXPECT_EQ(b.getOpenField(), nullptr);
    EXPECT_EQ(takeLog(), "click");

    // Never added to a window, so editText() has nowhere to open a field, and the script has to
    // destroy the box itself.
    run("var loose = new TextBox('box', -1); loose.editText(); loose.destroy();");
    // The count covers the whole test, so 0 rules out an editor from the click as well.
    EXPECT_EQ(window->textEditsMade, 0);
}

TEST_F(CustomTextBoxTest, TheDisplayerShowsTheEngineTextOrTheRawPercentage)
{
    // Set before build(), since the displayer takes its first text from the engine during that
    // call.
    host.values[3] = 0.25f;
    CustomParameterDisplayer& shown = box<CustomParameterDisplayer>("ParameterDisplayer", "bare", 3);
    root->build("ui", picojson::value());
    EXPECT_EQ(shown.getText(), "p3=0.25") << "the engine's text at registration";
    // Drops whatever the setup logged, so the check below counts only the two changes that follow.
    takeLog();
    // The engine still holds 0.25 here. The second call repeats the same value after the engine
    // has moved to 0.5, and both must reach whenChanged.
    root->setControlsValue(3, 0.5f);
    host.values[3] = 0.5f;
    root->setControlsValue(3, 0.5f);
    EXPECT_EQ(shown.getText(), "p3=0.50");
    EXPECT_EQ(takeLog(), "changed 0.500, changed 0.500");

    CustomParameterDisplayer& raw = box<CustomParameterDisplayer>("ParameterDisplayer", "raw", 4);
    EXPECT_TRUE(raw.getShowRawValue());
    // Percentages are cut, not rounded: 0.999 gives 99.
    const std::vector<std::pair<float, const char*>> percentages{
        {0.5f, "50"}, {0.999f, "99"}, {0.0f, "0"}, {1.0f, "100"}};
    for (const auto& [value, text] : percentages)
    {
        raw.setValue(value);
        EXPECT_EQ(raw.getText(), text) << value;
    }
    // With the raw display off, the text comes from the engine, whose parameter 4 was never set.
    // It therefore reads 0.00 and not the 0.3 just given.
    EXPECT_EQ(run("b.showRawValue = false; b.setValue(0.3); b.text"), "p4=0.00");
}

TEST_F(CustomTextBoxTest, ADisplayerWithoutARootKeepsItsTextButStoresTheValue)
{
    // toFixed(1) keeps float rounding out of the comparison, and the text and value are read
    // before destroy().
    EXPECT_EQ(run("var d = new ParameterDisplayer('bare', 3); d.text = 'kept'; d.setValue(0.4); var shown = d.text + ' "
                  "' + d.value.toFixed(1); d.destroy(); shown"),
              "kept 0.4");
}

TEST_F(CustomTextBoxTest, TheDisplayerHasTheTextBoxMembersAndConstructorsCheckTheirArguments)
{
    EXPECT_EQ(run("var d = new ParameterDisplayer('bare', 3); window.addView(d); (d instanceof TextBox) + ' ' + typeof "
                  "d.editText + ' ' + "
                  "typeof d.getStringWidth"),
              "true function function");
    EXPECT_NE(errorOf("new TextBox('box', 'one')").find("expected int32_t"), std::string::npos);
    EXPECT_NE(errorOf("TextBox('box', 1)").find("Constructor must be called with new T()."), std::string::npos);
    EXPECT_EQ(run("var t = new TextBox('box', -1); window.addView(t); t.getStringWidth('')"), "0");
    // Compares two widths instead of naming one, because exact widths depend on the font in use.
    EXPECT_EQ(run("t.getStringWidth('wide text') > t.getStringWidth('w')"), "true");
}

} // namespace
