#pragma once

#include <cstdint>
#include <vector>

#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

class PatchContent;
class Q7ContentItem;

/**
    A rotating speaker by convolution: a row of short impulse responses of a rotating
    cabinet, one per rotor position, stepped through at the chosen speed; the mono sum
    of the input is convolved with the current one and the result added to both
    outputs (in-place processing gives input plus effect).

    The impulses come from a sample record: M impulses of R samples each, R being the
    record's loop length. Inside a patch the effect loads them at construction from
    the patch's content, impulseFile (the region of key 60, velocity 64), and keeps
    the item until it goes. Without a usable record the effect leaves its buffers as
    they are. setImpulses copies the record; process allocates nothing.
*/
class ConvolutionLeslie : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Speed = 0, ///< rotor speed: 100 % steps through (M + 1) x 10 impulses a second
        NumParameters
    };

    /** The patch content the impulses come from: a mono sample, one impulse per loop length. */
    static constexpr const char* impulseFile = "tonewheels/leslie760.wav";

    /** The longest impulse the history holds, in samples. */
    static constexpr std::int32_t maxImpulseLength = 1024;

    /** A loaded sample's data as the effect reads it. */
    struct ImpulseRecord
    {
        const float* samples = nullptr; ///< mono 32-bit frames
        std::int64_t frames = 0;        ///< frames in samples
        std::int64_t loopLength = 0;    ///< R: the length of one impulse
    };

    /** Loads the impulses of impulseFile when parent belongs to a patch (on the patch's
        loading thread); without them the effect passes its buffers through. */
    ConvolutionLeslie(kxDSP_Parent* parent, kxStreamInfo* info);
    /** Gives the impulse content back to the patch's content manager. */
    ~ConvolutionLeslie() override;

    ConvolutionLeslie(const ConvolutionLeslie&) = delete;
    ConvolutionLeslie& operator=(const ConvolutionLeslie&) = delete;

    /**
        Takes a copy of the record's impulses and restarts the rotor. A record without
        samples, with a loop length of 0 or above maxImpulseLength, or shorter than one
        impulse is refused (answer false) and leaves the effect without impulses, so
        that it passes its buffers through. Not on the audio thread.
    */
    bool setImpulses(const ImpulseRecord& record);

    /** Impulses held, M; 0 without a usable record. */
    std::int32_t numImpulses() const noexcept { return impulseCount; }
    /** The rotor's position in impulses, 0..M. */
    float rotorPosition() const noexcept { return position; }

    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

private:
    void applyParameter(std::int64_t index, float value) override;

    void loadImpulses();
    void clearHistory() noexcept;

    PatchContent* content = nullptr; ///< where impulseItem goes back to
    Q7ContentItem* impulseItem = nullptr;

    std::vector<float> impulses;    ///< M x R values
    std::int32_t impulseLength = 0; ///< R
    std::int32_t impulseCount = 0;  ///< M
    float history[maxImpulseLength] = {};
    std::int32_t writeIndex = 0; ///< moves down
    float position = 0.0f;
    float speed = 0.0f; ///< impulses per sample
};

} // namespace Fenn::Q7M
