// The panel's looks from the skin: the text colour's fallback to the border colour,
// the one-level template fallback of each class, property sets read once per class
// and variant, and the open panel drawn offscreen for a person to look at.

#include "platform/gui/OffscreenImage.h"
#include "platform/gui/RecordingDrawContext.h"
#include "ui/settings/IoMidiInDevicesList.h"
#include "ui/settings/ioTempoEditor.h"
#include "ui/settings/tests/SettingsPanelTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace VSTGUI;
using namespace Znt;
using Platform::Gui::RecordingDrawContext;

/** The font colour of the first string a view draws. */
CColor textColourOf(CView& view)
{
    // The context keeps a list of the drawing calls, so the colour is read from the recorded call
    // and not from pixels, where smoothing would blend it.
    RecordingDrawContext context(CRect(0, 0, 600, 400));
    view.draw(&context);
    for (const RecordingDrawContext::Record& record : context.records())
        if (record.kind == RecordingDrawContext::Record::Kind::string)
            return record.fontColor;
    // Marks the test as failed without ending it. The colour returned next only lets the caller
    // carry on.
    ADD_FAILURE() << "no text drawn";
    return CColor();
}

// Adds nothing to the fixture. GoogleTest names a suite after its fixture class, so the type gives
// these tests a suite of their own.
class SettingsSkinTest : public SettingsTest::SettingsPanelTest
{
};

TEST_F(SettingsSkinTest, ABorderColourWithoutAForegroundColourColoursTheText)
{
    skinOf("ioConfigPanel.tempo.borderColor = #40c080\nioConfigPanel.tempo.size = 100x20\n");
    // The editor receives the address of this value, so it is declared first: locals are destroyed
    // in reverse order and the settings outlive the editor.
    picojson::value settings{picojson::object()};
    ioTempoEditor editor(&host, &settings);
    EXPECT_EQ(textColourOf(editor), (CColor{0x40, 0xc0, 0x80, 255}));
}

TEST_F(SettingsSkinTest, TheTemplateFallbackIsOneLevelDeepAndBelongsToEachClass)
{
    // Each template offers something the others lack, so a wrong lookup shows: Shared would give
    // red or 90x30, Far would give green, and only Near gives 50x10 and blue.
    skinOf(
        "ioConfigPanel.template = Shared\nShared.size = 90x30\nShared.foregroundColor = #ff0000\n"
        "ioConfigPanel.midiInDevicesList.template = Near\nNear.template = Far\nNear.size = 50x10\n"
        "Near.borderColor = #0000ff\nFar.foregroundColor = #00ff00\n"
        "ioConfigPanel.tempo.borderColor = #ffffff\n");
    picojson::value settings{picojson::object()};
    IoMidiInDevicesList list(&host, &settings);
    // Gives the list a text to draw, since textColourOf needs a recorded string.
    list.setText("x");
    EXPECT_EQ(list.getViewSize(), CRect(0, 0, 50, 10)) << "the class's own template gives its size";
    // Neither the class nor Near has a foregroundColor, so Near's blue border colour is used.
    // Far's green would appear if the lookup went one level further.
    EXPECT_EQ(textColourOf(list), (CColor{0, 0, 255, 255})) << "the template's template gives nothing";
    ioTempoEditor editor(&host, &settings);
    // With no size and no template of its own the field is 1x1; 90x30 would mean that the panel's
    // template had leaked into it.
    EXPECT_EQ(editor.getViewSize(), CRect(0, 0, 1, 1)) << "the panel's template gives its widgets nothing";
    EXPECT_EQ(textColourOf(editor), (CColor{255, 255, 255, 255})) << "nor their colours";
}

