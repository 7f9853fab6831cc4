#pragma once

#include <array>
#include <cstdint>

#include "dspblocks/filters/AnalogLadderFilter.h"
#include "dspblocks/filters/AnalogLadderFilterPair.h"
#include "dspblocks/shaping/AntialiasedClipper.h"
#include "dsplib/patch/synth/Envelope.h"
#include "dspblocks/filters/Korg35FilterPair.h"
#include "dspblocks/filters/SmoothedBiquad.h"
#include "dspblocks/filters/SmoothedOnePole.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/voices/Q7Voice.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Matrix.h"
#include "dsplib/instruments/deverozorozaz2/ModLfo.h"
#include "dsplib/instruments/deverozorozaz2/oscillator/ModernAnalogOscillator.h"
#include "dsplib/instruments/shared/DeveroZorozaZ2PhaserFilter.h"
#include "dsplib/instruments/shared/Lfo.h"
#include "dsplib/instruments/shared/ModernAnalogFilter.h"
#include "dsplib/instruments/shared/RandomMod.h"
#include "dsplib/instruments/shared/VoiceDspUtilities.h"

namespace Fenn::Q7M {

class DeveroZorozaZ2;

/**
    One note of DeveroZorozaZ2, a record of the patch's voice pool: two oscillators, the
    mixer with the filter feedback and drive, filter 1 (ladder, Sallen, SVF, comb, phaser,
    bell) and filter 2 (hybrid ladder, Sallen), the post mixer and the amplifier, with a
    control tick every 32 samples for envelopes, modulators, the matrix, glide and
    coefficients. It renders at the instrument's internal rate and adds into its buffers.
    The largest record of the collection (two 4000-float comb lines and two oscillator
    banks): a patch that hosts this instrument sizes its pool for it.

    Threads: the instrument's audio thread only; nothing allocates.
*/
class DeveroZorozaZ2Voice : public Q7Voice
{
public:
    static constexpr std::int32_t combLength = 4000;
    static constexpr std::int32_t controlPeriod = 32;

    /** Prepares the voice for event e (Voice::start of the note handling). */
    void start(const Q7MidiRecord& e, DeveroZorozaZ2& synth, bool glide, std::int32_t u, std::int32_t marker,
               std::int32_t mode) noexcept;
    /** Moves a sounding voice legato to e's note; envelopes and modulators keep running. */
    void retrigger(const Q7MidiRecord& e, bool glide) noexcept;
    /** Key up: releases envelopes (2 and 3 fast when forced) and the step modulators. */
    void release(bool force) noexcept;
    /** Adds n samples into left and right; false once envelope 2 has ended. */
    bool render(float* left, float* right, std::int32_t n) noexcept;

    /** Per-note bend (ln units) and per-note expression kind (0 pressure, 1 control). */
    void setNoteBend(float b) noexcept { noteBend = b; }
    void setExpression(std::int32_t kind, float value) noexcept
    {
        expression[static_cast<std::size_t>(kind)] = value;
        expressionActive[static_cast<std::size_t>(kind)] = true;
    }
    std::int32_t note() const noexcept { return key; }
    std::int32_t serial() const noexcept { return noteSerial; }
    std::int32_t unisonMode() const noexcept { return mode; }
    std::int32_t unisonDelayCount() const noexcept { return delayCount; }
    float amplitude() const noexcept { return amp; }
    float slopeValue() const noexcept { return slope.value; }
    float gainLeft() const noexcept { return ampLeft; }
    float gainRight() const noexcept { return ampRight; }
    float filter1Cutoff() const noexcept { return cutoffFraction[0]; }
    float filter2Cutoff() const noexcept { return cutoffFraction[1]; }
    float combDelay() const noexcept { return comb[0].delay; }
    float feedbackSignal(std::int32_t channel) const noexcept { return feedback[static_cast<std::size_t>(channel)]; }
    float destination(std::int32_t d) const noexcept { return dst[static_cast<std::size_t>(d)]; }
    const ModLfo& modLfo(std::int32_t m) const noexcept { return modLfos[static_cast<std::size_t>(m)]; }
    float velocityAmplitude() const noexcept { return velocityAmp; }
    float pitch(std::int32_t which) const noexcept { return glides[static_cast<std::size_t>(which)].current; }
    std::int32_t filter1Mode() const noexcept { return mode1; }
    /** Envelope k's (0..2) stage (EnvelopeParams numbering). */
    std::int32_t envelopeStage(std::int32_t k) const noexcept
    {
        return envelopes[static_cast<std::size_t>(k)].getStage();
    }
    /** The peak gain the bell models were last given. */
    float bellPeakGain() const noexcept { return bellGain; }
    /** The oscillators' running factors (1, 2 or 4). */
    std::int32_t oversamplingFactor(std::int32_t k) const noexcept { return factors[static_cast<std::size_t>(k)]; }

