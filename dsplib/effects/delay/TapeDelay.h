#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/smoothing/BlockSmoothedValue.h"
#include "dsplib/effects/kit/DispatchedEffect.h"
#include "dsplib/effects/kit/SwitchedDescriptor.h"

namespace Fenn::Q7M {

/**
    A tape echo with four playback heads. The input, summed to mono, is driven into a
    saturating record stage and written onto a four-second tape loop that moves at the
    tape speed, disturbed by wow (a slow periodic drift) and flutter (smoothed random
    drift). Four heads at set distances behind the record head play the tape back with
    interpolation, each with its own level, pan and feedback; the bandwidth of the record
    and playback paths follows the tape speed. Five head layouts can be read as presets.

    Streams above 65 kHz run the tape at half (or a quarter of) their rate, so that its
    memory holds four seconds at any rate.
*/
class TapeDelay : public DispatchedEffect
{
public:
    /** Parameters, in the order hosts see them; Preset is hidden. */
    enum Parameter : std::int32_t
    {
        Sync = 0, ///< time in note divisions of the host tempo
        Time,     ///< 1..4000 ms (a head at 100 % at 15 ips), or a note division
        Speed,    ///< tape speed 0..15 ips; slower tape stretches every echo
        Input,    ///< drive into the record stage, 0 dB at the centre
        Output,   ///< level of the heads
        Feedback, ///< overall feedback, a loop gain of at most 0.7
        Highpass, ///< low cut of the record and playback paths, 20..2000 Hz
        Lowpass,  ///< bandwidth of record and playback at 15 ips (display 1..16 kHz)
        FlutRate, ///< flutter speed, 10..1000 Hz; slow flutter is deeper
        Flutter,  ///< flutter depth
        WowRate,  ///< wow speed, 0.1..20 Hz
        Wow,      ///< wow depth
        Mix,      ///< dry/wet: dry full up to the centre, wet full from it
        On1,
        Del1,
        Mix1,
        Pan1,
        Fbk1, ///< head 1: on, distance (% of the time), level, pan, feedback
        On2,
        Del2,
        Mix2,
        Pan2,
        Fbk2,
        On3,
        Del3,
        Mix3,
        Pan3,
        Fbk3,
        On4,
        Del4,
        Mix4,
        Pan4,
        Fbk4,
        Preset, ///< head layout that getData(33) hands out (hidden)
        NumParameters
    };

    static constexpr int numHeads = 4;
    static constexpr std::int32_t numMainParameters = 33;
    static constexpr std::int32_t headParameters = 5; ///< On, Del, Mix, Pan, Fbk

    /** tapLevelsInDecibels false: head levels are shown and mapped as percent (the FM
        instrument's effect slots); the bridge and the registry use decibels. */
    TapeDelay(kxDSP_Parent* parent, kxStreamInfo* info, bool tapLevelsInDecibels = true);
    ~TapeDelay() override;

    /** 'Q7zz': every head's feedback is limited to 0.25; answers true. Other keys false. */
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    /** Key 33: the stored preset's 20 head values (On, Del, Mix, Pan, Fbk of heads 1 to 4), 80 bytes. */
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    /** With kxTempoChanged: the base time and the head distances again. */
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;

    /** The rate the tape runs at (the stream's, halved while above 65 kHz). */
    float tapeRate() const noexcept { return tapeSampleRate; }
    /** Tape samples in the loop (four seconds at the tape rate). */
    std::int32_t tapeLength() const noexcept { return tapeSamples; }
    /** The base time T (tape samples, less 3) a head at 100 % sits behind the record head. */
    float baseTime() const noexcept { return base; }
    /** Tape samples per output sample the tape is heading for (1 at 15 ips). */
    float speedTarget() const noexcept { return speed.target; }
    /** The feedback a head is heading for. */
    float headFeedback(int head) const noexcept { return heads[static_cast<std::size_t>(head)].feedback.target; }

private:
    void applyParameter(std::int64_t index, float value) override;

    struct Head
    {
        BlockSmoothedValue distance; ///< tape samples behind the record head
        BlockSmoothedValue level;
        BlockSmoothedValue pan;
        BlockSmoothedValue feedback;
    };

    static std::int32_t headIndex(int head, std::int32_t field) { return On1 + head * headParameters + field; }
    void updateBaseTime() noexcept;
    void updateFeedbacks() noexcept;
    void updateHeadLevel(int head) noexcept;
    void updateAllLevels() noexcept;
    void settleAll() noexcept;

    const bool levelsInDecibels;

    std::unique_ptr<float[]> tape;
    std::int32_t tapeCapacity = 0;
    std::int32_t tapeSamples = 0; ///< N; tape[N], tape[N + 1] copy tape[0], tape[1]
    std::int32_t recordIndex = 0; ///< j, counting down
    float phase = 0.0f;           ///< φ: the tape's fractional position, in [0, 1) between samples
    float history[3] = {};        ///< the three newest record samples, newest first
    float tapeSampleRate = 0.0f;
    float base = 0.0f;

    BlockSmoothedValue speed;
    BlockSmoothedValue inputGain;
    BlockSmoothedValue dry;
    std::array<Head, numHeads> heads;

    bool sync = false;
    float wetLevel = 0.0f;
    float cutoffFactor = 0.35f;
    float lowCutCoefficient = 0.0f;
    float lowLeft = 0.0f;
    float lowRight = 0.0f;
    float lowRecord = 0.0f;
    float cutoffSent = -1.0f;

    float wowPhase = 0.0f;
    float wowIncrement = 0.0f;
    float wowDepth = 0.0f;
    float flutterState = 1.0f;
    float flutterDepth = 0.0f;
    float flutterCoefficient = 0.0f;

    BandSplitter recordFilter;
    BandSplitter leftFilter;
    BandSplitter rightFilter;
    BandSplitter feedbackFilter;

    std::array<float, 20> presetRecord{};
    SwitchedDescriptor timeInfo;
    std::array<SwitchedDescriptor, numHeads> levelInfo;
};

} // namespace Fenn::Q7M
