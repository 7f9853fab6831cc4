#pragma once

#include <array>
#include <cstdint>

#include "dsplib/patch/synth/Q7Synth.h"

namespace Fenn::Q7M {

/**
    What the classic instruments with a "Detune" matrix destination share: the three
    own parameters Detune, Shape and Sub ahead of the common block and one own entry
    after it, the voices' pitch base (C5 per sample, so the base's pitch 0 is middle
    C), the destination menu with "Detune" added, the voices' detune slot that the
    destination writes, and a note on of velocity 0 taken as a note off.

    Threads: as Q7Synth.
*/
class DetuneSynth : public Q7Synth
{
public:
    /** The own parameters; the common block follows from index 3. */
    enum Parameter : std::int32_t
    {
        Detune = 0, ///< detune of the voice's oscillators (the matrix may add to it)
        Shape,      ///< waveform: saw (0 %) to square (100 %)
        Sub,        ///< level of the sub-oscillator
        NumOwnMain,
        OwnEntryAfterCommon = NumOwnMain + numCommonParameters, ///< the one own entry behind the common block
        NumParameters
    };

    /** The voice of these instruments: the base's, with the detune slot. */
    struct Voice : Q7SynthVoice
    {
        float detuneBase = 0.0f; ///< the instrument's Detune when the voice last took it
        float detune = 0.0f;     ///< the detune slot: the base plus the matrix's part
    };

    /** An instrument's own descriptors: Detune, Shape and Sub, then its entry after the common block. */
    using OwnTable = std::array<kxParameterInfo, NumOwnMain + 1>;
    static OwnTable makeOwnTable(const kxParameterInfo& afterCommon);

    /** ownTable: made by makeOwnTable, alive as long as the instrument. */
    DetuneSynth(kxDSP_Parent* parent, kxStreamInfo* info, const OwnTable& ownTable);

    /** The base's, then the pitch base, then every main parameter again. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** As the base, with a note on of velocity 0 taken as a note off. */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;
    /** The destination column gets the base's menu with "Detune" added. */
    const kxParameterType* getModMatrixParameterType(std::int32_t i) override;
    /** Every destination the base does not know is the voice's detune slot. */
    float* getModulationDestination(Q7SynthVoice* voice, std::int32_t code) override;

    /** ln(523.25116 Hz / sample rate): a voice's pitch at the base's pitch 0. */
    float getPitchBase() const noexcept { return pitchBase; }
    float getDetuneValue() const noexcept { return detuneValue; }
    float getShapeValue() const noexcept { return shapeValue; }
    float getSubLevel() const noexcept { return subLevel; }

protected:
    /** Starts a voice the instrument took: the base's start, the pitch base, the detune slot. */
    void startDetuneVoice(Voice& voice, const Q7MidiRecord& record, bool glide) noexcept;
    /**
        The start of a voice's block: counts its start delay down (answers -1 while the
        whole block is delay, else the first sample to render) and takes the
        instrument's changes when the change counter moved.
    */
    std::int64_t beginVoiceBlock(Voice& voice, std::int64_t n) noexcept;
    /** Runs the voice's control tick when its countdown ends (detune slot first);
        answers whether it ran. */
    bool tickIfDue(Voice& voice) noexcept;

    float detuneValue = 0.5f;
    float shapeValue = 0.0f;
    float subLevel = 0.0f;
    float pitchBase = 0.0f;
};

} // namespace Fenn::Q7M
