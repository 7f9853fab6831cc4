#pragma once

#include <cstdint>

#include "dsplib/patch/synth/Envelope.h"
#include "dsplib/patch/synth/ModRoute.h"
#include "dsplib/patch/synth/Modulator.h"
#include "dsplib/patch/voices/Q7Voice.h"

namespace Fenn::Q7M {

class Q7Synth;

/**
    The voice of every Q7Synth instrument: what the instrument base keeps per voice to
    start it for a note, pass instrument changes to it and run its modulation once per
    control tick (32 samples). After a tick the instrument renders from pitch (a
    frequency ratio), cutoff (an angular frequency per sample), resonance and the
    stereo gains, which ramp by their steps over the next 32 samples.

    Instruments derive their own voice type from it (and build it in createVoiceIn).
    The voice's state (Q7Voice::state) follows the instrument base: 4 key held, 3 held
    by the sostenuto pedal, 2 by the sustain pedal, 1 releasing, 0 fast release.

    Threads: the thread that renders the instrument.
*/
class Q7SynthVoice : public Q7Voice
{
public:
    /** Routes: the patch's two shared routes, then up to 16 matrix rows. */
    static constexpr std::int32_t maxRoutes = 18;
    /** Release velocity of a note that ended without one (-2/126). */
    static constexpr float noReleaseVelocity = -2.0f / 126.0f;

    Q7SynthVoice() noexcept = default;

    Q7Synth* synth = nullptr;
    std::int32_t changeCountSeen = 0;   ///< the synth's change counter when the voice last took it
    std::int32_t matrixVersionSeen = 0; ///< the synth's route version the routes were built from

    std::int32_t tickCountdown = 1; ///< samples to the next control tick
    std::int32_t tickLength = 32;
    float tickInverse = 0.03125f;
    std::int32_t delayCountdown = 0; ///< samples before the voice starts to sound

    Modulator lfo1, lfo2, lfo3, lfo4; ///< the patch's LFO 1 and 2, the instrument's LFO 3 and 4
    Envelope filterEnvelope, ampEnvelope;

    float gainLeft = 0.0f, gainRight = 0.0f;         ///< stereo gains now
    float gainLeftStep = 0.0f, gainRightStep = 0.0f; ///< per sample over the current tick

    float pitch = 0.0f;  ///< after a tick: the frequency ratio
    float cutoff = 0.0f; ///< after a tick: angular frequency per sample
    float resonance = 0.0f;
    float amp = 0.0f;
    float pan = 0.0f;
    float ownPitchOffset = 0.0f; ///< the instrument's own pitch offset (log units)
    float pitchTarget = 0.0f;    ///< the note's pitch the glide heads for (log units)
    float glide = 0.0f;          ///< the gliding pitch (log units)
    float filterVelocityOffset = 0.0f;
    float resonanceOffset = 0.0f;
    float noteGain = 1.0f; ///< the zone gain the note arrived with
    float panOffset = 0.5f;

    // The synth's values as the voice last took them (updateVoice).
    float basePitchOffset = 0.0f;
    float baseCutoff = 0.0f;
    float baseResonance = 0.0f;
    float baseLevel = 0.0f;
    float basePan = 0.0f;
    float baseFilterEnvDepth = 0.0f;
    float baseFilterKeytrack = 0.0f;
    float baseGlideCoefficient = 1.0f;

    std::int32_t routeCount = 0;
    ModRoute routes[maxRoutes];

    // Modulation sources and destinations of the voice.
    float legato = 0.0f;          ///< 0 for the only held note, else 1
    float velocity = 0.0f;        ///< (v - 1) / 126
    float releaseVelocity = 0.5f; ///< (v - 1) / 126 of the note-off; negative when it had none
    float keyPitch = 0.0f;        ///< (key - 60) in log units
    float filterEnvOut = 0.0f;
    float ampEnvOut = 0.0f;
    float lfo1Out = 0.0f, lfo2Out = 0.0f, lfo3Out = 0.0f, lfo4Out = 0.0f;
    float zero = 0.0f;
    float constant = 1.0f;
    float random = 0.0f;
    float alternate = 0.0f; ///< kept by the instrument
    float sink = 0.0f;      ///< the "-" destination
    float delay = 0.0f;
    float busA = 0.0f, busB = 0.0f;
    float lfo3RateMod = 0.0f, lfo4RateMod = 0.0f;
    float keyPressure = 0.0f;
};

} // namespace Fenn::Q7M
