#pragma once

#include <cstdint>
#include <memory>

namespace Fenn::Q7M {

/**
    The audio stream and musical time a DSP runs in. A host owns one, fills it and hands
    its address to every DSP it hosts; DSPs keep the address and read the members
    directly. The host changes members in place and then calls the DSPs' setStreamInfo
    (rate, block size, channels) or tempoChanged (tempo, transport, bar length).
*/
class kxStreamInfo
{
public:
    /** 44100 Hz, block 4096, 2 in, 2 out, tempo 120, 4 beats per bar, position 0.
        The derived beat values stay 0 until setSampleRate or a changing setTempo. */
    kxStreamInfo() = default;
    ~kxStreamInfo();

    // DSPs hold its address: copying would leave them reading a stale description.
    kxStreamInfo(const kxStreamInfo&) = delete;
    kxStreamInfo& operator=(const kxStreamInfo&) = delete;

    /** Stores the rate and its reciprocal (0 for a zero rate) and always recomputes the
        derived beat values. */
    void setSampleRate(const float& rate);

    /** Stores a new tempo in beats per minute and recomputes the derived beat values;
        answers false and changes nothing when the tempo is the stored one. */
    bool setTempo(double bpm);

    /** Recomputes beatsPerSample and samplesPerBeat from sampleRate and tempo. */
    void updateDerived();

    /** Moves songPosition forward by numSamples converted to beats. */
    void advance(std::int32_t numSamples);

    float sampleRate = 44100.0f;           ///< frames per second
    float invSampleRate = 1.0f / 44100.0f; ///< 1 / sampleRate, 0 when the rate is 0
    std::int32_t blockSize = 4096;         ///< largest frame count of one process call
    std::int32_t numInputs = 2;            ///< input channels
    std::int32_t numOutputs = 2;           ///< output channels
    double songPosition = 0.0;             ///< beats at the start of the current block
    double barStartPosition = 0.0;         ///< beats at which the current bar began
    double beatsPerBar = 4.0;              ///< bar length in beats
    double tempo = 120.0;                  ///< beats per minute
    double beatsPerSample = 0.0;           ///< tempo / (sampleRate × 60)
    double samplesPerBeat = 0.0;           ///< 1 / beatsPerSample
    bool transportFlag = false;            ///< transport state of hosts that track one
    bool auxFlag = false;                  ///< second flag, read by nothing here
    std::unique_ptr<float[]> auxArrayA;    ///< optional owned array
    std::unique_ptr<float[]> auxArrayB;    ///< second optional owned array
};

} // namespace Fenn::Q7M
