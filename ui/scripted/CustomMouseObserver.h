#pragma once

#include "platform/gui/IMouseObserver.h"

namespace Tamber {

class CustomPluginUI;
class CustomPanelItem;

// Tells a script when the pointer enters or leaves one item ("MouseObserver"): it
// watches the frame of a UI root and calls "whenEnter" and "whenLeave" on its own
// script object for the watched view itself (entering a child of it is no entry).
// It lives until the script calls "forget".
//
// Threads: the UI thread only.
class CustomMouseObserver : public VSTGUI::IMouseObserver
{
public:
    /** Watches item (none: never calls back) in root's frame; raises a script error when root is none or in no frame. */
    CustomMouseObserver(CustomPluginUI* root, CustomPanelItem* item);
    /** Leaves the frame and cuts the script object loose. */
    ~CustomMouseObserver() override;
    CustomMouseObserver(const CustomMouseObserver&) = delete;
    CustomMouseObserver& operator=(const CustomMouseObserver&) = delete;

    void onMouseEntered(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
    void onMouseExited(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;

private:
    void call(VSTGUI::CView* view, const char* method);

    CustomPluginUI* root_;
    VSTGUI::CView* watched_;
    VSTGUI::CFrame* frame_;
};

} // namespace Tamber
