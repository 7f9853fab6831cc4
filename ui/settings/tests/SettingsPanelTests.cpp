// The device settings panel in a frame: the pop-up button opens the panel and resets
// the host's audio engine, the panel's children and what they show and send, menus
// chosen through the window's pop-up, the slider's drags and the tempo field.

#include "framework/json/JsonValueSerializer.h"
#include "ui/settings/ioAudioBufferSizeSlider.h"
#include "ui/settings/IoAudioDevicesList.h"
#include "ui/settings/IoAudioSampleRateSelector.h"
#include "ui/settings/IoMidiInDevicesList.h"
#include "ui/settings/ioTempoEditor.h"
#include "ui/settings/tests/SettingsPanelTestKit.h"
#include "ui/toolkit/named/CloseModalPanelButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using namespace Znt;
using SettingsTest::repeated;
using SettingsTest::SettingsPanelTest;

using Calls = std::vector<std::string>;

// The error text that picojson::parse returns is dropped, so callers must pass well-formed JSON. A
// slip in an expected text shows up only later, as a mismatch in a comparison.
picojson::value parseJson(const std::string& text)
{
    picojson::value value;
    picojson::parse(value, text);
    return value;
}

/** The text the host receives for a settings text. */
std::string sent(const std::string& settings)
{
    // Running the expectation through the serializer makes it independent of the spacing and
    // member order in the test's literal, since picojson keeps an object's members sorted by key.
    return Tamber::JsonValueSerializer::toString(parseJson(settings));
}

TEST_F(SettingsPanelTest, ALeftClickOpensThePanelWithTheCloseButtonThenTheFiveWidgetsInOrder)
{
    // Only the settings query gets an answer here. The MIDI and audio device queries fail, and the
    // panel must still build every widget.
    host.answers["znt4"] = R"({"sampleRate": 44100})";
    IoConfigPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    // Opening asks for the settings first, then the MIDI inputs, then the audio devices, once
    // each. Nothing is sent with znt5, although no device list confirms the rate.
    EXPECT_EQ(host.calls, (Calls{"znt4", "znt1", "znt3"}));
    ASSERT_EQ(panel->getNbViews(), 6);
    EXPECT_NE(dynamic_cast<Tamber::CloseModalPanelButton<&ioConfigCloseButton>*>(panel->getView(0)), nullptr);
    EXPECT_NE(dynamic_cast<IoMidiInDevicesList*>(panel->getView(1)), nullptr);
    EXPECT_NE(dynamic_cast<IoAudioSampleRateSelector*>(panel->getView(2)), nullptr);
    EXPECT_NE(dynamic_cast<IoAudioDevicesList*>(panel->getView(3)), nullptr);
    EXPECT_NE(dynamic_cast<ioAudioBufferSizeSlider*>(panel->getView(4)), nullptr);
    EXPECT_NE(dynamic_cast<ioTempoEditor*>(panel->getView(5)), nullptr);
    // The frame is 600x400 and the panel 320x260, so the left edge is (600 - 320) / 2 = 140 and
    // the top (400 - 260) / 2 = 70.
    EXPECT_EQ(panel->getViewSize(), CRect(140, 70, 460, 330)) << "centred in the frame";
    // Box.size is 280x24 and the list's own position is [20, 40], which gives 300 and 64 for the
    // far corner. Child rectangles count from the panel's corner, not the frame's.
    EXPECT_EQ(panel->getView(1)->getViewSize(), CRect(20, 40, 300, 64)) << "the template gives the size";
}

