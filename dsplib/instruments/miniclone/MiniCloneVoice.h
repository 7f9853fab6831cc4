#pragma once

#include <cstdint>

#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/instruments/miniclone/MiniCloneEnvelope.h"
#include "dspblocks/oscillators/MiniCloneOscillators.h"

namespace Fenn::Q7M {

class MiniClone;

/**
    One sounding note of the MiniClone: three oscillators and a noise source through a
    mixer with output feedback, a 4-pole ladder low-pass ("Modern": two passes with a
    shaped feedback; "Classic": zero-delay feedback), a VCA on the amplitude envelope and
    a DC blocker, with glide, analog drift and the instrument's two-source modulation.
    The record comes from the patch's pool, built as this type when the instrument takes
    it; the instrument starts, retriggers, releases and retires it, owns its work buffers
    and keeps the working values it reads (targets come in at a control tick every 64
    samples).

    Threads: the instrument's rendering thread; nothing allocates.
*/
struct alignas(16) MiniCloneVoice : Q7Voice
{
    using Lanes = MiniCloneOscillators::Lanes;

    /** The voice's states (Q7Voice::state). */
    enum State : std::int32_t
    {
        Dead = 0,
        Released = 1,
        Sustained = 2, ///< the key is up, the pedal holds it
        Held = 4,
    };

    /** The modulation sources, in the order of the "Mod Source" menus. */
    enum Source : std::int32_t
    {
        Osc1 = 0,
        Osc2,
        Osc3,
        Lfo,
        Noise,
        AmpEnvelope,
        FilterEnvelope,
        Velocity,
        Pressure,
        Random,
        NumSources
    };

    /** A start: a voice just taken from the pool (mode −1 of setNote). */
    static constexpr std::int32_t freshStart = -1;

    std::int32_t startDelay = 0;         ///< samples to stay silent before the note sounds
    std::int32_t retriggerCountdown = 0; ///< samples until a deferred retrigger
    Q7MidiRecord pendingRetrigger;       ///< the record of that retrigger
    bool pendingRestart = false;         ///< whether it restarts the envelopes
    bool retriggerPending = false;       ///< a retrigger event waits in the instrument's ring
    MiniClone* instrument = nullptr;     ///< set by start; a voice without one is dead

    MiniCloneOscillators oscillators;
    MiniCloneEnvelope ampEnvelope;
    MiniCloneEnvelope filterEnvelope;

    float ladderStages[4] = {};   ///< the Modern ladder
    float ladderPrevious = 0.0f;  ///< its fourth stage, one sample before
    float ladderPredicted = 0.0f; ///< its first pass's fourth stage, one sample before
    float zdfStates[4] = {};      ///< the Classic ladder's integrators

    std::int32_t noiseColour = 0; ///< 0 white, 1 brown, 2 pink
    Lanes pinkState = Lanes(0.0f);
    float brownState = 0.0f;

    float dcCoefficient = 0.0f;
    float dcInput = 0.0f;
    float dcOutput = 0.0f;

    Lanes drift = Lanes(0.0f); ///< per oscillator, within +-0.0056
    Lanes driftPosition = Lanes(0.5f);
    Lanes driftVelocity = Lanes(0.0f);

    Lanes mixerCurrent = Lanes(0.0f);
    Lanes mixerTarget = Lanes(0.0f);
    bool mixerMoving = false;
    Lanes filterCurrent = Lanes(0.0f); ///< cutoff, resonance
    Lanes filterTarget = Lanes(0.0f);
    Lanes filterSpeeds = Lanes(0.0f);
    bool filterMoving = false;
    Lanes outputCurrent = Lanes(0.0f); ///< feedback, gain, volume, feedback drive
    Lanes outputTarget = Lanes(0.0f);
    bool outputMoving = false;

    float glideSemitones = 0.0f;
    float glideRatio = 1.0f;
    float glideSemitoneStep = 0.0f;
    float glideRatioStep = 0.0f;
    std::int32_t glideCount = -1; ///< samples of glide left; -1 when idle

    float vcaModulationState = 0.0f;
    float modSources[NumSources] = {};
    float lastOutput = 0.0f;      ///< before the output volume: the feedback source
    std::int32_t tickCounter = 0; ///< samples until the next control tick
    float frequency = 0.0f;       ///< Hz
    float detune = 0.0f;          ///< unison detune factor
    float pitch = 0.0f;           ///< semitones, as a note number

    /** Note set-up shared by start and retrigger (mode freshStart or 0). */
    void setNote(const Q7MidiRecord& event, std::int32_t mode, float startPitch, float glideSource,
                 float detuneFactor) noexcept;
    /** Starts a voice the instrument took from the pool, delay samples into the next rendering. */
    void start(const Q7MidiRecord& event, MiniClone& owner, std::int32_t delay, float startPitch, float glideSource,
               float detuneFactor) noexcept;
    /** Moves the sounding voice to a new note (now, or delay samples into the rendering). */
    void retrigger(const Q7MidiRecord& event, std::int32_t delay, bool restart) noexcept;
    /** The instrument's mixer, filter and output vectors as new smoothing targets. */
    void refreshTargets() noexcept;
    /** Adds count samples to both buffers; false once the amplitude envelope has finished. */
    bool render(float* left, float* right, std::int32_t count) noexcept;

private:
    bool renderSegment(float* left, float* right, std::int32_t position, std::int32_t n) noexcept;
    template <bool Classic>
    void renderSamples(float* left, float* right, std::int32_t position, std::int32_t n) noexcept;
    void controlTick() noexcept;
    void fillNoise(float* noise, std::int32_t n) noexcept;
};

} // namespace Fenn::Q7M
