#pragma once

#include "platform/gui/IPlatformFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace VSTGUI {
class CFrame;
}

namespace Platform::Gui {

// An open frame's window: a JUCE component placed as a child window of the host's
// native window (on Linux the X11 window the host hands to effEditOpen). It paints the
// frame through a JUCE draw context and turns JUCE's mouse, wheel, key and file-drop
// events into the frame's, in frame coordinates.
//
// Threads: the message thread.
class JuceFrame final : public VSTGUI::IPlatformFrame, private juce::Component, private juce::FileDragAndDropTarget
{
public:
    /** Opens the window inside parent at the frame's size. */
    JuceFrame(VSTGUI::CFrame& frame, void* parent);
    ~JuceFrame() override;

    void invalidRect(const VSTGUI::CRect& rect) override;
    void setSize(const VSTGUI::CRect& size) override;
    void setCursor(VSTGUI::CCursorType cursor) override;
    std::string getClipboardText() const override;
    void setClipboardText(const std::string& text) override;
    VSTGUI::PlatformOptionMenuResult popupMenu(VSTGUI::COptionMenu& menu, const VSTGUI::CPoint& where) override;
    std::unique_ptr<VSTGUI::IPlatformTextEdit> createTextEdit(VSTGUI::IPlatformTextEditCallback& callback) override;
    VSTGUI::CNewFileSelector* createFileSelector(int32_t style) override;

    /** The JUCE menu for menu; each item's id leads to its place through choices (index: id - 1). */
    static juce::PopupMenu buildPopupMenu(VSTGUI::COptionMenu& menu,
                                          std::vector<VSTGUI::PlatformOptionMenuResult>& choices);

private:
    void paint(juce::Graphics& graphics) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed(const juce::KeyPress& key) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void fileDragEnter(const juce::StringArray& files, int x, int y) override;
    void fileDragMove(const juce::StringArray& files, int x, int y) override;
    void fileDragExit(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    VSTGUI::CFrame& frame_;
};

} // namespace Platform::Gui
