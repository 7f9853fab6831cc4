#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

/**
    The smallest instrument of the library: per note one carrier whose phase increment
    two modulators push around in parallel, with fixed envelopes. The carrier holds its
    level while the key is down and falls by 1 % a sample after it; modulator 2 fades
    from the start (0.999 a sample), so a held note darkens. No bend, pedal or
    controllers. Voices come from the patch's pool; every note on takes a voice, also
    for a key that already sounds.

    Threads: the patch's audio thread; nothing allocates after construction.
*/
class FMSynth : public kxDSP, public Q7VoiceUser
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        M1Ratio = 0, ///< modulator 1 coarse ratio to the carrier, 0..32
        M1Fine,      ///< modulator 1 fine ratio, adds (x^2) to the coarse one
        M1Depth,     ///< modulator 1 level
        M1VelSens,   ///< how much velocity raises modulator 1's level
        M2Ratio,     ///< modulator 2 coarse ratio, 0..32
        M2Fine,
        M2Depth,
        M2VelSens,
        NumParameters
    };

    /** The state of one note; key and state are the pool header's. */
    struct Voice : Q7Voice
    {
        std::int32_t changeCountSeen = 0; ///< the instrument's change count the voice last took
        float carrierPhase = 0.0f;        ///< -1..1, one period every 2 units
        float carrierIncrement = 0.0f;
        float phase1 = 0.0f, increment1 = 0.0f, level1 = 0.0f;
        float phase2 = 0.0f, increment2 = 0.0f, level2 = 0.0f;
        float velocityScale1 = 0.0f, velocityScale2 = 0.0f;
        float envelope2 = 0.0f, envelope2Factor = 0.999f;
        float carrierEnvelope = 0.0f, carrierFactor = 1.0f;
    };

    FMSynth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~FMSynth() override;

    /** Gives every voice back, keeps the stream and applies every parameter again. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Adds the voices into the first two outputs at the offset. Without voices it
        touches neither the buffers nor the flags; otherwise it clears kxProcessOutputSilent. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Status bytes compared whole (raw MIDI of channel 1 only): note on 0x10 or 0x90,
        note off 0x20 or 0x80 (or a note on of velocity 0). True for those. */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    float getRatio1() const noexcept { return ratio1; }
    float getRatio2() const noexcept { return ratio2; }
    std::int32_t getChangeCounter() const noexcept { return changeCounter; }

private:
    void startNote(std::int32_t key, std::int32_t velocity) noexcept;
    /** Renders one voice; answers whether it still sounds. */
    bool renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept;

    std::int32_t changeCounter = 0;
    float ratio1 = 0.0f, depth1 = 0.0f;
    float ratio2 = 0.0f, depth2 = 0.0f;
};

} // namespace Fenn::Q7M