// Each case is tried twice, once by opening the panel and once by the reset menu, because the two
// paths differ on one point: an array parses but is no object, so it yields no widgets and yet is
// sent back by the reset.
TEST_F(SettingsPanelTest, WithoutWholeSettingsThePanelHoldsOnlyItsCloseButtonAndResetSendsNothing)
{
    struct Case
    {
        std::string answer; // empty: the host fails the query
        bool withoutText;
        bool reset; // whether "Reset Audio Engine" sends the text back
        const char* why;
    };
    const Case cases[] = {
        {"", false, false, "no success answer"},
        {"", true, false, "a success answer without text"},
        {"not json", false, false, "a text that does not parse"},
        {R"({"sampleRate": 48000, "tempo")", false, false, "a document that breaks off"},
        {repeated(R"({"a":)", 100000) + "1" + repeated("}", 100000), false, false, "nesting deeper than a stack"},
        {R"({"tempo": 1e999})", false, false, "a number beyond a double"},
        {"[1, 2]", false, true, "settings that are no object: the host's own text all the same"},
    };
    for (const Case& c : cases)
    {
        // The host records across cases, so its lists and answers are emptied before each one. An
        // answer left over from the previous case would otherwise decide this one.
        host.calls.clear();
        host.applied.clear();
        host.answers.clear();
        host.answersWithoutText.clear();
        // An empty answer adds no map entry at all, which makes the host return 0. An entry
        // holding an empty string would instead be a success with an empty text.
        if (!c.answer.empty())
            host.answers["znt4"] = c.answer;
        if (c.withoutText)
            host.answersWithoutText.push_back("znt4");
        IoConfigPanel* panel = openPanel();
        ASSERT_NE(panel, nullptr) << c.why;
        EXPECT_EQ(panel->getNbViews(), 1) << c.why;
        EXPECT_EQ(host.calls, (Calls{"znt4"})) << c.why;
        // openPanel adds a fresh button each time, so both the modal panel and the old button go
        // before the next step.
        frame->setModalView(nullptr);
        frame->removeAll();

        host.calls.clear();
        // The choice must be armed before the click, because the menu is answered while the click
        // is being handled.
        choose(0);
        click(*addButton(), kRButton);
        // The reset fetches the settings anew. A text that cannot be parsed stops it after znt4,
        // so znt5 is never reached.
        EXPECT_EQ(host.calls, (c.reset ? Calls{"znt4", "znt5"} : Calls{"znt4"})) << c.why;
        EXPECT_EQ(host.applied.size(), c.reset ? 1u : 0u) << c.why;
        frame->removeAll();
    }
}

