#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/filters/SmoothedOnePole.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dsplib/instruments/fmbass/FMBassNoise.h"
#include "dsplib/instruments/shared/Lfo.h"
#include "dsplib/instruments/shared/ModernAnalogFilter.h"
#include "dsplib/instruments/shared/RandomMod.h"
#include "dsplib/instruments/shared/SimpleOscillator.h"

namespace Fenn::Q7M {

class Q7Patch;

/**
    A polyphonic FM bass on the sample-stamped synth template: twelve voices played in
    unison stacks of up to six. A voice sounds a fundamental with its sub-octave and
    octave, a harmonic part of two hard-synced sine operators sweeping from "Freq 1"
    toward "Freq 2" within each cycle (shaped, crossfaded and amplitude-shaped once per
    cycle), an optional kick-in chirp that hands over to it in phase, coloured noise, and
    a stereo pair of ladder filters; six envelopes, a pitch envelope, an LFO and a random
    modulator move it. Registered as "FMBass" (an instrument); every note costs 41.

    Threads: as the template. process, midiEvent and setParameter on the audio thread;
    the bulk keys "opbs"/"opas" from any thread.
*/
class FMBass : public Q7VyxSynth<12, 6>
{
public:
    /** The parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Harm1 = 0,        ///< "Freq 1": operator start frequency, 10..16000 Hz
        Harm2,            ///< "Freq 2": where the operators sweep to within a cycle
        HarmSlope,        ///< "Freq Slope": how fast they get there
        HarmKeytrack,     ///< "Freq Keytrack": operator frequencies follow the key
        HarmWave,         ///< "AM Shape": "Saw|Sine|Tri" amplitude shape per cycle
        HarmShape,        ///< "AM Soft/Hard"
        HarmShapeEnvDec,  ///< "AM S/H Env Dec"
        HarmShapeEnvDep,  ///< "AM S/H Env Dep"
        HarmDist,         ///< "Distortion" of the operators
        DistAtt,          ///< "Dist Attack"
        DistDec,          ///< "Dist Decay"
        DistSus,          ///< "Dist Sustain"
        HSpikeDist,       ///< "Dist Kick-In": the chirp is distorted too
        NoiseLev,         ///< "Noise Lev"
        NoiseAtt,         ///< "Noise Att"
        NoiseDec,         ///< "Noise Dec"
        NoiseCol,         ///< "Noise Colour": "Pink|White|Blue|Violet"
        NoiseStereo,      ///< "Noise Stereo": on for any value above 0
        SubLevel,         ///< "Sub Vol"
        FundVol,          ///< "Fund Vol"
        OctVol,           ///< "Octave Vol"
        SpikeOn,          ///< "Kick-In On": a chirp starts the note
        HSpikeLen,        ///< "Kick-In Length", 0.5..50 ms
        HSpikeFreq,       ///< "Kick-In Freq": where the chirp starts
        HSpikeLev,        ///< "Kick-In Level"
        HSpikeKeyT,       ///< "Kick-In KeyT"
        FMode,            ///< "Filter Mode": "LP24|LP18|LP12|LP6|HP24|HP12|BP24|BP12"
        FCutoff,          ///< "Filter Cutoff", 20 Hz..40 kHz
        FReso,            ///< "Filter Reso"
        FEnv,             ///< "Filter Env": bipolar envelope depth
        FKeyT,            ///< "Filter KeyT"
        HarmEnvOn,        ///< "FM Env On"
        HAtt,             ///< "FM Env Att"
        HDec,             ///< "FM Env Dec"
        HSus,             ///< "FM Env Sus"
        HRel,             ///< "FM Env Rel"
        HEnvDepth,        ///< "FM Env Depth"
        HModDest,         ///< "Env FM Mod Dest": "Harm 1|Harm 2"
        AAtt,             ///< "Amp Att"
        ADec,             ///< "Amp Dec"
        ASus,             ///< "Amp Sus"
        ARel,             ///< "Amp Rel"
        FAtt,             ///< "Filter Att"
        FDec,             ///< "Filter Dec"
        FSus,             ///< "Filter Sus"
        FRel,             ///< "FIlter Rel"
        PitchEnvInitLev,  ///< "Pitch Env Init-Lev"
        PitchEnvInitTime, ///< "Pitch Env Init-Time"
        PitchEnvSlope,    ///< "Pitch Env Slope"
        PitchEnvSlopeRel, ///< "Pitch Env Slope Rel"
        LFOVibDep,        ///< "LFO Vib Depth"
        LFOHarmDep,       ///< "LFO FM Depth"
        LFOFiltDep,       ///< "LFO Filt Depth"
        LFOSync,          ///< "LFO Sync"
        LFORate,          ///< "LFO Rate": Hz, or a division when synced
        LFOShape,         ///< "LFO Shape"
        LFOTriggerMode,   ///< "LFO Trigger Mode"
        LFOFade,          ///< "LFO Fade"
        HLFOModDest,      ///< "LFO FM Mod Dest"
        LFOMW,            ///< "LFO MW": the mod wheel scales the LFO
        Velo2Amp,         ///< "Velo to Amp"
        Velo2Harm,        ///< "Velo to FM"
        Velo2Filter,      ///< "Velo to Filter"
        Velo2Spike,       ///< "Kick-In Velocity"
        HVeloModDest,     ///< "FM Velo Mod Dest"
        RandMode,         ///< "Rand Mode"
        RandRate,         ///< "Rand Rate": a time, or a division when synced
        RandFade,         ///< "Rand Fade"
        RandSmooth,       ///< "Rand Smooth"
        RandDrift,        ///< "Rand Drift"
        RandFiltDep,      ///< "Rand Filt Depth"
        RandHarmDep,      ///< "Rand FM Depth"
        HRandModDest,     ///< "Rand FM Mod Dest"
        GlideTime,        ///< "Glide Time", up to 100 s
        GlideMode,        ///< "Glide Mode": "Off|Legato|On"
        BendRangeDown,    ///< "PW Range Down": the patch's bend range, 0..24
        BendRangeUp,      ///< "PW Range Up"
        Transpose,        ///< "Transpose", -24..+24 semitones
        Polyphony,        ///< "Polyphony": "Legato|Retrigger|2|3|4|5|6"
        Unison,           ///< "Unison"
        UnisonVoices,     ///< "Unison Voices": "2|4|6"
        UnisonDetune,     ///< "Unison Detune"
        UnisonSpread,     ///< "Unison Spread"
        MasterVol,        ///< "Master Vol"
        Reserv1,          ///< rows 84..93 are stored and do nothing
        Reserv10 = Reserv1 + 9,
        NumParameters
    };

    static constexpr std::int32_t numVoices = 12;
    static constexpr std::int32_t voiceCost = 41;

    /** What parameterChanged makes of the values; the voices read it. */
    struct Settings
    {
        float harm1 = 0.4f, harm2 = 0.15f, harmSlope = 0.0f, harmKeytrack = 0.0f;
        std::int32_t harmWave = 1;
        float harmShape = 0.0f, harmShapeEnvDec = 0.0f, harmShapeEnvDep = 0.3f;
        float distortion = 0.0f, distAttack = 0.0f, distDecay = 0.0f, distSustain = 0.0f;
        bool distKickIn = false;
        float noiseLevel = 0.0f, noiseAttack = 0.0f, noiseDecay = 0.0f;
        std::int32_t noiseColour = 0;
        bool noiseStereo = true;
        float subLevel = 0.0f, fundLevel = 0.5f, octaveLevel = 0.0f;
        bool kickInOn = true;
        float kickInLength = 100.0f; ///< samples
        float kickInFreq = 632.0f;   ///< Hz
        float kickInLevel = 0.5f, kickInKeytrack = 0.0f;
        std::int32_t filterMode = 0;
        float filterCutoff = 1.0f, filterReso = 0.0f, filterEnv = 0.0f, filterKeytrack = 0.0f;
        bool fmEnvOn = true;
        float fmAttack = 0.0f, fmDecay = 0.0f, fmSustain = 0.0f, fmRelease = 0.0f, fmEnvDepth = 0.0f;
        std::int32_t fmEnvDest = 0;
        float ampAttack = 0.0f, ampDecay = 0.0f, ampSustain = 1.0f, ampRelease = 0.0f;
        float filterAttack = 0.0f, filterDecay = 0.0f, filterSustain = 0.0f, filterRelease = 0.0f;
        float pitchInitLevel = 0.0f, pitchInitSteps = 0.1f;
        float pitchSlopeSteps = 30100.0f, pitchReleaseSteps = 10020.0f;
        bool pitchSlopeFalling = false, pitchReleaseFalling = false;
        float lfoVibDepth = 0.0f, lfoFmDepth = 0.0f, lfoFilterDepth = 0.0f;
        std::int32_t lfoFmDest = 0;
        bool lfoModWheel = true;
        float veloAmp = 1.0f, veloFm = 0.0f, veloFilter = 0.0f, veloKickIn = 0.0f;
        std::int32_t veloFmDest = 1;
        float randFilterDepth = 0.0f, randFmDepth = 0.0f;
        std::int32_t randFmDest = 0;
        float glideCoefficient = 1.0f;
        std::int32_t glideMode = 1;
        std::int32_t transpose = 0;
        bool unison = false;
        std::int32_t unisonVoices = 2;
        float unisonGain = 1.0f, unisonDetune = 0.25f, unisonSpread = 1.0f;
        float masterVolume = 2.0f;
    };

