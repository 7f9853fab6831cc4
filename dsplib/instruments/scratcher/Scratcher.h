#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dsplib/core/kxDSP.h"
#include "dsplib/core/kxParameterInfo.h"
#include "dsplib/patch/bytes/Q7DataBlock.h"
#include "dsplib/instruments/scratcher/ScratchCurve.h"
#include "dsplib/instruments/shared/SwappedContent.h"

namespace Fenn::Q7M {

class Sample;

/**
    Plays one loaded sample the way a turntablist scratches a record: each note selects a
    pattern of two curves, the record's position and the crossfader's gain against time
    in beats at the host tempo. Monophonic: a new note restarts the pattern. Notes 60, 62
    and 64 carry the factory patterns.

    Keyed data: 5 the sample's path; 6 + 3n and 7 + 3n the position and fader curve texts
    of note n, 8 + 3n its name; 391 the table of curve pointers; 392 a record
    {int32 note, int32 which, ScratchCurve*} that hands a curve over.

    Threads: one host DSP thread at a time for every call. The sample is published by
    atomic exchange and a replaced sample released in idle. A curve replaced while its
    pattern plays is kept until the next note-on and freed afterwards off the audio path
    (in setData or idle).
*/
class Scratcher : public kxDSP
{
public:
    /** Parameters, in the order hosts see them. */
    enum Parameter : std::int32_t
    {
        Level = 0,  ///< output level
        Start,      ///< where in the sample each pattern starts
        Speed,      ///< pattern speed against the tempo
        Pitch,      ///< playback pitch, -24..+24 semitones
        VelPitch,   ///< how far velocity moves the pitch
        Content,    ///< the sample's path (text data)
        FirstCurve, ///< 6 + 3n position, 7 + 3n fader, 8 + 3n name of note n
        NumParameters = FirstCurve + 3 * 128
    };
    static constexpr std::int32_t NumPublicParameters = 5;
    static constexpr std::uint32_t CurveTableKey = 391;
    static constexpr std::uint32_t CurveHandOverKey = 392;

    /** What key 392 carries. */
    struct CurveHandOver
    {
        std::int32_t note;
        std::int32_t which;  ///< 0 position, 1 fader
        ScratchCurve* curve; ///< made with new; the instrument takes it
    };

    Scratcher(kxDSP_Parent* parent, kxStreamInfo* info);
    ~Scratcher() override;

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool midiEvent(const void* event) override;
    void setParameter(std::int64_t index, float value) override;
    /** Entries 6..389 are made from three templates held by this instance; none above 389. */
    const kxParameterInfo* getParameterInfo(std::int64_t index) override;
    /** Values 0..4 take their defaults, the text entries 0. */
    void resetToDefaults() override;
    /** Releases a replaced sample and frees curves no pattern plays any more. */
    void idle() override;

    const ScratchCurve* getCurve(std::int32_t note, std::int32_t which) const noexcept
    {
        return curves[note][which].get();
    }
    float getGate() const noexcept { return gate; }
    double getPosition() const noexcept { return position; }
    bool hasRetiredCurves() const noexcept { return retired[0] != nullptr || retired[1] != nullptr; }

private:
    bool setCurve(std::int32_t note, std::int32_t which, std::unique_ptr<ScratchCurve> curve);
    void freeRetired() noexcept;
    float frameAt(const Sample& sample, double pos, std::int32_t channel) const noexcept;

    std::unique_ptr<ScratchCurve> curves[128][2];
    const ScratchCurve* curvePointers[128][2] = {};
    Q7DataBlock names[128];
    /** Replaced curves the running pattern may still read (position, fader). */
    std::unique_ptr<ScratchCurve> retired[2];
    bool retiredInUse = false;

    kxParameterInfo templates[3] = {};
    char templateName[16] = {};
    std::string curveText;

    SwappedContent sample;
    float sampleTime = 1.0f / 44100.0f;
    float gain = 0.0f;
    float start = 0.0f;
    float speedStep = 0.0f;
    float pitchToSpeed = 1.0f;
    float velocityToPitch = 0.0f;
    float t = 0.0f;
    float playbackRate = 0.0f;
    float bendFactor = 1.0f;
    float gate = 0.0f;
    float smoothedLevel = 0.0f;
    float smoothing = 100.0f / 44100.0f;
    float beatsPerSecond = 2.0f;
    float secondsPerBeat = 0.5f;
    double position = 0.0;
    float smootherLeft[2] = {};
    float smootherRight[2] = {};
    float highpass[2] = {};
    float lastPosition = 0.0f;
    const ScratchCurve* activePosition = nullptr;
    const ScratchCurve* activeFader = nullptr;
    std::int32_t positionIndex = 0;
    std::int32_t faderIndex = 0;
};

} // namespace Fenn::Q7M
