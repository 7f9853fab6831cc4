#pragma once

#include <cstdint>

#include "dsplib/core/Q7Effect.h"

namespace Fenn::Q7M {

class Q7StreamManager;

/**
    A click on every beat of the song position, with an accented click of its own
    pitch on the first beat of each bar (on every half beat where the bar has an odd
    number of them), added to the output or to one of the patch's output buses.
    Switching it on or off is reported to the patch's host as a play request, from the
    audio thread, so the transport can start with the count.

    The click is a decaying square wave: one multiply and one compare per sample.
*/
class Metronome : public Q7Effect
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        On = 0,      ///< clicks, and the play request to the host
        Level,       ///< -100..0 dB
        Decay,       ///< 0..100 %: how long a click rings
        Pitch,       ///< 250..4000 Hz
        Accent,      ///< 0..100 %: how much louder the first beat of the bar is
        AccentPitch, ///< 0..100 %: up to two octaves above Pitch for the first beat
        OutputBus,   ///< "Patch" (the own output) or bus 1..16
        NumParameters
    };

    /** setData key of the play request sent to the patch's host (one byte, 1 or 0). */
    static constexpr std::uint32_t keyPlay = kxFourCC("play");

    Metronome(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Metronome() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    /** Adds the click to the output's (or the bus's) channels 0 and 1; the input is not copied. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void setParameter(std::int64_t index, float value) override;

    float getLevel() const noexcept { return level; }
    float getPeriod() const noexcept { return period; }
    float getAccentPeriod() const noexcept { return accentPeriod; }

private:
    /** Runs the sounding click over samples begin .. end - 1 of the targets. */
    void ring(float* left, float* right, std::int64_t begin, std::int64_t end) noexcept;

    bool on = false;
    std::uint8_t reportedOn = 0;
    float level = 0.0f;
    float decay = 0.0f;
    float period = 0.0f; ///< samples between two sign flips: fs / Pitch
    float accent = 0.0f; ///< 0.7 × Accent
    float accentPeriod = 0.0f;
    float amplitude = 0.0f;
    float flipPeriod = 0.0f;
    float flipCounter = 0.0f;
    kxDSP_Parent* patchHost = nullptr;        ///< the patch's own parent, not owned
    Q7StreamManager* streamManager = nullptr; ///< the patch's, not owned
    std::int32_t outputBus = 0;
};

} // namespace Fenn::Q7M
