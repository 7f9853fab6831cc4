#pragma once

#include <cstdint>
#include <memory>

#include "dsplib/core/kxDSP.h"
#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/pitch/PeriodDetector.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

/**
    An effect played by MIDI: every note starts a voice that sings the stereo input at
    the note's pitch relative to key 60. The input's period is found on a copy
    decimated to about 7200 Hz; each voice crossfades between two grains of the input
    that restart a whole number of periods apart, at a rate set by the note, while the
    grains' reading speed sets the formant (Formant, and Key>Formant to follow the
    note). The dry input passes with its own gain (Thru); a test tone can replace it.

    Voices come from the voice pool of the patch holding the effect and fade out after
    their note-off; outside a patch there is no pool and notes are refused. Registered
    as "Harmonizer" (an effect played by MIDI).

    Threads: setStreamInfo (which allocates the rings) on the editing thread; process
    and midiEvent on the patch's audio thread, allocating nothing.
*/
class Harmonizer : public kxDSP, public Q7VoiceUser
{
public:
    /** The parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Thru = 0,       ///< dry input level, -100..0 dB (off at 0)
        Mode = 1,       ///< "Relative|Absolute": stored, read by nothing yet
        Poly = 2,       ///< polyphonic switch: stored, read by nothing yet
        Formant = 3,    ///< formant shift -12..+12 semitones
        KeyFormant = 4, ///< how far the formant follows the note, 0..100 %
        Test = 5,       ///< test tone replacing the input: 4000 x² Hz, off at 0
        NumParameters
    };

    /** One sung note: two grains of the input and their crossfade, level and output filter.
        Its level (Q7Voice::level) glides to the target, so the pool steals fading voices first. */
    class Voice : public Q7Voice
    {
    public:
        std::int32_t note = 60;
        float noteRatio = 0.5f;  ///< 0.5 x 2^((note + offsets - 60) / 12)
        float crossfade = 0.0f;  ///< 0..1 from grain 1 to grain 2
        std::int32_t grain1 = 0; ///< frame positions in the input ring (higher is older)
        float grain1Fraction = 0.0f;
        std::int32_t grain2 = 0;
        float grain2Fraction = 0.0f;
        std::int32_t grain2Start = 0; ///< where grain 2 restarts, kept within a period of the input
        float grain2StartFraction = 0.0f;
        float levelTarget = 0.0f;      ///< velocity x 0.5 / 127; 0 once stopped (level glides to it)
        float levelCoefficient = 0.0f; ///< 500 / fs per sample
        float filterLeft = 0.0f;
        float filterRight = 0.0f;
    };

    /** Frames of decimated input in one detection window. */
    static constexpr std::int32_t windowLength = 85;
    /** Decimated samples between period detections at least. */
    static constexpr std::int32_t minimumDetectionInterval = 43;
    /** Base priority the patch's pool adds to a voice's state and level. */
    static constexpr float basePriority = 1.0f;

    Harmonizer(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Harmonizer() override;

    /** Drops every voice and sizes the rings for the stream's rate. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** outputs = Thru x input + every voice; inputs and outputs are stereo. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /**
        Note records (0x10) and raw note-ons start voices; note-off records (0x20), raw
        note-offs and note-ons of velocity 0 stop the voices of their note; controllers
        120 and 123 (record 0x40 or raw) stop every voice; pitch records (0x30) bend
        every voice. A note that finds no voice is refused.
    */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;

    /** The voice fades out and leaves when silent. */
    void stopVoice(Q7Voice* voice) noexcept;
    /** A voice the pool or the patch needs: faded out as stopVoice does. */
    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    // What tests and displays read.
    std::int32_t getDecimation() const noexcept { return decimation; }
    /** L: the longest lag searched, in decimated samples. */
    std::int32_t getMaxLag() const noexcept { return analysisLength - windowLength; }
    /** Floats of the analysis ring (each value is stored twice). */
    std::int32_t getAnalysisRingSize() const noexcept { return 2 * analysisLength; }
    /** The input's period in input samples. */
    float getPeriod() const noexcept { return period; }
    float getBendRatio() const noexcept { return bendRatio; }
    float getThruCurrent() const noexcept { return thruCurrent; }

private:
    /** A voice for a note; false when the pool gives none. */
    bool startNote(std::int32_t note, std::int32_t velocity, std::int32_t semitones, float detune) noexcept;
    void stopNote(std::int32_t note) noexcept;
    void stopAll() noexcept;
    void analyse(float left, float right) noexcept;
    /** Adds one voice's block; false once it has faded out. */
    bool renderVoice(Voice& v, float** outputs, std::int64_t n, std::int64_t offset) noexcept;
    /** One grain's stereo value at its position, then its position moves on by step frames. */
    void readGrain(std::int32_t& frame, float& fraction, float step, float& left, float& right) const noexcept;
    /** Moves grain 2's start within one period of the newest input, by whole periods. */
    void alignGrainStart(Voice& v) const noexcept;

    float thruTarget = 0.0f;
    float thruCurrent = 0.0f;
    float formantOffset = 0.0f;
    float keyToFormant = 1.0f;
    float bendRatio = 1.0f;
    float smoothingStep = 0.0f;
    std::unique_ptr<float[]> inputRing; ///< frames of interleaved left, right; one guard frame at the end
    std::int32_t inputFrames = 0;
    std::int32_t writeFrame = 0; ///< the newest frame; counts down
    std::unique_ptr<float[]> analysisRing;
    std::int32_t analysisWrite = 0;
    std::int32_t analysisLength = 0;
    std::int32_t decimationCountdown = 1;
    std::int32_t decimation = 1;
    std::int32_t detectionCountdown = 1;
    BandSplitter decimator;
    PeriodDetector detector;
    float period = 0.0f;
    float testIncrement = 0.0f;
    float testPhase = 0.0f;
    float sampleRate = 44100.0f;
};

} // namespace Fenn::Q7M
