#pragma once

#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "ui/toolkit/tests/SkinFixture.h"

#include <string>
#include <vector>

namespace ToolkitTest {

// A control listener that keeps what the control reported: every value it changed
// to, and how many edits began and ended.
class ControlLog final : public VSTGUI::CControlListener
{
public:
    void valueChanged(VSTGUI::CControl* control) override { values.push_back(control->getValue()); }
    void controlBeginEdit(VSTGUI::CControl*) override { ++begins; }
    void controlEndEdit(VSTGUI::CControl*) override { ++ends; }

    std::vector<float> values;
    int begins = 0;
    int ends = 0;
};

// A test of controls bound to skin classes, with a skin of one property file.
class SkinClassTest : public SkinTest
{
protected:
    /** Makes text the skin's one property file and the skin the store's. */
    void skinOf(const std::string& text)
    {
        writeSkin("look.properties", text);
        useSkin();
    }
};

} // namespace ToolkitTest
