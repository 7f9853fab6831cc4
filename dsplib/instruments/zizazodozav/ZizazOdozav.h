#pragma once

#include <cstddef>
#include <cstdint>

#include "dspblocks/oscillators/VoiceStack6.h"
#include "dsplib/instruments/shared/DetuneSynth.h"
#include "dsplib/instruments/shared/SaturatingLowpass4.h"

namespace Fenn::Q7M {

/**
    A polyphonic "super" oscillator synth on the library's classic instrument base: each
    voice a stack of seven band-limited oscillators (a centre one and six detuned
    around it, each a saw-to-square mix with a square an octave down) into a
    four-stage low-pass with saturating resonance. The base supplies the notes, the
    envelopes, the LFOs, the matrix (with "Detune" as an extra destination) and the
    192 common parameters after Detune, Shape and Sub.

    Threads: as Q7Synth: the patch's audio thread; nothing allocates in process or midiEvent.
*/
class ZizazOdozav : public DetuneSynth
{
public:
    /** The own entry after the common block, which holds no value of use. */
    static constexpr std::int32_t PrivateParameterPlaceholder = OwnEntryAfterCommon;
    /** The largest pitch increment, in centre periods per sample: the stack stays well
        below one event a sample. */
    static constexpr float maxIncrement = 0.4f;

    struct Voice : DetuneSynth::Voice
    {
        VoiceStack6 stack;
        float increment = 0.0f; ///< the stack's pitch increment after the limit
        SaturatingLowpass4 filter;
        SaturatingLowpass4::Coefficients coefficients;
    };

    ZizazOdozav(kxDSP_Parent* parent, kxStreamInfo* info);

    /** The base's control smoothing, then every voice into the outputs at the offset;
        voices whose amp envelope has finished go back to the pool. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    void startNote(const Q7MidiRecord& record, bool glide) override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    Voice* firstZizazVoice() const noexcept { return static_cast<Voice*>(head); }

private:
    bool renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept;
    /** After the base's tick: the limited increment, the stack's shape and the filter. */
    void applyTick(Voice& voice) noexcept;
};

} // namespace Fenn::Q7M