    /** One level that runs toward a target with a coefficient; attacks switch to their decay at 1. */
    struct Envelope
    {
        enum Stage : std::int32_t
        {
            Attack = 0,
            Decay,
            Release,
        };
        float value = 0.0f;
        float switchLevel = 999.9f;
        float target = 0.0f;
        const float* coefficient = nullptr;
        const float* decay = nullptr;   ///< after the switch
        const float* sustain = nullptr; ///< what the decay runs to
        std::int32_t stage = Release;

        void startAttack(const float* attack, const float* decay_, const float* sustain_) noexcept
        {
            value = 1e-6f;
            switchLevel = 1.0f;
            target = 1.5f;
            coefficient = attack;
            decay = decay_;
            sustain = sustain_;
            stage = Attack;
        }
        void release(const float* coefficient_) noexcept
        {
            coefficient = coefficient_;
            target = 0.0f;
            switchLevel = 999.9f;
            stage = Release;
        }
        void step() noexcept
        {
            if (stage == Decay)
                target = *sustain;
            value += (target - value) * *coefficient;
            // A level decaying to 0 would end in subnormals, slow to compute, long after it is silent.
            if (value < 1e-30f && value > -1e-30f)
                value = 0.0f;
            if (value > switchLevel)
            {
                value = 1.0f;
                switchLevel = 999.9f;
                coefficient = decay;
                target = *sustain;
                stage = Decay;
            }
        }
    };

