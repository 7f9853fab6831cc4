/*
 * Keeps a list of labelled numbers and shows one of them in a text box. The current index, the
 * shown text and the control's value are separate pieces of state. A menu choice updates all three
 * and then notifies, setValue derives index and text from a number, and setCurrent leaves the
 * value as it was.
 */
#include "ui/items/CustomDropDownMenu.h"

#include "platform/gui/CFrame.h"
#include "ui/toolkit/menus/Menu.h"

#include <cstdint>

namespace Tamber {

using namespace VSTGUI;

namespace {

// A JSON number as float; anything else (or nothing) reads 0.
float numberOf(const picojson::array& values, std::size_t index)
{
    if (index >= values.size())
        return 0.0f;
    const picojson::value& value = values[index];
    // With its int64 support picojson holds whole numbers apart from doubles, so 3 and 3.5 take
    // different branches.
    if (value.is<int64_t>())
        return static_cast<float>(value.get<int64_t>());
    if (value.is<double>())
        return static_cast<float>(value.get<double>());
    return 0.0f;
}

} // namespace

CustomDropDownMenu::CustomDropDownMenu(const std::string& className, int32_t parameterIndex)
    : CustomEditableVectorBox(className, parameterIndex), entries_(separators_.c_str())
{
    clickOpensEditor_ = true;
}

CView* CustomDropDownMenu::init(const picojson::value& json, const std::string& text, const std::string& className,
                                CustomPluginUI* root)
{
    // The object test has to come first, because picojson's lookup by key needs an object.
    if (json.is<picojson::object>() && json.contains("labels") && json.contains("values") &&
        json.get("labels").is<picojson::array>() && json.get("values").is<picojson::array>())
    {
        const picojson::array& labels = json.get("labels").get<picojson::array>();
        const picojson::array& values = json.get("values").get<picojson::array>();
        // A label that is no string is skipped; a label past the end of "values" gets 0.
        for (std::size_t index = 0; index < labels.size(); ++index)
            if (labels[index].is<std::string>())
                addEntry(labels[index].get<std::string>(), numberOf(values, index));
    }
    return CustomEditableVectorBox::init(json, text, className, root);
}

void CustomDropDownMenu::adjustText(std::string& text)
{
    text = prefix_ + text;
}

CMouseEventResult CustomDropDownMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const int32_t state = buttons.getButtonState();
    // One shared bit is enough, and the menu mask is tested before the edit mask. The default menu
    // mask of -1 has all bits set, so every non-zero button state opens the menu and the editor is
    // out of reach until a script narrows that mask.
    if ((state & menuButton_) != 0)
    {
        // Called before the entries are read, so a script can refill the list here and see the new
        // entries in this pop-up.
        callScript("whenShowing");
        CFrame* frame = getFrame();
        if (frame == nullptr)
            return kMouseEventHandled;
        // The conversion changes its argument, so it works on a copy and the caller's point stays
        // in the parent's coordinates.
        CPoint location(where);
        if (CView* parent = getParentView())
            parent->localToFrame(location);
        Menu menu(itemsPerColumn_);
        const int chosen = menu.popup(frame, location, entries_, current_);
        // A result outside the list changes nothing and calls no further callback, "onMenuClosed"
        // included.
        if (chosen < 0 || chosen >= entries_.getCount())
            return kMouseEventHandled;
        if (chosen == current_)
        {
            callScript("onMenuClosed");
            return kMouseEventHandled;
        }
        // Index, text and value are all stored before the listener and the script are told, so
        // both see the finished choice. With two entries numbered 1, picking the second keeps
        // index 1.
        current_ = chosen;
        setText(entries_.getRawEntry(chosen));
        const float value = entries_.getDataOr(chosen, 0.0f);
        // The value as chosen: the nearest-entry rule of setValue would pick the first of equal numbers.
        CustomEditableVectorBox::setValue(value);
        if (listener_ != nullptr)
            listener_->valueChanged(this);
        if (wantChangesNotifications_)
            callScript("whenChanged", value);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((state & editButton_) != 0)
    {
        dispatchClick(buttons, where);
        editText();
        return kMouseEventHandled;
    }
    callScript("onMenuClosed");
    return kMouseEventHandled;
}

void CustomDropDownMenu::setValue(float value)
{
    CustomEditableVectorBox::setValue(value);
    int nearest = -1;
    float nearestDistance = 0.0f;
    for (int index = 0; index < entries_.getCount(); ++index)
    {
        // An entry without a number would read as 0 through getDataOr and could win for values
        // near 0, so it is passed over.
        if (!entries_.hasData(index))
            continue;
        const float difference = entries_.getDataOr(index, 0.0f) - value;
        const float distance = difference * difference;
        // The strict comparison keeps the earlier entry on a tie: for the numbers 0, 1, 2 and a
        // value of 1.5 the squared distances are 2.25, 0.25 and 0.25, so index 1 stays.
        if (nearest < 0 || distance < nearestDistance)
        {
            nearest = index;
            nearestDistance = distance;
        }
    }
    // With no numbered entry the value is still stored, but index and text stay as they were.
    if (nearest < 0)
        return;
    current_ = nearest;
    setText(entries_.getRawEntry(nearest));
}

std::string CustomDropDownMenu::getEntry(int index) const
{
    return index >= 0 && index < entries_.getCount() ? entries_.getRawEntry(index) : std::string();
}

float CustomDropDownMenu::getCurrentValue() const
{
    return entries_.getDataOr(current_, 0.0f);
}

void CustomDropDownMenu::setCurrent(int index)
{
    current_ = index;
    if (index >= 0 && index < entries_.getCount())
        setText(entries_.getEntry(index));
}

void CustomDropDownMenu::setPrefix(const std::string& prefix)
{
    prefix_ = prefix;
    // The stored text holds no prefix, since adjustText adds it, so a redraw is requested and the
    // text is left alone.
    setDirty(true);
}

void CustomDropDownMenu::setSeparators(const std::string& separators)
{
    separators_ = separators;
    // The entry tree keeps the characters by reference: point it at the new text.
    entries_.setSeparators(separators_.c_str());
}

} // namespace Tamber