TEST_F(SettingsSkinTest, TheTempoFieldTakesTheEditorKeysOrTheBoxsOpaqueColours)
{
    struct Case
    {
        const char* skin;
        CColor background;
        CColor foreground;
    };
    // The first case has no editor keys, so the box's colours are used, with the alpha of 0x40
    // raised to 255. In the second the editor keys win over the box's background.
    const Case cases[] = {
        {"ioConfigPanel.tempo.backgroundColor = #10203040\nioConfigPanel.tempo.foregroundColor = #a0b0c0\n",
         CColor{0x10, 0x20, 0x30, 255}, CColor{0xa0, 0xb0, 0xc0, 255}},
        {"ioConfigPanel.tempo.backgroundColor = #10203040\nioConfigPanel.tempo.editorBackgroundColor = #405060\n"
         "ioConfigPanel.tempo.editorForegroundColor = #708090\n",
         CColor{0x40, 0x50, 0x60, 255}, CColor{0x70, 0x80, 0x90, 255}},
    };
    for (const Case& c : cases)
    {
        // Property sets are kept once read, so each case starts from a cleared skin; otherwise it
        // could see the colours of the case before.
        ToolkitTest::resetSkin();
        skinOf(std::string(c.skin) + "ioConfigPanel.tempo.size = 100x20\n");
        picojson::value settings{picojson::object()};
        auto* editor = new ioTempoEditor(&host, &settings);
        frame->addView(editor);
        CPoint where(10, 10);
        editor->onMouseDown(where, CButtonState(kLButton));
        ASSERT_NE(editor->Tamber::EditableText::getEditor(), nullptr) << c.skin;
        EXPECT_EQ(editor->Tamber::EditableText::getEditor()->getBackColor(), c.background) << c.skin;
        EXPECT_EQ(editor->Tamber::EditableText::getEditor()->getFontColor(), c.foreground) << c.skin;
        // Takes the editor off the frame while the settings it was given are still alive, as they
        // end with this pass of the loop.
        frame->removeAll();
    }
}

TEST_F(SettingsSkinTest, EachPropertySetIsReadOncePerClassAndVariant)
{
    host.answers["znt4"] = R"({"tempo": 120.0})";
    host.answers["znt1"] = R"(["In"])";
    openPanel();
    auto* panel = dynamic_cast<IoConfigPanel*>(frame->getModalView());
    ASSERT_NE(panel, nullptr);
    RecordingDrawContext first(CRect(0, 0, 600, 400));
    // Drawing may read properties for the first time, so the counter is reset only after one full
    // draw.
    frame->draw(&first);
    Tamber::GuiProperties::resetLookupCount();
    RecordingDrawContext second(CRect(0, 0, 600, 400));
    frame->draw(&second);
    EXPECT_EQ(Tamber::GuiProperties::lookupCount(), 0u) << "a redraw reads nothing from the skin";

    frame->setModalView(nullptr);
    Tamber::GuiProperties::resetLookupCount();
    openPanel();
    RecordingDrawContext third(CRect(0, 0, 600, 400));
    frame->draw(&third);
    // The second opening is the baseline, not the first, because the first also makes the shared
    // sets. The number may be above zero; what matters is that a further opening does not need
    // more.
    const std::size_t reopened = Tamber::GuiProperties::lookupCount();
    frame->setModalView(nullptr);
    Tamber::GuiProperties::resetLookupCount();
    openPanel();
    RecordingDrawContext fourth(CRect(0, 0, 600, 400));
    frame->draw(&fourth);
    EXPECT_EQ(Tamber::GuiProperties::lookupCount(), reopened) << "the sets made for the first panel serve the next";
}

TEST_F(SettingsSkinTest, TheOpenPanelIsDrawnOffscreen)
{
    host.answers["znt4"] =
        R"({"internalMidiIn": 1, "sampleRate": 48000, "audioOut": 7, "firstChannel": 2, "bufferSize": 256, "tempo": 128.0})";
    host.answers["znt1"] = R"(["Keyboard", "Pads"])";
    host.answers["znt3"] = R"([{"id": 7, "name": "Interface", "nout": 6, "sr": [44100, 48000]}])";
    frame->setBackgroundColor(CColor{0x30, 0x30, 0x30, 255});
    ASSERT_NE(openPanel(), nullptr);
    const juce::Image image = Platform::Gui::OffscreenImage::render(*frame);
    // The build must define VANTOR_SCREENSHOT_DIR as a string. The picture is for viewing only,
    // and the checks below read the image in memory.
    Platform::Gui::OffscreenImage::writePng(
        image, juce::File(VANTOR_SCREENSHOT_DIR).getChildFile("settings").getChildFile("DeviceSettingsPanel.png"));
    ASSERT_EQ(image.getWidth(), 600);
    // The panel spans x 140 to 460, so x 150 is 10 pixels inside: past the border of 2 and still
    // left of the widgets, which begin at 140 + 20 = 160.
    EXPECT_EQ(image.getPixelAt(150, 200), juce::Colour(0x20, 0x28, 0x30)) << "the panel's background, centred";
    EXPECT_EQ(image.getPixelAt(5, 380), juce::Colour(0x30, 0x30, 0x30)) << "the frame around it";
}

} // namespace
