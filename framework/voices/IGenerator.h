#pragma once

namespace Tamber {

// Something that produces audio: a voice, or anything a voice manager renders.
class IGenerator
{
public:
    virtual ~IGenerator() = default;

    /** Number of channels render writes. */
    virtual int getNumChannels() = 0;

    /**
     * Adds frames samples from offset into the outputs (audio thread); answers
     * whether the generator still sounds.
     */
    virtual bool render(float** inputs, float** outputs, int offset, int frames) noexcept = 0;
};

} // namespace Tamber