    /** Oscillator 1's exported FM and ring blocks fitted from its factor to oscillator 2's,
        as the stage reseeding maps them; oscillator 2 reads entry 0 when its factor is 1. */
    static void fitBlocks(std::int32_t from, std::int32_t to, const float* fm, const float* ring, float (&fmOut)[4],
                          float (&ringOut)[4]) noexcept;

    /** The SVF's coefficients for cutoff f (fraction of the rate) and resonance r. */
    struct Svf
    {
        float a = 0.0f, b = 0.0f, e = 0.0f, d = 2.0f, mode = 0.0f, bpx = 0.0f;
        void design(float f, float r) noexcept;
        /** One sample through state (band, low). */
        float process(float x, float& band, float& low) const noexcept;
    };

    /** Pan gains of a pan value x (0..1): 1 on the near side, the square law on the far one. */
    static void panGains(float x, float& left, float& right) noexcept;

private:
    struct Glide
    {
        float start = 0.0f, end = 0.0f, current = 0.0f;
    };
    struct Lane
    {
        float value = 0.0f, step = 0.0f;
    };
    struct Comb
    {
        std::array<float, combLength> line{};
        std::int32_t write = 0;
        float delay = 1.0f, feedback = 0.0f, dc = 0.0f, dcCoefficient = 0.0f, level = 1.0f;
        float up = 0.0f, down = 0.0f;
        float process(float x) noexcept;
    };
    struct Slope
    {
        std::int32_t stage = 0;
        float phase = 0.0f, start = 0.0f, value = 0.0f;
    };
    struct Route
    {
        float* target = nullptr;
        const float* source = nullptr;
        std::int32_t curve = 0;
        bool controllerTimesDepth = false;
    };

    void controlTick() noexcept;
    // The control tick's steps, in its order.
    /** The three envelopes and the spike envelope as sources. */
    void tickEnvelopes(const DeveroZorozaZ2Parameters::Settings& s) noexcept;
    /** The knobs and pressures the voice glides to, a tick's step nearer. */
    void smoothControls(const DeveroZorozaZ2& o, const DeveroZorozaZ2Parameters::Settings& s) noexcept;
    /** The slope envelope a tick of tickMs milliseconds on, as a source. */
    void tickSlope(const DeveroZorozaZ2Parameters::Settings& s, float tickMs) noexcept;
    /** The note's, the controllers' and the sequencer's values as sources. */
    void readPlayingSources(const DeveroZorozaZ2& o) noexcept;
    /** The LFOs, the modulation LFOs and the random modulators a tick on, as sources. */
    void tickModulators(DeveroZorozaZ2& o) noexcept;
    /** Every destination at its unmodulated value, before the routes and slots add to them. */
    void setDestinationBases(const DeveroZorozaZ2Parameters::Settings& s) noexcept;
    /** The glides, the oscillators' pitches and the modulators' rates from the destinations. */
    void updatePitches(DeveroZorozaZ2& o, const DeveroZorozaZ2Parameters::Settings& s, float rate) noexcept;
    /** The output's amplitude ramps (level and pan) and the mixer's gains per channel. */
    void updateAmplitudeAndMix() noexcept;
    /** The oscillators' modulated shape, FM and low-pass settings. */
    void updateOscillators(const DeveroZorozaZ2Parameters::Settings& s) noexcept;
    /** The envelopes' modulated times, taken once at the note's first tick. */
    void setEnvelopeTimes(DeveroZorozaZ2& o) noexcept;
    /** Hands the instrument this voice's modulated values less the knobs (the display keys). */
    void publishDisplay() noexcept;
    void setUpRoutes() noexcept;
    void applyRoute(std::int32_t which, bool enabled, float controller) noexcept;
    void computeActiveSlots() noexcept;
    void applySlots(bool noteStartPass) noexcept;
    float controlSourceValue(std::int32_t n) const noexcept;
    void updateLanes(float factor, bool snap) noexcept;
    void filterCoefficients() noexcept;
    void primeFilters(float c) noexcept;
    float drive(float x, std::int32_t channel, bool post) noexcept;
    float filter1(float x, std::int32_t channel) noexcept;
    /** Both channels; the hybrid ladders run in the render loop's lanes. */
    void filter2(AnalogLadderFilterPair& ladderLanes, float xL, float xR, float& yL, float& yR) noexcept;