    /** One voice of a note (a stack of unison holds up to six). */
    class Voice : public Q7VyxSynthVoiceBase
    {
    public:
        Voice() noexcept = default;

        void start(const Q7MidiRecord& record) noexcept override;
        void retrigger(const Q7MidiRecord& record) noexcept override { start(record); }
        /** Takes the new note without restarting (glides unless the glide is off). */
        void legato(const Q7MidiRecord& record) noexcept override;
        void glideTo(const Q7MidiRecord& record) noexcept override { legato(record); }
        void release(const Q7MidiRecord& record) noexcept override;
        /** The amplitude falls within about half a millisecond. */
        void fastRelease() noexcept override;
        bool render(float* left, float* right, std::int64_t frames) noexcept override;
        /** The amplitude envelope, plus 1 while the key is held. */
        float level() const noexcept override { return amp.value + (gate ? 1.0f : 0.0f); }

        /** Whether a note start glides from the last note (glide "On", or "Legato" while legato). */
        bool glideWanted() const noexcept;

        FMBass* owner = nullptr;
        // Pitch, natural-log units with 0 at note 84.
        float targetPitch = 0.0f;
        float glidePitch = 0.0f;
        float sampleRate = 44100.0f;
        float frequency = 523.25116f;
        float velocityCurve = 1.0f;
        float normalisedVelocity = 1.0f;
        Lfo lfo;
        RandomMod random;
        float lfoValue = 0.0f;
        float randomValue = 0.0f;
        float fundamentalPhase = 0.0f, subPhase = 0.0f, octavePhase = 0.0f;
        float phaseA = 0.0f, phaseB = 0.0f;
        float base1 = 0.0f, mod1 = 0.0f, base2 = 0.0f, mod2 = 0.0f;
        float currentA = 0.0f, currentB = 0.0f;
        std::int32_t envDest = 0, veloDest = 1, lfoDest = 0, randDest = 0;
        std::int32_t wave = 1;
        float power = 1.0f;
        float powerCoefficient = 0.0f;
        SimpleOscillator shape;
        ModernAnalogFilter filterLeft, filterRight;
        SmoothedOnePole amLowpass;
        SmoothedOnePole highpass;
        float smoothedCutoff = 1.0f;
        // The last filter design's inputs and the exponentials of the last pitch and cutoff.
        float lastCutoff = -1.0e30f, lastReso = -1.0e30f;
        float lastLogCutoff = -1.0e30f, cutoffExponential = 0.0f;
        float lastPitchExponent = -1.0e30f, pitchExponential = 0.0f;
        float smoothedReso = 0.0f;
        float resoCoefficient = 0.0f;
        FMBassNoise noiseLeft, noiseRight;
        bool stereoNoise = true;
        Envelope fm, amp, amShape, dist, filter, noise;
        float pitchOffset = 0.0f;
        std::int32_t pitchStage = 0;
        float pitchAccumulator = 0.0f;
        float pitchReleaseStart = 0.0f;
        float ampFactor = 1.0f, fmFactor = 1.0f;
        float leftGain = 1.0f, rightGain = 1.0f;
        std::int32_t unisonIndex = 0;
        float detune = 0.0f;
        float fundLevel = 0.0f, subLevel = 0.0f, octaveLevel = 0.0f, masterLevel = 0.0f;
        std::int32_t controlCounter = 0;
        std::int32_t controlLength = 32;
        // The kick-in chirp.
        bool kickFinished = true;
        bool kickPending = false;
        bool kickActive = false;
        bool kickEnabled = false;
        float kickStart = 0.0f, kickSpan = 0.0f, kickRate = 0.0f, kickElapsed = 0.0f;
        float kickScale = 0.0f, kickRatio = 1.0f, kickPhase0 = 0.0f, kickLevel2 = 1.0f, kickCurve = 0.0f;
        bool firstSample = false;

