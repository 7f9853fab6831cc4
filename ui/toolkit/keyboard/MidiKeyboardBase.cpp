#include "ui/toolkit/keyboard/MidiKeyboardBase.h"

#include <algorithm>
#include <cmath>

namespace Tamber {

using namespace VSTGUI;

namespace {

// Pitch classes of the black keys, one bit each: 1, 3, 6, 8, 10.
constexpr uint32_t blackPitchClasses = 0x54A;

// The highest note a refitted keyboard reaches is just under this one.
constexpr int32_t fittedTopNote = 85;

int32_t pitchClassOf(int32_t note) noexcept
{
    return ((note % 12) + 12) % 12;
}

} // namespace

MidiKeyboardBase::MidiKeyboardBase(int32_t firstNote, int32_t numKeys)
    : CViewContainer(CRect(0.0, 0.0, 1.0, 1.0)), numKeys_(numKeys), firstNote_(firstNote)
{
    keys_.reserve(static_cast<std::size_t>(std::max(0, numKeys)));
}

bool MidiKeyboardBase::isBlackNote(int32_t note) noexcept
{
    return ((blackPitchClasses >> pitchClassOf(note)) & 1u) != 0;
}

bool MidiKeyboardBase::attached(CView* parent)
{
    if (getNbViews() == 0)
    {
        const CRect last = buildKeys(numKeys_, firstNote_);
        CViewContainer::setViewSize(CRect(size_.left, size_.top, size_.left + last.right, size_.top + last.getHeight()),
                                    true);
        setMouseableArea(size_);
    }
    return CViewContainer::attached(parent);
}

CRect MidiKeyboardBase::buildKeys(int32_t count, int32_t first)
{
    CRect running(-1.0, 0.0, -1.0, 0.0);
    std::vector<CControl*> whiteKeys;
    std::vector<CControl*> blackKeys;
    for (int32_t note = first; note < first + count; ++note)
    {
        const bool black = isBlackNote(note);
        CControl* key = black ? createBlackKey(note) : createWhiteKey(note);
        if (key == nullptr)
            continue;
        key->setListener(this);
        CRect rect = key->getViewSize();
        if (black)
        {
            // Sharps of C and F lean left, of D and A right, of G not at all.
            const int32_t pitchClass = pitchClassOf(note);
            const double lean =
                pitchClass == 3 || pitchClass == 10 ? 1.0 : (pitchClass == 1 || pitchClass == 6 ? -1.0 : 0.0);
            const double halfWidth = std::trunc(std::trunc(rect.getWidth()) / 2.0);
            rect.moveTo(blackKeyOffset_ + lean + running.right - halfWidth, running.top);
            blackKeys.push_back(key);
        }
        else
        {
            rect.moveTo(whiteKeySpacing_ + running.right, running.top);
            running = rect;
            whiteKeys.push_back(key);
        }
        keys_.push_back(key);
        key->setViewSize(rect, true);
        key->setMouseableArea(rect);
    }
    // Black keys lie on top of the white ones.
    for (CControl* key : whiteKeys)
        addView(key);
    for (CControl* key : blackKeys)
        addView(key);
    return running;
}

void MidiKeyboardBase::setViewSize(const CRect& rect, bool invalidate)
{
    if (!keys_.empty())
        fitKeysToWidth(rect.getWidth());
    CViewContainer::setViewSize(rect, invalidate);
}

void MidiKeyboardBase::fitKeysToWidth(CCoord width)
{
    const CControl* firstKey = keys_.front();
    const double keyWidth = firstKey != nullptr ? std::trunc(firstKey->getWidth()) : 0.0;
    // A key of no width measures nothing; a width under one octave's worth of keys
    // would leave no keys, and nothing to measure by when the keyboard grows again.
    if (!(keyWidth >= 1.0) || !(width >= keyWidth))
        return;
    const double whiteKeys = std::floor(std::trunc(width) / keyWidth);
    int32_t count = static_cast<int32_t>(std::min(static_cast<double>(maxKeys), std::floor(whiteKeys * 12.0 / 7.0)));
    int32_t first = std::max(0, fittedTopNote - count);
    if (isBlackNote(first))
    {
        ++first;
        --count;
    }
    if (isBlackNote(count - 1))
        --count;
    if (count < 1 || count == numKeys_)
        return;
    numKeys_ = count;
    firstNote_ = first;
    removeAll(true);
    keys_.reserve(static_cast<std::size_t>(count));
    buildKeys(count, first);
}

bool MidiKeyboardBase::removeView(CView* view, bool withForget)
{
    for (CControl*& key : keys_)
        if (key == view)
            key = nullptr;
    if (currentKey_ == view)
        currentKey_ = nullptr;
    return CViewContainer::removeView(view, withForget);
}

bool MidiKeyboardBase::removeAll(bool withForget)
{
    const bool removed = CViewContainer::removeAll(withForget);
    keys_.clear();
    currentKey_ = nullptr;
    return removed;
}

void MidiKeyboardBase::setKeyState(int32_t note, bool pressed)
{
    if (CControl* key = getKey(note))
    {
        key->setValue(pressed ? 1.0f : 0.0f);
        key->setDirty(true);
    }
}

CControl* MidiKeyboardBase::getKey(int32_t note) const
{
    const int64_t index = static_cast<int64_t>(note) - firstNote_;
    if (index < 0 || index >= numKeys_ || index >= static_cast<int64_t>(keys_.size()))
        return nullptr;
    return keys_[static_cast<std::size_t>(index)];
}

CControl* MidiKeyboardBase::getKeyAt(const CPoint& where) const
{
    auto* control = dynamic_cast<CControl*>(getViewAt(where));
    return control != nullptr && getKey(control->getTag()) == control ? control : nullptr;
}

void MidiKeyboardBase::releaseAllKeys()
{
    for (CControl* key : keys_)
        if (key != nullptr)
        {
            key->setValue(0.0f);
            key->setDirty(true);
        }
}

void MidiKeyboardBase::playNote(int32_t note, float value)
{
    if (note >= 0 && note < static_cast<int32_t>(sounding_.size()))
        sounding_.set(static_cast<std::size_t>(note), value > 0.0f);
    sendNote(note, value);
}

void MidiKeyboardBase::releaseSoundingNotes()
{
    for (int32_t note = 0; note < static_cast<int32_t>(sounding_.size()); ++note)
        if (sounding_.test(static_cast<std::size_t>(note)))
            playNote(note, 0.0f);
}

bool MidiKeyboardBase::isSounding(int32_t note) const noexcept
{
    return note >= 0 && note < static_cast<int32_t>(sounding_.size()) && sounding_.test(static_cast<std::size_t>(note));
}

// Mouse -----------------------------------------------------------------------------------------------

bool MidiKeyboardBase::playsWith(const CButtonState& buttons) const
{
    constexpr int32_t anyButton = kLButton | kMButton | kRButton | kButton4 | kButton5;
    return (buttons & anyButton) == kLButton && isMousePlayEnabled();
}

CMouseEventResult MidiKeyboardBase::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (playsWith(buttons))
        currentKey_ = getKeyAt(where);
    return CViewContainer::onMouseDown(where, buttons);
}

CMouseEventResult MidiKeyboardBase::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!playsWith(buttons))
        return CViewContainer::onMouseMoved(where, buttons);
    CControl* key = getKeyAt(where);
    if (key == nullptr)
        return CViewContainer::onMouseMoved(where, buttons);
    if (key == currentKey_)
        return kMouseEventHandled;
    // Sliding onto another key: the old one is let go, the new one pressed, and the
    // release of the gesture will reach the new one.
    CPoint local = toChildren(where);
    if (currentKey_ != nullptr)
        currentKey_->onMouseUp(local, buttons);
    local = toChildren(where);
    key->onMouseDown(local, buttons);
    currentKey_ = key;
    mouseDownView_ = key;
    return kMouseEventHandled;
}

CMouseEventResult MidiKeyboardBase::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    CControl* key = currentKey_;
    currentKey_ = nullptr;
    if (key != nullptr && getKeyAt(where) != key)
    {
        // Released away from the key it was playing: that key ends.
        mouseDownView_ = nullptr;
        CPoint local = toChildren(where);
        return key->onMouseUp(local, buttons);
    }
    return CViewContainer::onMouseUp(where, buttons);
}

} // namespace Tamber
