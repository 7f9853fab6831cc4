#include "ui/items/CustomMidiKey.h"

namespace Znt {

CustomMidiKey::CustomMidiKey(const std::string& className, int32_t note, Tamber::CustomPluginUI* root)
    : GenericCustomButton(className, -1, 2)
{
    setTag(note);
    init(picojson::value(picojson::object()), std::string(), className, root);
    // The button's init files the key on no parameter; its tag stays the note.
    setTag(note);
}

void CustomMidiKey::setState(int32_t frame)
{
    if (getRadioGroup().empty())
    {
        // A latched key's release leaves its frame and note; the script hears it all the same.
        CustomMidiKeyView::setState(frame);
        callScript(frame == 1 ? "whenSet" : "whenUnset");
        callScript("whenChanged");
        return;
    }
    if (frame != 1)
        return;
    GenericCustomButton::setState(1);
    playOnKeyboard(true);
}

} // namespace Znt
