#pragma once

#include "ui/settings/IoConfigWidget.h"
#include "ui/settings/SettingsClassNames.h"
#include "ui/toolkit/named/Slider.h"

namespace Znt {

// The panel's buffer-size slider: its travel maps logarithmically onto the even sizes
// 64 to 2048 and its face shows the size under the handle. Only the end of an edit on
// a new size writes "bufferSize" and sends the settings; nothing goes out during a
// drag.
class ioAudioBufferSizeSlider : public Tamber::Slider<&ioAudioBufferSizeSliderClassName>, public IoConfigWidget
{
public:
    /** Places the handle and the number for the stored size; sends nothing. */
    ioAudioBufferSizeSlider(DeviceSettingsEngine* engine, picojson::value* settings);

    /** The toolkit's change, then the face's number for the new position. */
    void setValueAndNotify(float value) override;
    /** The edit's end: a size other than the stored one is written and sent. */
    void endEdit() override;

    /** "bufferSize" when it is an integer, else 512. */
    int32_t getBufferSize() const;
    /** Shows the size of position. */
    void updateText(float position);
};

} // namespace Znt
