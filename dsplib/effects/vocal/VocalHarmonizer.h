#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "dsplib/effects/pitch/AutoTuneVoice.h"
#include "dsplib/effects/pitch/PitchTrackRings.h"
#include "dspblocks/smoothing/BlockGlide.h"
#include "dspblocks/delay/CrossfadeDelay.h"
#include "dsplib/effects/vocal/CurrentOrLastTriad.h"
#include "dspblocks/filters/SmoothedBiquad.h"
#include "dsplib/effects/kit/DispatchedEffect.h"

namespace Fenn::Q7M {

/**
    Adds up to four pitch-shifted copies of a monophonic vocal to the dry signal. Each
    harmony voice tracks the input pitch and sings an interval that is diatonic in a
    key and scale, chromatic, or a fixed note; voices glide to their targets, can be
    humanised in timing and tuning, are formant-shifted, delayed (free or synced),
    panned and mixed, and the harmonies pass through a three-band peaking EQ. Notes
    (raw MIDI or the library's records) feed a chord tracker whose name is published
    for displays.

    Threads: process, midiEvent and the voices' callbacks run on the audio thread;
    getData may be asked from a display thread and answers copies of values the
    audio thread publishes. Rings and delay lines are allocated in setStreamInfo.
*/
class VocalHarmonizer : public DispatchedEffect, public AutoTuneVoiceUser
{
public:
    static constexpr int numVoices = 4;

    /** Parameters, in the order hosts see them. Per-voice parameters come in runs of four. */
    enum Parameter : std::int32_t
    {
        Range = 0,                     ///< the singer's range, "Very Low" to "Very High"
        Key,                           ///< "A" .. "G#"
        Scale,                         ///< the scale the "Scale" mode harmonises in
        TimeHumanize,                  ///< slow wander of each voice's timing
        TuneHumanize,                  ///< slow vibrato of each voice's tuning
        Smooth,                        ///< 5..200 ms: how fast the voices glide to their notes
        Reference,                     ///< 420..460 Hz: the frequency of A
        Sync,                          ///< delays in tempo divisions
        RootOctSplit,                  ///< stored for the "Root" layouts; nothing reads it
        LeadVol,                       ///< the dry voice
        HarmVol,                       ///< the harmonies
        On1,                           ///< voice on, four of them
        Mode1 = On1 + numVoices,       ///< "Scale", "Chroma" or "Fixed"
        Note1 = Mode1 + numVoices,     ///< interval or note, by the voice's mode
        Vol1 = Note1 + numVoices,      ///< voice level
        Pan1 = Vol1 + numVoices,       ///< voice pan
        Formant1 = Pan1 + numVoices,   ///< -7..+7 semitones of formant shift
        Delay1 = Formant1 + numVoices, ///< 0..1000 ms, or a division when synced
        EQOn = Delay1 + numVoices,     ///< EQ on the harmonies
        EQHigh,                        ///< -12..+12 dB
        EQHighF,                       ///< 1..20 kHz
        EQMid,
        EQMidF, ///< 200..4000 Hz
        EQLow,
        EQLowF, ///< 20..800 Hz
        NumParameters
    };

    /** How a voice reads its Note. */
    enum VoiceMode : std::int32_t
    {
        ScaleStep = 0, ///< an interval in the scale: "3rd+" is a third up, major or minor as the scale has it
        Chroma,        ///< a fixed number of semitones
        Fixed,         ///< one note, whatever is sung
        NumModes
    };

    static constexpr std::uint32_t chordNameKey = 0x67547874; ///< "gTxt": the chord name, 16 bytes
    static constexpr std::uint32_t tuneKey = 0x74756E65;      ///< "tune": the tuning deviation, -1..1

