#pragma once

#include "platform/PicoJson.h"
#include "ui/toolkit/menus/TreeStructureWithData.h"

#include <optional>
#include <string>
#include <tuple>

namespace Znt {

// The audio output device list without its view: the host's devices (a JSON array of
// objects with "id", "name", "nout" and "sr"), one menu entry per named device, or
// one per stereo pair of a device with three outputs or more, and the settings
// members "audioOut" (the device's "id") and "firstChannel".
class AudioDevicesModel
{
public:
    /** (device index, first output channel). */
    using Entry = std::tuple<int, int>;
    using Tree = Tamber::TreeStructureWithData<Entry>;

    /** What the box shows when no named device has the current id. */
    static constexpr const char* noDeviceText = "Select Audio device";

    // What the box shows at attachment, and the rates of the current device.
    struct Current
    {
        std::string text;
        /** Whether a named device has the current id. */
        bool matched = false;
        /** Its "sr" (null when it has none). */
        picojson::value rates;
    };

    explicit AudioDevicesModel(picojson::value* settings) : settings_(settings) {}

    /** The last device list received; null until one was. */
    picojson::value& getDevices() noexcept { return devices_; }

    /** "audioOut" when it is an integer (its low 32 bits), else -1. */
    int getCurrentDeviceId() const;
    /** "firstChannel" when it is an integer, else 0. */
    int getCurrentFirstChannel() const;
    /** The first device with the current id: its name (with the pair when not the first); none without a device array.
     */
    std::optional<Current> current() const;
    /** The entries of the named devices. */
    void fillMenu(Tree& tree) const;
    /** The entry of the last named device with the current id (device 0 when none has it) and the current channel; -1
     * for none. */
    int getSelectedMenuEntry(Tree& tree) const;
    /** The "sr" member of device index (null when there is none). */
    picojson::value ratesOf(int index) const;
    /** Writes "audioOut" (a copy of the device's "id", null when it has none) and "firstChannel". */
    void choose(int index, int firstChannel);

    /** The pair suffix " (first/second)" of the channels counted from 1. */
    static std::string pairSuffix(int firstChannel);

private:
    const picojson::value* device(int index) const;

    picojson::value* settings_;
    picojson::value devices_;
};

} // namespace Znt
