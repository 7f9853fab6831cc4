#pragma once

// The device settings panel in a frame with a test window: a skin that places every
// widget, the recording host, the pop-up button, and menu choices made through the
// window's pop-up.

#include "platform/gui/CFrame.h"
#include "platform/gui/tests/FakePlatformFrame.h"
#include "ui/settings/IoConfigPanel.h"
#include "ui/settings/IoPopupButton.h"
#include "ui/settings/tests/SettingsTestHost.h"
#include "ui/toolkit/tests/ControlTestKit.h"

#include <string>
#include <vector>

namespace SettingsTest {

/** A skin that gives the panel and every widget a place and a look. */
inline constexpr const char* panelSkin =
    "ioPopupButton.position = [10, 10]\n"
    "ioPopupButton.backgroundBitmap = popup.png\n"
    "ioPopupButton.hasHover = false\n"
    "ioConfigPanel.size = 320x260\n"
    "ioConfigPanel.backgroundColor = #202830\n"
    "ioConfigPanel.borderColor = #8090a0\n"
    "ioConfigPanel.radius = 8\n"
    "ioConfigPanel.borderWidth = 2\n"
    "ioConfigPanel.closeButton.position = [292, 8]\n"
    "ioConfigPanel.closeButton.backgroundBitmap = close.png\n"
    "ioConfigPanel.closeButton.hasHover = false\n"
    "Box.backgroundColor = #101418\n"
    "Box.borderColor = #607080\n"
    "Box.foregroundColor = #e0e8f0\n"
    "Box.size = 280x24\n"
    "ioConfigPanel.midiInDevicesList.template = Box\n"
    "ioConfigPanel.midiInDevicesList.position = [20, 40]\n"
    "ioConfigPanel.sampleRate.template = Box\n"
    "ioConfigPanel.sampleRate.position = [20, 80]\n"
    "ioConfigPanel.audioDevicesList.template = Box\n"
    "ioConfigPanel.audioDevicesList.position = [20, 120]\n"
    "ioConfigPanel.bufferSize.position = [20, 160]\n"
    "ioConfigPanel.bufferSize.size = 204x20\n"
    "ioConfigPanel.bufferSize.handleSize = 12x20\n"
    "ioConfigPanel.bufferSize.borderColor = #607080\n"
    "ioConfigPanel.bufferSize.backgroundColor = #101418\n"
    "ioConfigPanel.bufferSize.fillColor = #00a0ff\n"
    "ioConfigPanel.bufferSize.handleBorderColor = #101010\n"
    "ioConfigPanel.bufferSize.handleBackgroundColor = #e0e0e0\n"
    "ioConfigPanel.bufferSize.textColor = #ffffff\n"
    "ioConfigPanel.bufferSize.textAlign = center\n"
    "ioConfigPanel.tempo.template = Box\n"
    "ioConfigPanel.tempo.position = [20, 200]\n";

/** The shown menu as text: title[d] for a disabled item, title[x] for a checked one. */
inline std::string describeMenu(const VSTGUI::COptionMenu& menu)
{
    std::string text;
    for (int32_t i = 0; i < menu.getNbEntries(); ++i)
    {
        const VSTGUI::CMenuItem* item = menu.getEntry(i);
        if (!text.empty())
            text += " ";
        if (item->getSubmenu() != nullptr)
        {
            text += item->getTitle() + "{" + describeMenu(*item->getSubmenu()) + "}";
            continue;
        }
        text += item->getTitle();
        if (!item->isEnabled())
            text += "[d]";
        if (item->isChecked())
            text += "[x]";
    }
    return text;
}

class SettingsPanelTest : public ToolkitTest::SkinClassTest
{
protected:
    SettingsPanelTest()
        : frame(new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 600, 400), nullptr)),
          window(GuiTest::FakePlatformFrame::openOn(*frame))
    {
        writeSkin("popup.png", ToolkitTest::stripBytes(20, 20, {juce::Colours::grey, juce::Colours::white}));
        writeSkin("close.png", ToolkitTest::stripBytes(20, 20, {juce::Colours::darkred, juce::Colours::red}));
        skinOf(panelSkin);
    }
    ~SettingsPanelTest() override
    {
        frame->removeAll();
        frame->forget();
    }

    /** The button on the frame. */
    Znt::IoPopupButton* addButton()
    {
        auto* button = new Znt::IoPopupButton(&host);
        frame->addView(button);
        return button;
    }
    /** A press and release of buttons on the button. */
    static void click(Znt::IoPopupButton& button, int32_t buttons)
    {
        VSTGUI::CPoint where(15, 15);
        if (button.onMouseDown(where, VSTGUI::CButtonState(buttons)) == VSTGUI::kMouseEventHandled)
            button.onMouseUp(where, VSTGUI::CButtonState(buttons));
    }
    /** Opens the panel with the button; the frame's modal panel. */
    Znt::IoConfigPanel* openPanel()
    {
        click(*addButton(), VSTGUI::kLButton);
        return dynamic_cast<Znt::IoConfigPanel*>(frame->getModalView());
    }
    /** The panel's first child of type T, or null. */
    template <class T>
    T* widget() const
    {
        auto* panel = dynamic_cast<Znt::IoConfigPanel*>(frame->getModalView());
        for (int32_t i = 0; panel != nullptr && i < panel->getNbViews(); ++i)
            if (auto* found = dynamic_cast<T*>(panel->getView(i)))
                return found;
        return nullptr;
    }
    /** The next menu chooses the item at index of its root (-1 dismisses it) and notes what it showed. */
    void choose(int32_t index)
    {
        window->chooseInMenu = [this, index](VSTGUI::COptionMenu& menu, const VSTGUI::CPoint&) {
            shownMenus.push_back(describeMenu(menu));
            return index >= 0 ? VSTGUI::PlatformOptionMenuResult{&menu, index} : VSTGUI::PlatformOptionMenuResult{};
        };
    }
    /** A left press on a widget, as the panel hands it on. */
    static VSTGUI::CMouseEventResult press(VSTGUI::CView& view, int32_t buttons = VSTGUI::kLButton)
    {
        VSTGUI::CPoint where = view.getViewSize().getCenter();
        return view.onMouseDown(where, VSTGUI::CButtonState(buttons));
    }

    SettingsTestHost host;
    VSTGUI::CFrame* frame;
    std::shared_ptr<GuiTest::FakePlatformFrame::State> window;
    std::vector<std::string> shownMenus;
};

} // namespace SettingsTest
