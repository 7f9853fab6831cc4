#pragma once

#include "platform/gui/CControlListener.h"

namespace Znt {

class FrontEndEngine;

// Joins the scripted UI's parameter controls to the engine: a user change becomes an
// automated parameter change, and an edit gesture runs the scripts' global
// "beginEdit(N)" and "endEdit(N)". The host hears of the gesture itself from the
// frame, not from here.
//
// Threads: the UI thread only.
class CustomPluginUiListener : public VSTGUI::CControlListener
{
public:
    explicit CustomPluginUiListener(FrontEndEngine* engine) : engine_(engine) {}

    /** setParameterAutomated (tag, value); nothing for a control without a parameter. */
    void valueChanged(VSTGUI::CControl* control) override;
    /** "beginEdit(" tag ")" in the engine's script context. */
    void controlBeginEdit(VSTGUI::CControl* control) override;
    /** "endEdit(" tag ")" in the engine's script context. */
    void controlEndEdit(VSTGUI::CControl* control) override;

private:
    FrontEndEngine* engine_;
};

} // namespace Znt