TEST_F(SettingsPanelTest, TheCloseButtonsReleaseClosesThePanelAndTheNextOpeningReadsAgain)
{
    host.answers["znt4"] = "{}";
    IoConfigPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    CView* close = panel->getView(0);
    CPoint where = close->getViewSize().getCenter();
    // The press has to be handled for the release to count. The panel is still open at this point
    // and closes in onMouseUp.
    ASSERT_EQ(close->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    close->onMouseUp(where, CButtonState(kLButton));
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_FALSE(frame->isChild(panel));

    host.calls.clear();
    // The button that openPanel put on the frame is still there and is the first child, so it is
    // clicked again instead of adding a second one.
    auto* button = dynamic_cast<IoPopupButton*>(frame->getView(0));
    ASSERT_NE(button, nullptr);
    click(*button, kLButton);
    EXPECT_NE(frame->getModalView(), nullptr);
    EXPECT_EQ(host.calls, (Calls{"znt4", "znt1", "znt3"}));
}

TEST_F(SettingsPanelTest, ResetAudioEngineSendsTheFetchedSettingsBackAndOpensNothing)
{
    host.answers["znt4"] = R"({"tempo": 120.0, "b": [1, 2], "a": {"x": 1}})";
    IoPopupButton* button = addButton();
    choose(0);
    click(*button, kRButton);
    EXPECT_EQ(shownMenus, (Calls{"Reset Audio Engine"})) << "one entry, nothing checked";
    EXPECT_EQ(host.calls, (Calls{"znt4", "znt5"}));
    ASSERT_EQ(host.applied.size(), 1u);
    // What goes out is the parsed and reserialized document, so it is compared with the serialized
    // form of the answer and not with its raw text.
    EXPECT_EQ(host.applied[0], sent(host.answers["znt4"]));
    EXPECT_EQ(frame->getModalView(), nullptr);

    host.calls.clear();
    choose(-1);
    click(*button, kRButton);
    // Not even znt4 is recorded, which shows that the settings are fetched only after the entry is
    // chosen, not when the menu opens.
    EXPECT_TRUE(host.calls.empty()) << "a dismissed menu sends nothing";
}

TEST_F(SettingsPanelTest, OtherButtonCombinationsDoNothing)
{
    host.answers["znt4"] = "{}";
    IoPopupButton* button = addButton();
    // A choice is armed although no menu is expected: if one opened by mistake, it would leave a
    // trace in shownMenus and in the host's calls.
    choose(0);
    for (const int32_t buttons : {int32_t{kMButton}, int32_t{kLButton | kRButton}, int32_t{kRButton | kMButton}})
        click(*button, buttons);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(shownMenus.empty());
    EXPECT_EQ(frame->getModalView(), nullptr);
}

TEST_F(SettingsPanelTest, TheMidiListShowsTheCurrentInputAndAChoiceWritesItsPosition)
{
    host.answers["znt1"] = R"(["A", "B", "C"])";
    struct Case
    {
        const char* member;
        const char* shown;
    };
    // Positions count from 0, so 1 is B, while 3 is one past the end of three names and -1 lies
    // before the start. The value 1.0 is within range but is not written as an integer, and it
    // does not select B either.
    const Case cases[] = {
        {"1", "B"}, {"3", "Select Midi device"}, {"-1", "Select Midi device"}, {"1.0", "Select Midi device"}};
    for (const Case& c : cases)
    {
        host.answers["znt4"] = std::string(R"({"internalMidiIn": )") + c.member + "}";
        openPanel();
        auto* list = widget<IoMidiInDevicesList>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getText(), c.shown) << c.member;
        frame->setModalView(nullptr);
        frame->removeAll();
    }

    host.answers["znt4"] = R"({"internalMidiIn": 0, "tempo": 99.5})";
    openPanel();
    auto* list = widget<IoMidiInDevicesList>();
    ASSERT_NE(list, nullptr);
    // Drops the queries made by the opening, so that the calls checked below come from the press
    // alone.
    host.calls.clear();
    choose(1);
    // The menu runs to its end inside the press, so the list asks for no move or release events
    // afterwards.
    EXPECT_EQ(press(*list), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(shownMenus.back(), "A[x] B C");
    EXPECT_EQ(list->getText(), "B");
    // The names are fetched again for the menu, so it shows the inputs present at the press and
    // not those from the opening.
    EXPECT_EQ(host.calls, (Calls{"znt1", "znt5"}));
    // The whole settings document is sent with one member changed; tempo must come through
    // untouched.
    EXPECT_EQ(host.applied.back(), sent(R"({"internalMidiIn": 1, "tempo": 99.5})"));
    host.calls.clear();
    press(*list, kLButton | kRButton);
    press(*list, kMButton);
    EXPECT_EQ(shownMenus.size(), 1u) << "left and right together, or the middle button, open no menu";
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(SettingsPanelTest, TheSampleRateMenuDisablesWhatTheDeviceLacks)
{
    host.answers["znt4"] = R"({"sampleRate": 48000, "audioOut": 1})";
    host.answers["znt3"] = R"([{"id": 1, "name": "Out", "sr": [44100, 48000]}])";
    openPanel();
    auto* selector = widget<IoAudioSampleRateSelector>();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getText(), "48000");
    EXPECT_TRUE(host.applied.empty()) << "the device has the rate: nothing sent";
    choose(-1);
    press(*selector);
    // The menu holds a fixed row of six rates. Those missing from the device's sr are shown but
    // disabled, so the positions of the entries do not depend on the device.
    EXPECT_EQ(shownMenus.back(), "44100 48000[x] 88200[d] 96000[d] 176400[d] 192000[d]");

    frame->setModalView(nullptr);
    // The stored 48000 is no longer among the device's rates, so merely opening the panel changes
    // the setting to 44100 and sends it, after the device query.
    host.answers["znt3"] = R"([{"id": 1, "name": "Out", "sr": [44100, 96000]}])";
    host.calls.clear();
    openPanel();
    selector = widget<IoAudioSampleRateSelector>();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getText(), "44100");
    EXPECT_EQ(host.calls, (Calls{"znt4", "znt1", "znt3", "znt5"}));
    EXPECT_EQ(host.applied.back(), sent(R"({"sampleRate": 44100, "audioOut": 1})"));
}

TEST_F(SettingsPanelTest, TheDeviceListShowsThePairAndAChoiceSendsTheRateFallbackFirst)
{
    host.answers["znt4"] = R"({"audioOut": 7, "firstChannel": 2, "sampleRate": 48000})";
    // Six outputs make three stereo pairs and so three entries. A device without nout gets a
    // single entry with no channel numbers.
    host.answers["znt3"] =
        R"([{"id": 7, "name": "Interface", "nout": 6, "sr": [44100, 48000]}, {"id": 9, "name": "Other", "sr": [96000]}])";
    openPanel();
    auto* list = widget<IoAudioDevicesList>();
    ASSERT_NE(list, nullptr);
    // firstChannel counts from 0 and the label from 1, so 2 is shown as 3/4.
    EXPECT_EQ(list->getText(), "Interface (3/4)");
    EXPECT_TRUE(host.applied.empty());

    host.calls.clear();
    // The index counts entries, not devices: 0 to 2 are the pairs of Interface and 3 is Other.
    choose(3);
    press(*list);
    EXPECT_EQ(shownMenus.back(), "Interface (1/2) Interface (3/4)[x] Interface (5/6) Other");
    EXPECT_EQ(list->getText(), "Other");
    EXPECT_EQ(host.calls, (Calls{"znt3", "znt5", "znt5"}));
    ASSERT_EQ(host.applied.size(), 2u);
    // The first text still names the old device and pair and changes only the rate. The second
    // carries the new device, with firstChannel set back to 0. The order of the two is part of
    // what is tested.
    EXPECT_EQ(host.applied[0], sent(R"({"audioOut": 7, "firstChannel": 2, "sampleRate": 44100})"));
    EXPECT_EQ(host.applied[1], sent(R"({"audioOut": 9, "firstChannel": 0, "sampleRate": 44100})"));
    // The choice is made in one widget but also changes the text of another, so the rate selector
    // must follow without the panel being reopened.
    EXPECT_EQ(widget<IoAudioSampleRateSelector>()->getText(), "44100");
}

