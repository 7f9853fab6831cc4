/*
 * Keeps handle, label and stored buffer size in step: moves change only the label, and the end of
 * an edit decides whether anything is written and sent.
 */
#include "ui/settings/ioAudioBufferSizeSlider.h"

#include "ui/settings/BufferSizeMapping.h"
#include "ui/settings/SettingsMembers.h"

#include <string>

namespace Znt {

ioAudioBufferSizeSlider::ioAudioBufferSizeSlider(DeviceSettingsEngine* engine, picojson::value* settings)
    : Slider(nullptr, -1, 0), IoConfigWidget(engine, settings)
{
    const int32_t stored = getBufferSize();
    setValue(BufferSizeMapping::positionFromSize(stored));
    setLabel(BufferSizeMapping::shownText(stored));
    setDirty(true);
}

void ioAudioBufferSizeSlider::setValueAndNotify(float value)
{
    Slider::setValueAndNotify(value);
    // The label follows the position just passed in, while the document keeps the old size until
    // the edit ends.
    updateText(value);
}

void ioAudioBufferSizeSlider::endEdit()
{
    Slider::endEdit();
    const int32_t size = BufferSizeMapping::sizeFromPosition(getValue());
    // Sizes are compared, not positions, so a small move that maps to the stored size sends
    // nothing.
    if (size == getBufferSize() || settings_ == nullptr)
        return;
    SettingsMembers::write(*settings_, "bufferSize", picojson::value(static_cast<int64_t>(size)));
    applySettings();
}

int32_t ioAudioBufferSizeSlider::getBufferSize() const
{
    return settings_ != nullptr ? BufferSizeMapping::getBufferSize(*settings_) : BufferSizeMapping::defaultBufferSize;
}

void ioAudioBufferSizeSlider::updateText(float position)
{
    setLabel(std::to_string(BufferSizeMapping::sizeFromPosition(position)));
    setDirty(true);
}

} // namespace Znt
