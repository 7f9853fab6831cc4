#pragma once

#include <atomic>
#include <cstdint>

#include "dsplib/effects/pitch/AutoTuneVoice.h"
#include "dsplib/effects/pitch/PitchTrackRings.h"
#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Corrects the pitch of a monophonic voice toward the notes of a key and scale: the
    input is summed to mono, its period tracked, the nearest allowed note chosen and
    the correction glided toward it at the retune speed; the voice is resynthesised at
    the corrected pitch by an AutoTuneVoice. Fully wet, mono on both outputs.

    Threads: process and the voice's callback run on the audio thread; getData may be
    asked from a display thread and answers copies of values the audio thread
    publishes.
*/
class AutoTune : public DispatchedEffect, public AutoTuneVoiceUser
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        RetuneTime = 0, ///< 1..1000 ms: how fast the correction glides
        Detection,      ///< how sure the tracker must be before it corrects
        Range,          ///< the voice's range, "Very Low" to "Very High"
        Key,            ///< "A" .. "G#"
        Scale,          ///< the allowed notes
        Reference,      ///< 420..460 Hz: the frequency of A
        NumParameters
    };

    /** The scales, in menu order. */
    enum ScaleIndex : std::int32_t
    {
        Major = 0,
        Minor,
        HarmonicMinor,
        MelodicMinor,
        Dorian,
        Phrygian,
        Lydian,
        Mixolydian,
        Locrian,
        Chromatic,
        Pentatonic,
        MajorTriad,
        MinorTriad,
        Root,
        NumScales
    };

    static constexpr std::uint32_t noteKey = 0x6E6F7465; ///< "note": the target note's name
    static constexpr std::uint32_t tuneKey = 0x74756E65; ///< "tune": the correction, -1..1, as a float

    /** Semitones from each degree of a scale (counted from the key) to its nearest allowed note. */
    static const std::int8_t* scaleOffsets(std::int32_t scale) noexcept;

    AutoTune(kxDSP_Parent* parent, kxStreamInfo* info);
    ~AutoTune() override;

    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;

    /** The voice's question: the frequency to sing a detected period at. */
    float targetFrequency(std::int32_t channel, bool voiced, float frequency, float periodMs,
                          const AutoTuneTracking& tracking) noexcept override;

    /** The correction being applied, in semitones. */
    float appliedCorrection() const noexcept { return applied; }
    /** The correction last chosen, in semitones; -100 while unvoiced. */
    float chosenCorrection() const noexcept { return lastChoice; }
    /** The target note, 0 (A) .. 11 (G#), -1 while unvoiced. */
    std::int32_t noteIndex() const noexcept { return note; }
    const AutoTuneVoice& voice() const noexcept { return voice_; }

private:
    void applyParameter(std::int64_t index, float value) override;

    AutoTuneVoice voice_;
    SmoothedBiquad shelf;
    PitchTrackRings rings;
    float retuneTime = 31.6f;
    float stretchedTime = 80.0f;
    std::int32_t key = 0;
    std::int32_t scale = Minor;
    float reference = 440.0f;
    std::int32_t range = 2;
    bool rangePending = true;
    std::int32_t note = -1;
    float lastChoice = -100.0f;
    float voicedTime = 0.0f;
    float applied = 0.0f;
    float maximumStep = 2.0f;

    // Published for displays by the audio thread, read by getData.
    std::atomic<std::int32_t> shownNote{-1};
    std::atomic<float> shownTune{0.0f};
    char noteText[4] = {};
    float tuneValue = 0.0f;
};

} // namespace Fenn::Q7M
