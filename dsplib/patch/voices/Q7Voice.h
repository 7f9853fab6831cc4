#pragma once

#include <cstdint>

namespace Fenn::Q7M {

class Q7VoiceUser;

/** The two last output samples of voices taken away at once, which their instrument
    fades out so that a stolen voice does not click. */
struct Q7VoiceResidual
{
    float left = 0.0f;
    float right = 0.0f;
};

/**
    The header of every voice of a patch's voice pool. Instruments derive their voice
    type from it; the pool builds each record as the type of the instrument that takes
    it (Q7VoiceUser::createVoiceIn) and destroys it through its own destructor.

    Threads: the audio thread of the patch only.
*/
class Q7Voice
{
public:
    /** The level of a voice just handed out, so that it is never the quietest before it rendered. */
    static constexpr float handOutLevel = 999999.875f;
    /** The state of a voice just handed out; only voices above 0 are stolen. */
    static constexpr std::int32_t handOutState = 4;

    Q7Voice() noexcept = default;
    virtual ~Q7Voice() = default;

    Q7Voice(const Q7Voice&) = delete;
    Q7Voice& operator=(const Q7Voice&) = delete;

    /** The voice's most recent left output sample. */
    virtual float lastOutputLeft() const noexcept { return outputLeft; }
    /** The voice's most recent right output sample. */
    virtual float lastOutputRight() const noexcept { return outputRight; }

    std::int32_t key = 0;           ///< note of the voice (set by the instrument)
    std::int32_t state = 0;         ///< 4 when handed out; lower values for releasing and fading voices
    float level = 0.0f;             ///< loudness estimate kept by the instrument; the quietest is stolen
    float priority = 0.0f;          ///< patch priority base plus the owner's voice priority
    Q7Voice* nextInUser = nullptr;  ///< next voice of the owning instrument
    Q7Voice* nextInPatch = nullptr; ///< next voice of the patch (kept by the patch)
    Q7VoiceUser* owner = nullptr;   ///< the instrument holding the voice; absent while free
    std::int32_t poolIndex = -1;    ///< the pool entry of the record, fixed when the pool is built
    float outputLeft = 0.0f;        ///< most recent output samples, answered by lastOutputLeft/Right
    float outputRight = 0.0f;
    std::int32_t group = 0;       ///< the patch mute group the voice plays in (written by the patch)
    float gain = 0.0f;            ///< amplitude estimate of voice-managed DSPs
    std::int32_t tag = 0;         ///< the instrument's value, reported with voice events
    std::int32_t voiceId = 0;     ///< rolling voice identifier 0..63
    std::int32_t eventSerial = 0; ///< serial of the last voice event queued for the voice
    bool stealPending = false;    ///< a steal or release event is queued; cleared when handed out
};

} // namespace Fenn::Q7M