    DeveroZorozaZ2* synth = nullptr;
    std::int32_t mode = -1;
    std::int32_t marker = 1;
    std::int32_t noteSerial = 0;
    std::int32_t unisonIndex = 0;
    float velocity = 0.0f;
    float keyPosition = 0.0f;
    float velocityAmp = 1.0f;
    float noteAlt = 1.0f;
    float noteBend = 0.0f;
    std::array<float, 2> expression{}, expressionSmoothed{};
    std::array<bool, 2> expressionActive{};
    float pressure = 0.5f;

    std::array<Glide, 3> glides{};
    float glideTime = 0.0f, glideProgress = 0.0f, glideDuration = 0.0f;
    std::int32_t glideCurve = 0;
    std::array<float, 2> detune{}, oscillatorPitch{};

    std::array<ModernAnalogOscillator, 2> oscillators{};
    std::array<std::int32_t, 2> factors{{1, 1}};
    std::array<float, 2> periods{};

    std::array<Envelope, 3> envelopes{};
    Slope slope;
    float spikeMs = 0.0f;
    std::array<Lfo, 2> lfos{};
    Lfo vibrato{};
    std::array<ModLfo, 2> modLfos{};
    std::array<RandomMod, 2> randoms{};
    std::array<bool, 2> globalRandom{};

    std::array<float, DeveroZorozaZ2Matrix::numSources> src{};
    std::array<float, DeveroZorozaZ2Matrix::numDestinations> dst{};
    std::array<bool, DeveroZorozaZ2Matrix::numSlots> active{};
    std::int32_t lastActive = -1;
    std::uint32_t seenChanges = 0;
    std::array<Route, 4> routes{};
    float routeVolume = 1.0f, routePan = 0.5f, routePitch = 1.0f;
    std::array<float, 2> routeCutoff{};
    std::array<float, 4> macros{};

    float c10 = 0.0f;
    std::array<float, 2> reso{};
    float svfMode = 0.0f, svfBpx = 0.0f;
    std::array<float, 9> pans{}; ///< osc1, sub1, ring, noise, osc2, sub2, feedback, filter 1, filter 2
    std::array<float, 3> driveValues{};
    std::array<float, 2> seqControl{};
    std::array<float, 2> cutoffKnob{};

    enum LaneIndex : std::int32_t
    {
        LaneOsc1 = 0,
        LaneSub1,
        LaneRing,
        LaneNoise,
        LaneOsc2,
        LaneSub2,
        LaneFeedback,
        LanePost,
        LaneOut1,
        LaneOut2,
        LaneMaster,
        LaneFilter1Post,
        LaneFilter2Post,
        NumLanes
    };
    std::array<Lane, NumLanes> lanes{};
    std::array<std::array<float, 2>, 9> mixGains{}; ///< same order as pans
    float amp = 0.0f;
    float ampLeft = 0.0f, ampRight = 0.0f, ampLeftStep = 0.0f, ampRightStep = 0.0f;

    // Filter section.
    bool preDrive = true;
    std::array<float, 2> emphasis{};
    float emphasisCoefficient = 0.0f;
    std::array<AntialiasedClipper, 2> clippers{};
    std::int32_t mode1 = 0, mode2 = 0;
    std::array<ModernAnalogFilter, 2> ladders{};
    std::array<Korg35FilterPair, 2> sallen1{}, sallen2{};
    std::int32_t sallenOutput1 = 1, sallenOutput2 = 1;
    Svf svf;
    std::array<float, 2> svfBand{}, svfLow{};
    std::array<Comb, 2> comb{};
    std::array<DeveroZorozaZ2PhaserFilter, 2> phasers{};
    SmoothedBiquad bell;
    std::array<AnalogLadderFilter, 2> hybrid{};
    KneeClipParams distortion{};
    std::array<float, 2> distortionPrevious{};
    std::array<float, 2> cutoffFraction{};
    std::array<float, 2> lnCutoffs{}; ///< ln Hz of both cutoffs before the limit
    float bellGain = 1.0f;
    std::array<std::int32_t, 2> input1{}, input2{};
    std::array<std::int32_t, 2> envelopeSelect{};
    std::int32_t feedbackSource = 0;
    bool feedbackInvert = false;
    SmoothedOnePole feedbackHighpass;
    KneeClipParams feedbackClip{};
    std::array<float, 2> feedbackPrevious{};
    std::array<float, 2> feedback{};
    std::array<float, 18> slots{};
    std::array<float, 2> postOut{};

    std::int32_t countdown = 1;
    std::int32_t displayCountdown = 1;
    std::int32_t displayReload = 1;
    bool displayDue = false;
    std::int32_t delayCount = 0;
    bool firstTick = true;
    std::int32_t tickIndex = 0;
    std::int32_t postSelect = 0;
};

} // namespace Fenn::Q7M