TEST_F(SettingsPanelTest, TheBufferSliderShowsTheMappedSizeAndSendsOnlyANewSizeAtTheEdit)
{
    struct Case
    {
        const char* member;
        const char* shown;
    };
    // The label shows the size after the slider's mapping, which need not be the stored number: 96
    // becomes 94 and 441 becomes 440. A value below the smallest size is not clamped for display,
    // so -4 stays -4.
    const Case cases[] = {{"96", "94"}, {"1000", "998"}, {"441", "440"}, {"-4", "-4"}};
    for (const Case& c : cases)
    {
        host.answers["znt4"] = std::string(R"({"bufferSize": )") + c.member + "}";
        openPanel();
        auto* slider = widget<ioAudioBufferSizeSlider>();
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getLabel(), c.shown) << c.member;
        frame->setModalView(nullptr);
    }

    host.answers["znt4"] = "{}";
    openPanel();
    auto* slider = widget<ioAudioBufferSizeSlider>();
    ASSERT_NE(slider, nullptr);
    // Without a bufferSize member the slider starts at 512. The drag below counts on that when it
    // ends on the same size.
    EXPECT_EQ(slider->getLabel(), "512");
    host.applied.clear();

    // The handle range is the slider's 204 pixels less 2 on each side, from x 22 in the panel.
    const double positions[] = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
    const char* sizes[] = {"64", "128", "256", "512", "1024", "2048"};
    CPoint where(22, 170);
    ASSERT_EQ(slider->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
    for (int i = 0; i < 6; ++i)
    {
        // Each fifth of the way doubles the size. At 0.4 the pointer is at 22 + 80 = 102 and the
        // size is 64 * 2 * 2 = 256.
        CPoint to(22 + 200 * positions[i], 170);
        slider->onMouseMoved(to, CButtonState(kLButton));
        EXPECT_EQ(slider->getLabel(), sizes[i]) << positions[i];
    }
    EXPECT_TRUE(host.applied.empty()) << "nothing goes out during a drag";
    CPoint back(22 + 200 * 0.6, 170);
    slider->onMouseMoved(back, CButtonState(kLButton));
    slider->onMouseUp(back, CButtonState(kLButton));
    EXPECT_TRUE(host.applied.empty()) << "released on the stored size";

    CPoint anywhere(100, 170);
    // Control with the left button sets the smallest size whatever the position: x 100 is 78 / 200
    // = 0.39 of the way, which would be near 256. The press alone sends it, without a release.
    slider->onMouseDown(anywhere, CButtonState(kLButton | kControl));
    EXPECT_EQ(slider->getLabel(), "64");
    ASSERT_EQ(host.applied.size(), 1u);
    EXPECT_EQ(host.applied[0], sent(R"({"bufferSize": 64})"));
}

