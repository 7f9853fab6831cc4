#pragma once

#include "platform/gui/IMouseObserver.h"
#include "platform/script/Script.h"

namespace Tamber {

class CustomPluginUI;
class CustomPanelItem;

// Tells a script when the pointer enters or leaves one item ("MouseObserver"): it
// watches the frame of a UI root and calls "whenEnter" and "whenLeave" on its own
// script object for the watched view itself (entering a child of it is no entry).
// It lives until the script calls "forget". It leaves the frame when its root leaves it
// or goes, so neither a gone root nor a gone frame is ever reached.
//
// Threads: the UI thread only.
class CustomMouseObserver : public VSTGUI::IMouseObserver
{
public:
    /** Watches item (none: never calls back) in root's frame; raises a script error when root is none or in no frame.
     */
    CustomMouseObserver(CustomPluginUI* root, CustomPanelItem* item);
    /** Leaves the frame and cuts the script object loose. */
    ~CustomMouseObserver() override;
    CustomMouseObserver(const CustomMouseObserver&) = delete;
    CustomMouseObserver& operator=(const CustomMouseObserver&) = delete;

    void onMouseEntered(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;
    void onMouseExited(VSTGUI::CView* view, VSTGUI::CFrame* frame) override;

    /** The root leaves its frame: the observer leaves it too and stays unregistered. */
    void leaveFrame();
    /** The root goes: the observer leaves the frame and never calls back; "forget" still deletes it. */
    void leaveRoot();

private:
    void call(VSTGUI::CView* view, const char* method);

    CustomPluginUI* root_;
    VSTGUI::CView* watched_;
    VSTGUI::CFrame* frame_;
    // The context the script object lives in: it outlives the root.
    duk_context* context_;
};

} // namespace Tamber
