#pragma once

#include "dsplib/patch/synth/Q7EnvelopeTime.h"

namespace Fenn::Q7M {

/** The envelope-time curve for tempo-synced times: the maximum is in sixteenth notes,
    shown as "%.2f" below 9.995 and "%.1f" above, with the unit "/16th". */
class Q7EnvelopeTimeSync : public Q7EnvelopeTime
{
public:
    explicit Q7EnvelopeTimeSync(float maxSixteenths);

    void valueToText(float value, char* text, std::size_t size) const override;
    void getUnitText(float value, char* text, std::size_t size) const override;
};

} // namespace Fenn::Q7M
