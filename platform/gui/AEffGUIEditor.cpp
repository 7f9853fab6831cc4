/*
 * Connects the host's editor calls to the frame and the frame's edits to the effect. A subclass
 * sets frame_ when it opens; idle then reaches the frame until close or the destructor lets it go.
 * Size changes go the other way, from the frame through beforeSizeChange to the host and into
 * rect_.
 */
#include "platform/gui/AEffGUIEditor.h"

#include "platform/gui/CFrame.h"
#include "platform/vst2/AudioEffectX.h"

#include <algorithm>
#include <limits>

namespace VSTGUI {

namespace {

int16_t toRectEdge(CCoord value) noexcept
{
    // Clamps before narrowing: 40000 becomes 32767, where a bare cast would turn it negative.
    return static_cast<int16_t>(std::clamp<CCoord>(value, 0.0, std::numeric_limits<int16_t>::max()));
}

} // namespace

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

AEffGUIEditor::~AEffGUIEditor()
{
    // frame_ is cleared before the frame closes, so a call back into this editor during close
    // finds no frame.
    if (frame_ != nullptr)
        std::exchange(frame_, nullptr)->close();
}

bool AEffGUIEditor::getRect(ERect** rect)
{
    if (rect != nullptr)
        *rect = &rect_;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow)
{
    AEffEditor::open(parentWindow);
    return true;
}

void AEffGUIEditor::close()
{
    if (frame_ != nullptr)
        std::exchange(frame_, nullptr)->close();
    AEffEditor::close();
}

void AEffGUIEditor::idle()
{
    if (frame_ != nullptr)
        frame_->idle();
}

void AEffGUIEditor::beginEdit(int32_t index)
{
    if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
        effectX->beginEdit(index);
}

void AEffGUIEditor::endEdit(int32_t index)
{
    if (auto* effectX = dynamic_cast<AudioEffectX*>(effect))
        effectX->endEdit(index);
}

bool AEffGUIEditor::beforeSizeChange(const CRect& newSize, const CRect&)
{
    auto* effectX = dynamic_cast<AudioEffectX*>(effect);
    char sizeWindow[] = "sizeWindow";
    // The host is asked only if it answers exactly 1 to canHostDo. Its refusal returns before
    // setRect, leaving the old rectangle in place.
    if (effectX != nullptr && effectX->canHostDo(sizeWindow) == 1 &&
        !effectX->sizeWindow(static_cast<int32_t>(newSize.getWidth()), static_cast<int32_t>(newSize.getHeight())))
        return false;
    setRect(static_cast<int>(newSize.getWidth()), static_cast<int>(newSize.getHeight()));
    return true;
}

void AEffGUIEditor::setRect(int width, int height) noexcept
{
    rect_.left = 0;
    rect_.top = 0;
    rect_.right = toRectEdge(width);
    rect_.bottom = toRectEdge(height);
}

} // namespace VSTGUI