    private:
        void takeNote(const Q7MidiRecord& record) noexcept;
        void controlStep(std::int64_t sampleIndex) noexcept;
        void startKickIn(float keyFactor) noexcept;

        /** One sample of the tone before the mixer: the partials, the harmonic shape and the operators' pair. */
        struct Partials
        {
            float fundamental = 0.0f, sub = 0.0f, octave = 0.0f;
            /** The shape that modulates the operators' amplitude, and their sample. */
            float shape = 0.0f, operators = 0.0f;
        };
        // The render loop's steps, one sample each.
        /** The glide and the pitch's exponential: the oscillators' frequency, held below maxFrequency. */
        float nextFrequency(const Settings& s, float fs, float pitchTarget, float bend, float maxFrequency) noexcept;
        /** The kick-in chirp in the operators' place, scaled by its level curve. */
        void kickInSample(const Settings& s, float fs, float keyFactor, Partials& out) noexcept;
        /** The partials, the harmonic shape and the operators at frequency f. */
        void toneSample(const Settings& s, float dt, float f, float shapeAmount, float keyFactor,
                        Partials& out) noexcept;
        /** The partials' phases a step on; true when the fundamental's wrapped. */
        bool advancePhases(float step) noexcept;
        /** The harmonic shape of the wave and its cycle mark (at or above 0 where a cycle starts). */
        float harmonicShape(float f, float shapeAmount, bool wrapped, float fundamental, float& mark) noexcept;
        /** The operators back at phase 0 with their modulated frequencies, at a cycle's start. */
        void restartOperators(const Settings& s) noexcept;
        /** The two operators' sample, their blend by their frequency ratio; their phases move on. */
        float operatorSample(const Settings& s, float keyFactor, float dt) noexcept;
        /** The cutoff a step nearer its target, and the filters' design when it moved. */
        void followCutoff(const Settings& s, float dt, float cutoffCoefficient) noexcept;
    };