TEST_F(SettingsPanelTest, TheTempoFieldClampsWritesSendsAndTellsTheEngine)
{
    host.answers["znt4"] = R"({"tempo": 120.0})";
    openPanel();
    auto* editor = widget<ioTempoEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getText(), "120.00");
    struct Case
    {
        const char* typed;
        const char* shown;
        const char* member; // null: nothing sent
    };
    // The cases share one editor and their order matters: nan and abc are rejected and leave the
    // 300.00 that 1000 was clamped to. Infinities are clamped to 30 or 300 like other numbers. A
    // tempo equal to the current one is still sent, as -inf after 20 shows.
    const Case cases[] = {
        {"140", "140.00", "140.0"},  {"20", "30.00", "30.0"},    {"-inf", "30.00", "30.0"},  {"inf", "300.00", "300.0"},
        {"1000", "300.00", "300.0"}, {"nan", "300.00", nullptr}, {"abc", "300.00", nullptr},
    };
    for (const Case& c : cases)
    {
        host.applied.clear();
        host.tempos.clear();
        ASSERT_EQ(press(*editor, kRButton), kMouseEventHandled);
        ASSERT_NE(window->openTextEdit, nullptr) << "any button opens the field";
        // The field is emptied first so that the typed text stands alone.
        window->openTextEdit->setText("");
        window->openTextEdit->type(c.typed);
        EXPECT_TRUE(host.applied.empty()) << "typing sends nothing";
        window->openTextEdit->pressReturn();
        EXPECT_EQ(editor->getText(), c.shown) << c.typed;
        if (c.member == nullptr)
        {
            EXPECT_TRUE(host.applied.empty()) << c.typed;
            EXPECT_TRUE(host.tempos.empty()) << c.typed;
            continue;
        }
        ASSERT_EQ(host.applied.size(), 1u) << c.typed;
        // Compared with a literal, not through sent(), so that the layout and the trailing .0 of
        // whole tempi are pinned as well.
        EXPECT_EQ(host.applied[0], std::string("{\n\t\"tempo\":") + c.member + "\n}") << c.typed;
        ASSERT_EQ(host.tempos.size(), 1u);
        EXPECT_EQ(host.tempos[0], static_cast<float>(std::stod(c.member)));
    }

    host.applied.clear();
    press(*editor);
    window->openTextEdit->setText("");
    window->openTextEdit->type("99.999");
    window->openTextEdit->pressEscape();
    EXPECT_TRUE(host.applied.empty()) << "Escape sends nothing";
    press(*editor);
    window->openTextEdit->setText("");
    window->openTextEdit->type("99.999");
    window->openTextEdit->pressReturn();
    // The display rounds to two decimals, so 99.999 reads 100.00.
    EXPECT_EQ(editor->getText(), "100.00");
}

} // namespace

namespace {

using namespace VSTGUI;
using SettingsTest::SettingsPanelTest;

TEST_F(SettingsPanelTest, ANameWithABackslashIsASubmenuAndItsChoiceShowsTheWholeName)
{
    host.answers["znt4"] = "{}";
    // In the raw string the two backslashes are a JSON escape for one, so the device name is
    // USB\Port 1.
    host.answers["znt1"] = R"(["USB\\Port 1", "Other"])";
    openPanel();
    auto* list = widget<Znt::IoMidiInDevicesList>();
    ASSERT_NE(list, nullptr);
    // choose() can pick only from the root menu, so this handler is set by hand. It returns the
    // submenu itself with an index counted inside it.
    window->chooseInMenu = [this](COptionMenu& menu, const CPoint&) {
        shownMenus.push_back(SettingsTest::describeMenu(menu));
        COptionMenu* submenu = menu.getEntry(0)->getSubmenu();
        return submenu != nullptr ? PlatformOptionMenuResult{submenu, 0} : PlatformOptionMenuResult{};
    };
    press(*list);
    EXPECT_EQ(shownMenus.back(), "USB{Port 1} Other");
    EXPECT_EQ(list->getText(), "USB\\Port 1");
    ASSERT_EQ(host.applied.size(), 1u);
    // The settings began as an empty object, so the choice adds the member rather than replacing
    // one.
    EXPECT_EQ(host.applied[0], "{\n\t\"internalMidiIn\":0\n}");
}

} // namespace

namespace {

using namespace VSTGUI;
using SettingsTest::SettingsPanelTest;

TEST_F(SettingsPanelTest, SixStepsFromTheSkinLeaveOnlyTheOctavesFrom64To2048)
{
    // The full panel skin is given again with one key added, and this must happen before the panel
    // is opened.
    skinOf(std::string(SettingsTest::panelSkin) + "ioConfigPanel.bufferSize.numSteps = 6\n");
    host.answers["znt4"] = "{}";
    openPanel();
    auto* slider = widget<Znt::ioAudioBufferSizeSlider>();
    ASSERT_NE(slider, nullptr);
    // With six steps a press snaps to the nearest of 0, 0.2, 0.4, 0.6, 0.8 and 1. So 0.33 and 0.47
    // both go to 0.4, which is 256, while 0.55 goes to 0.6, which is 512.
    const std::pair<double, const char*> cases[] = {{0.07, "64"},  {0.33, "256"},  {0.47, "256"},
                                                    {0.55, "512"}, {0.75, "1024"}, {0.93, "2048"}};
    for (const auto& [position, size] : cases)
    {
        CPoint where(22 + 200 * position, 170);
        ASSERT_EQ(slider->onMouseDown(where, CButtonState(kLButton)), kMouseEventHandled);
        EXPECT_EQ(slider->getLabel(), size) << position;
        slider->onMouseUp(where, CButtonState(kLButton));
    }
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was sent.
    ASSERT_FALSE(host.applied.empty());
    EXPECT_EQ(host.applied.back(), "{\n\t\"bufferSize\":2048\n}");
}

} // namespace
