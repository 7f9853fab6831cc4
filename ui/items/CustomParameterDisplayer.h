#pragma once

#include "ui/items/CustomEditableVectorBox.h"

#include <string>

namespace Tamber {

// The scripted parameter displayer ("ParameterDisplayer"): a text box that shows, each
// time its value is set, the engine's display text of its parameter, or with
// "showRawValue" the value as a whole percentage (0.5 shows "50").
//
// Threads: the UI thread only.
class CustomParameterDisplayer : public CustomEditableVectorBox
{
public:
    /** A displayer of skin class className on parameter index (-1: none). */
    CustomParameterDisplayer(const std::string& className, int32_t parameterIndex);

    /** The text box's init, then "showRawValue" of the class. */
    VSTGUI::CView* init(const picojson::value& json, const std::string& text, const std::string& className,
                        CustomPluginUI* root) override;

    /** New text for value (unchanged without a root unless raw), the value stored, then "whenChanged" when wanted. */
    void setValue(float value) override;

    bool getShowRawValue() const noexcept { return showRawValue_; }
    /** Takes effect at the next value. */
    void setShowRawValue(bool raw) noexcept { showRawValue_ = raw; }

private:
    bool showRawValue_ = false;
};

} // namespace Tamber