    FMBass(kxDSP_Parent* parent, kxStreamInfo* info);
    ~FMBass() override;

    /** Caches the rate and tempo, re-applies every parameter, starts the global LFO and
        resets the controllers; sounding voices keep playing. */
    bool setStreamInfo(kxStreamInfo* info) override;
    /** The rows whose type follows a switch (LFO Rate, Rand Rate) answer this instance's current type. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    void parameterChanged(std::int64_t index, float value) override;
    /** The mod wheel (1) and expression (11); other controllers change nothing. */
    void controlChange(const Q7MidiRecord& record) override;
    void resetAllControllers() override;
    void pitchBend(const Q7MidiRecord& record) override;
    void tempoChangedHook() override;

    const Settings& settings() const noexcept { return internal; }
    float getModWheel() const noexcept { return modWheel; }
    float getExpression() const noexcept { return expression; }
    float getBendSemitones() const noexcept { return bendSemitones; }
    bool isMonoLegato() const noexcept { return legatoMode; }
    const Voice& getVoice(std::int32_t i) const noexcept { return voices[static_cast<std::size_t>(i)]; }
    const UnisonVoiceManager<12, 6>& getUnisonManager() const noexcept { return unisonManager; }
    const LfoParams& getLfoParams() const noexcept { return lfoParams; }
    const RandomModParams& getRandomParams() const noexcept { return randomParams; }

protected:
    bool renderVoices(float** inputs, float** outputs, std::int64_t frames, std::int64_t offset) noexcept override;

private:
    friend class Voice;

    /** The coefficient of a decay or release knob x: a time constant of 44.1·10^(-2.5(1 - y|y|)) s, y = 2x - 1. */
    float decayCoefficient(float x) const noexcept;
    /** The coefficient of an attack of T seconds. */
    float attackCoefficient(float seconds) const noexcept;
    void applyPolyphony() noexcept;

    Q7Patch* patch = nullptr;
    Settings internal;
    float fs = 44100.0f;
    float dt = 1.0f / 44100.0f;
    float logReference = 0.0f; ///< ln(523.25116 / fs)
    float beatsPerSample = 0.0f;
    float tempo = 120.0f;
    float modWheel = 0.0f;
    float bendValue = 0.0f;
    float bendSemitones = 0.0f;
    float expression = 1.0f;
    float lastNotePitch = 0.0f;
    bool hasLastNote = false;
    std::int32_t controlStepLength = 32;
    float slowRelease = 0.0f;
    float fastReleaseCoefficient = 1.0f;
    float rampFactor = 1.0f;
    LfoParams lfoParams;
    Lfo globalLfo;
    RandomModParams randomParams;
    std::array<Voice, numVoices> voices;
    kxParameterInfo descriptors[NumParameters];
};

} // namespace Fenn::Q7M
