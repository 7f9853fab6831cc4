#include "ui/items/CustomKeyboard.h"

#include "ui/items/CustomMidiKey.h"
#include "ui/items/ItemEngineAccess.h"
#include "ui/toolkit/skin/GuiProperties.h"

#include <algorithm>

namespace Znt {

using namespace VSTGUI;

CustomKeyboard::CustomKeyboard(const std::string& className)
{
    className_ = className;
}

CView* CustomKeyboard::init(const picojson::value& json, const std::string& text, const std::string& className,
                            Tamber::CustomPluginUI* root)
{
    CustomPanelItem::init(json, text, className, root);
    // Notes outside 0 .. 127 get no key.
    const int32_t first = std::clamp(CustomPanelItem::getInt("firstNote", 21), 0, highestNote);
    const int32_t count = std::clamp(CustomPanelItem::getInt("numKeys", 88), 0, highestNote + 1 - first);
    const double scale = Tamber::GuiProperties::getScale();
    firstNote_ = first;
    numKeys_ = count;
    blackKeyOffset_ = static_cast<int32_t>(CustomPanelItem::getInt("blackKeysOffset", 0) * scale);
    whiteKeySpacing_ = static_cast<int32_t>(CustomPanelItem::getInt("whiteKeysSpacing", 0) * scale);
    const CPoint position = CustomPanelItem::getPoint("position", CPoint(0, 0));
    CRect rect = getViewSize();
    rect.moveTo(position);
    setViewSize(rect, true);
    setEvents(eventsOf(*this));
    return this;
}

void CustomKeyboard::setKeyState(int32_t note, bool pressed)
{
    MidiKeyboardBase::setKeyState(note, pressed);
    if (notifyNotes_)
        callScript(pressed ? "whenNoteOn" : "whenNoteOff", note);
}

CControl* CustomKeyboard::createWhiteKey(int32_t note)
{
    return new CustomMidiKey(className_ + ".whiteKey", note, root_);
}

CControl* CustomKeyboard::createBlackKey(int32_t note)
{
    return new CustomMidiKey(className_ + ".blackKey", note, root_);
}

std::string CustomKeyboard::findPadByNote(int32_t note)
{
    std::string answer;
    PluginEvents* events = getEvents();
    if (events != nullptr && events->padByNoteQuery.enabled)
        events->padByNoteQuery.fire(static_cast<std::uint8_t>(note & 0xFF), answer);
    return answer;
}

} // namespace Znt
