#pragma once

#include <atomic>
#include <cstdint>

#include "dsplib/instruments/fm6/FM6Lfo.h"
#include "dsplib/instruments/fm6/FM6Matrix.h"
#include "dsplib/instruments/fm6/FM6NoteCounter.h"
#include "dsplib/instruments/fm6/FM6Ramp.h"
#include "dsplib/instruments/shared/MenuIndex.h"

namespace Fenn::Q7M {
class Sample;
}

namespace Fenn::Q7M::FM6 {

/** x within 0..1; NaN (a damaged state) reads 0, so no index made from it leaves its table. */
inline float clamp01(float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

/**
    What an FM6 voice reads of its instrument while it starts and renders: the parameter
    values, the MIDI state that feeds the modulation sources, the matrix, the global
    modulators and the buffers it writes. Owned by the instrument, read on its audio thread.
*/
struct FM6VoiceContext
{
    static constexpr std::int32_t pieceLength = 64;

    const float* values = nullptr;
    const FM6Matrix* matrix = nullptr;
    float sampleRate = 44100.0f;
    double samplesPerBeat = 22050.0;
    float bendFactor = 1.0f;
    float pitchBendSource = 0.0f;
    float channelPressure = 0.0f;
    float cc7Volume = 6.0f;
    float controllers[7] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float envelopeStretch = 1.0f;
    float rateRatio[3] = {1.0f, 1.0f, 1.0f};
    float lastBaseFrequency = 0.0f;
    std::int32_t heldKeys = 0;

    FM6Lfo globalLfos[2];
    FM6Ramp globalRamps[2];
    FM6NoteCounter counters[2];
    bool lfoGlobal[2] = {false, false};
    bool rampGlobal[2] = {false, false};

    /** The attack sample voices start (read only between raising and lowering sampleUsers). */
    std::atomic<Sample*> sample{nullptr};
    std::atomic<std::int64_t> sampleUsers{0};

    /** Bus buffers of the piece: left and right of buses 1, 2 and 3. */
    float buses[6][pieceLength] = {};
    /** The frames of the voice being rendered: bus 1, 2, 3 and the fourth lane. */
    alignas(16) float frames[pieceLength][4] = {};
};

} // namespace Fenn::Q7M::FM6
