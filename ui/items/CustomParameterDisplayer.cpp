#include "ui/items/CustomParameterDisplayer.h"

#include "ui/scripted/CustomPluginUI.h"

#include <algorithm>
#include <cmath>

namespace Tamber {

using namespace VSTGUI;

namespace {

// The whole percentage, truncated; values no integer can hold are held at its limits.
int32_t percentOf(float value)
{
    const double percent = 100.0 * static_cast<double>(value);
    if (std::isnan(percent))
        return 0;
    return static_cast<int32_t>(std::clamp(percent, -2147483648.0, 2147483647.0));
}

} // namespace

CustomParameterDisplayer::CustomParameterDisplayer(const std::string& className, int32_t parameterIndex)
    : CustomEditableVectorBox(className, parameterIndex)
{
}

CView* CustomParameterDisplayer::init(const picojson::value& json, const std::string& text,
                                      const std::string& className, CustomPluginUI* root)
{
    CView* view = CustomEditableVectorBox::init(json, text, className, root);
    showRawValue_ = getBool("showRawValue", false);
    return view;
}

// The root sets the value as it registers the item, before init tags the control: the
// item's parameter index (which the tag follows) names the parameter.
void CustomParameterDisplayer::setValue(float value)
{
    if (showRawValue_)
        setText(std::to_string(percentOf(value)));
    else if (root_ != nullptr)
        setText(root_->getParameterDisplay(parameterIndex_));
    CustomEditableVectorBox::setValue(value);
    if (wantChangesNotifications_)
        callScript("whenChanged", value);
}

} // namespace Tamber