    VocalHarmonizer(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VocalHarmonizer() override;

    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Synced delays follow a new tempo (flag 0x20). */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /**
        Notes and controllers for the chord tracker, as raw MIDI (note on 0x9n, note
        off 0x8n, controller 0xBn) or as a patch's records (0x10, 0x20, 0x40): a note
        on with a velocity adds its note, a note off or a note on with velocity 0
        removes it, controllers 120 and 123 clear the tracker. Answers true for a
        note on.
    */
    bool midiEvent(const void* event) override;

    /** Note and Delay types follow Mode and Sync. */
    bool hasDynamicDescriptor(std::int64_t index) override;
    /** This instance's own descriptors for Note 1..4 and Delay 1..4. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    float targetFrequency(std::int32_t voice, bool voiced, float frequency, float periodMs,
                          const AutoTuneTracking& tracking) noexcept override;

    /** The voice's interval from its Note, in semitones (Fixed: above A1). */
    float nominalInterval(int voice) const noexcept { return voices[voice].nominal; }
    /** The offset the voice sings now, in semitones. */
    float currentOffset(int voice) const noexcept { return voices[voice].offset; }
    /** The voice's delay in samples. */
    float voiceDelay(int voice) const noexcept { return voices[voice].delay; }
    /** The triad index the tracker names (CurrentOrLastTriad). */
    int chordIndex() const noexcept { return triad.triadIndex(); }
    /** Notes the chord tracker holds. */
    int heldNoteCount() const noexcept { return triad.count(); }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Voice
    {
        std::int32_t mode = ScaleStep;
        float nominal = 0.0f;
        float offset = 0.0f;
        float elapsed = 0.0f;
        float delay = 0.0f;
        float left = 0.0f;
        float right = 0.0f;
    };

    /** The peaking bands, in processing order. */
    enum Band : std::int32_t
    {
        HighBand = 0,
        MidBand,
        LowBand,
        NumBands
    };

    void updateVoiceGains(int voice) noexcept;
    void updateDelay(int voice) noexcept;
    void updateTail() noexcept;
    void designBand(int band, bool reset) noexcept;
    void notifyDescriptor(std::int64_t index);
    void publishChord() noexcept;

    kxParameterInfo noteInfo[numVoices];
    kxParameterInfo delayInfo[numVoices];
    AutoTuneVoice tuneVoices[numVoices];
    CurrentOrLastTriad triad;
    PitchTrackRings rings;
    CrossfadeDelay lines[numVoices];
    float delayMaximum = 3.0f;
    BlockGlide harmonyVolume;
    BlockGlide leadVolume;
    BlockGlide eqOn;
    std::int32_t range = 2;
    bool rangeChanged = true;
    std::int32_t key = 0;
    std::int32_t scale = 1;
    float reference = 440.0f;
    float smoothTime = 31.6f;
    float lateTime = 80.0f;
    float maximumGlide = 2.0f;
    float deviation = 0.0f;
    std::array<Voice, numVoices> voices{};
    bool synced = true;
    double samplesPerBeat = 22050.0;
    std::int32_t splitKey = 7;
    std::array<float, NumBands> gainTarget{1.0f, 1.0f, 1.0f};
    std::array<float, NumBands> gainCurrent{1.0f, 1.0f, 1.0f};
    std::array<float, NumBands> frequencyTarget{10500.0f, 2100.0f, 410.0f};
    std::array<float, NumBands> frequencyCurrent{10500.0f, 2100.0f, 410.0f};
    // The bands' designs; both channels run through their target coefficients, a
    // lane each, from the states below (z1 and z2 of left and right, per band).
    SmoothedBiquad eqBands[NumBands];
    alignas(16) float eqStates[NumBands][2][4] = {};
    std::int32_t eqTickLength = 44;
    std::int32_t eqCountdown = 1;
    float eqGlide = 0.2f;

    // Published for displays by the audio thread, read by getData.
    std::atomic<std::int32_t> shownChord{-1};
    std::atomic<float> shownDeviation{0.0f};
    char chordName[16] = {};
    float tuneValue = 0.0f;
};

} // namespace Fenn::Q7M
