#pragma once

namespace Tamber {

class VuMeterProvider;

// What a meter display bound to an object by name asks of it: the meter it shows.
// Layers and the VU-meter effect answer their own meter; the display retains the
// meter while bound and releases it when it lets go. UI thread.
class VuMeterProviderInterface
{
public:
    virtual ~VuMeterProviderInterface() = default;

    /** The object's meter, which lives as long as the object. */
    virtual VuMeterProvider* getVuMeterProvider() = 0;
};

} // namespace Tamber
