#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/core/kxDSP.h"
#include "dspblocks/oscillators/SampleHistory16.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

/**
    A singing voice from a model of the vocal cords: a band-limited pulse train
    integrated into a glottal flow, darkened by a low-pass that follows the pitch (the
    brightness), with a scoop into each note, vibrato and jitter, breath noise with a
    buzz that pulses with the cords, a fixed nasal resonance and a body high-pass.
    Polyphonic, or monophonic with legato retuning of the one voice. Voices come from
    the patch's pool.

    Threads: the patch's audio thread; nothing locks or allocates after construction.
*/
class VocalCords : public kxDSP, public Q7VoiceUser
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Mono = 0,  ///< "Poly" or "Mono" (legato: a new key retunes the sounding voice)
        Octave,    ///< -2..+2 octaves
        Scoop,     ///< how far below its pitch a note starts (and falls at its end)
        Jitter,    ///< random pitch wobble
        VibRate,   ///< vibrato rate, 2.75..11 Hz
        VibDepth,  ///< vibrato depth
        VibAT,     ///< vibrato depth at full channel pressure
        Bright,    ///< brightness of the glottal pulse
        KeyBright, ///< +100 %: the brightness follows the key, 0 %: it stays put, -100 %: it moves against it
        VelBright, ///< how much velocity brightens
        VelLevel,  ///< how much velocity sets the level
        Breath,    ///< breath noise
        Buzz,      ///< noise that pulses with the cords
        Nose,      ///< nasal resonance, subtracted below the centre
        Body,      ///< body high-pass: low at 100 %, high at 0 %
        NumParameters
    };

    /** One sung note; key and state are the pool header's (4 held, 2 held by the pedal, 1 released or cut). */
    struct Voice : Q7Voice
    {
        float pitch = 0.0f;           ///< semitones from middle C, octave included
        float velocitySquared = 0.0f; ///< (velocity / 127)^2
        float baseIncrement = 0.0f;   ///< cycles per sample of the note's pitch
        std::int32_t changeCountSeen = 0;
        std::int32_t countdown = 1; ///< samples to the next control step
        float s1 = 0.0f;            ///< pitch smoother: velocity
        float s2 = 0.0f;            ///< pitch smoother: the pulse increment now
        float vibratoPhase = 0.0f;  ///< -pi..pi
        float vibratoStep = 0.0f;
        float depth = 0.0f;
        float jitter = 0.0f;
        float pulsePhase = 0.0f; ///< falls by the increment; a pulse where it crosses 0
        SampleHistory16 pulses;
        float flow = 0.0f;
        float glottal = 0.0f;
        float glottalCoefficient = 0.0f;
        float glottalTarget = 0.0f;
        float noise = 0.0f; ///< the noise smoother's state
        float noiseCoefficient = 0.0f;
        float breathScale = 0.0f;
        float buzzScale = 0.0f;
        float nose = 0.0f;
        float nasalA = 0.0f, nasalB = 0.0f, nasalPrevious = 0.0f, nasalCoefficient = 0.0f;
        float body = 0.0f, bodyCoefficient = 0.0f;
        float amplitude = 0.0f, amplitudeRate = 0.0f, amplitudeTarget = 0.0f;
    };

    VocalCords(kxDSP_Parent* parent, kxStreamInfo* info);
    ~VocalCords() override;

    /** Keeps the stream, gives every voice back, forgets keys, pressure, pedal and bend,
        and applies every parameter again. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Without voices it returns at once; otherwise it clears kxProcessOutputSilent and
        adds every voice into the first two outputs at the offset. */
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    /** Notes, bend, controllers and channel pressure, as library records or raw MIDI of
        any channel; false for anything else. */
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;

    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    Voice* firstVocalVoice() const noexcept { return static_cast<Voice*>(head); }
    const NoteStack& getNoteStack() const noexcept { return noteStack; }
    bool isMono() const noexcept { return mono; }
    bool isSustainOn() const noexcept { return sustain; }
    float getBendFactor() const noexcept { return bendFactor; }
    float getPressure() const noexcept { return pressure; }

private:
    void noteOn(const Q7MidiRecord& record) noexcept;
    void noteOff(std::int32_t key, bool cut) noexcept;
    void controller(std::int32_t number, std::int32_t value) noexcept;
    void startVoice(std::int32_t key, std::int32_t velocity) noexcept;
    /** Moves a sounding voice to another key without restarting it. */
    void retune(Voice& voice, std::int32_t key, std::int32_t velocity) noexcept;
    void endNote(Voice& voice) noexcept;
    void cutNote(Voice& voice) noexcept;
    float levelTargetFor(float velocitySquared) const noexcept;
    void refresh(Voice& voice) noexcept;
    bool renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept;

    NoteStack noteStack;
    float sampleTime = 1.0f / 44100.0f;
    std::int32_t changeCounter = 0;
    bool sustain = false;
    float pressure = 0.0f;
    float bendFactor = 1.0f;
    float noiseCoefficient = 0.0f;

    // The parameters as the voices use them.
    bool mono = false;
    std::int32_t octave = 0;
    float scoop = 1.0f; ///< q: the pitch factor of a scoop
    float jitter = 0.0f;
    float vibratoStep = 0.0f; ///< radians per control step
    float vibratoDepth = 0.0f;
    float pressureDepth = 0.0f;
    float bright = 0.0f;
    float keyBright = 0.0f;
    float velocityBright = 0.0f;
    float velocityLevel = 0.0f;
    float breathScale = 0.0f; ///< per unit of a uniform random value in [0, 1)
    float buzzScale = 0.0f;
    float nose = 0.0f;
    float bodyCoefficient = 0.0f;
};

} // namespace Fenn::Q7M
