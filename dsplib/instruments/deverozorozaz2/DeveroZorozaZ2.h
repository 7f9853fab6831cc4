#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/synth/NoteStack.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Matrix.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Parameters.h"
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2Voice.h"
#include "dsplib/instruments/deverozorozaz2/ModLfo.h"
#include "dsplib/instruments/shared/Lfo.h"
#include "dsplib/instruments/shared/RandomMod.h"

namespace Fenn::Q7M {

class StepSequencerV2;

/**
    The large virtual-analog polysynth: voices of two model oscillators, a mixer with
    feedback and drive, two filters with free input routing, a post mixer, envelopes,
    LFOs, step and random modulators, two twenty-slot matrices, controller routes,
    unison and glide. Voices come from the patch's pool; at 88.2, 176.4 and 96 kHz they
    render at 44.1 or 48 kHz and the block is interpolated up.

    Threads: process, midiEvent, setParameter and tempoChanged on the audio thread. setData
    and getData may come from another thread: 'klVc' only posts a request that the next
    process carries out, and the other keys are plain stores read by the next block.
    getData answers only what the audio thread published (voice count, step indices,
    display offsets, oscilloscope captures), never the voices themselves. The 'pSeq' link
    (the StepSequencerV2 itself as the data pointer) is read on the audio thread, where
    the patch also runs the sequencer; a sequencer unlinks itself (null data) before it
    goes away. Nothing allocates in process.
*/
class DeveroZorozaZ2 : public DeveroZorozaZ2Parameters
{
public:
    using Voice = DeveroZorozaZ2Voice;

    static constexpr std::uint32_t KillVoiceKey = 0x6B6C5663;     // 'klVc'
    static constexpr std::uint32_t ClickKey = 0x436C636B;         // 'Clck'
    static constexpr std::uint32_t AccountKey = 0x61636374;       // 'acct'
    static constexpr std::uint32_t CountVoicesKey = 0x63725663;   // 'crVc'
    static constexpr std::uint32_t SeqCtrl1Key = 0x53714331;      // 'SqC1'
    static constexpr std::uint32_t SeqCtrl2Key = 0x53714332;      // 'SqC2'
    static constexpr std::uint32_t SeqNoteKey = 0x53714E74;       // 'SqNt'
    static constexpr std::uint32_t SeqVelocityKey = 0x5371566C;   // 'SqVl'
    static constexpr std::uint32_t SeqGateKey = 0x53714774;       // 'SqGt'
    static constexpr std::uint32_t SeqLegatoKey = 0x53714C67;     // 'SqLg'
    static constexpr std::uint32_t SeqSmoothing1Key = 0x53433173; // 'SC1s'
    static constexpr std::uint32_t SeqSmoothing2Key = 0x53433273; // 'SC2s'
    static constexpr std::uint32_t SequencerKey = 0x70536571;     // 'pSeq'
    static constexpr std::uint32_t BulkStartKey = 0x70727072;     // 'prpr'
    static constexpr std::uint32_t BulkEndKey = 0x75707270;       // 'uprp'
    static constexpr std::uint32_t ScopeKey1 = 1102;
    static constexpr std::uint32_t ScopeKey2 = 1103;
    static constexpr std::uint32_t StepIndexKey1 = 1104;
    static constexpr std::uint32_t FirstDisplayKey = 1106;
    static constexpr std::uint32_t LastDisplayKey = 1174;

    /** Internal samples of one chunk at most; host blocks are rendered in chunks this long. */
    static constexpr std::int32_t internalBufferLength = 12000;
    static constexpr std::int32_t chunkLength = 4096;
    static constexpr std::int32_t killSlots = 4;
    static constexpr std::int32_t numResidualSlots = Q7VoiceManager::maxVoices + killSlots;
    static constexpr std::int32_t scopeLength = 400;
    static constexpr std::int32_t numDisplayValues = static_cast<std::int32_t>(LastDisplayKey - FirstDisplayKey) + 1;

    /** A declick residual: the last output of a voice taken away at once, fading. */
    struct Residual
    {
        float left = 0.0f, right = 0.0f, factor = 0.99f;
        bool silent = true;
    };

    DeveroZorozaZ2(kxDSP_Parent* parent, kxStreamInfo* info);
    ~DeveroZorozaZ2() override;

    bool setStreamInfo(kxStreamInfo* info) override;
    void tempoChanged(std::uint64_t flags, double value = 0.0) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool midiEvent(const void* event) override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;

    void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept override;
    Q7Voice* createVoiceIn(void* storage) noexcept override;
    std::size_t getVoiceSize() const noexcept override { return sizeof(Voice); }

    /** The voice unison index u (2..10) asks of the random unison delay. */
    float unisonRandomDelay(std::int32_t u) noexcept;

    // What the voices read.
    float internalRate() const noexcept { return rate; }
    bool isResampling() const noexcept { return resampling; }
    const DeveroZorozaZ2Matrix& matrix() const noexcept { return matrixState; }
    const NoteStack& heldNotes() const noexcept { return notes; }
    /** Internal samples of the block being rendered, and the gain lanes' step factor for it. */
    std::int32_t blockLength() const noexcept { return currentBlock; }
    float laneFactor() const noexcept { return laneFactorValue; }
    const Residual& residual(std::int32_t slot) const noexcept { return residuals[static_cast<std::size_t>(slot)]; }
    /** Beats per internal sample (the stream's beats per host sample, at the internal rate). */
    double beatsPerInternalSample() const noexcept { return internalBeatsPerSample; }
    /** The song position in beats: the linked step sequencer's while it runs, else the stream's. */
    double currentSongPosition() const noexcept;

    /** One sample x of the displayed voice's oscillator k (0, 1) at frequency (Hz) into its
        oscilloscope capture; every completed 400-point capture is handed to getData. */
    void captureScope(std::int32_t k, float x, float frequency) noexcept;
    /** The displayed voice's modulation offsets (keys 1106..1174) and step indices (1104, 1105). */
    void publishDisplay(const std::array<float, numDisplayValues>& offsets, std::int32_t step1,
                        std::int32_t step2) noexcept;

    /** Smoothed controllers (wheel, channel pressure, expression, soft pedal, bend). */
    struct Controllers
    {
        float wheel = 0.0f, pressure = 0.0f, expression = 1.0f, soft = 0.0f, bend = 0.0f;
    };
    Controllers target, smoothed;
    float bendSemitones = 0.0f;
    float bendOffset = 0.0f; ///< ln units
    float cc64 = 0.0f, cc65 = 0.0f;
    bool pedalDown = false;
    std::array<float, 128> polyPressure{};
    std::array<float, 2> seqControlTarget{}, seqControl{}, seqCoefficient{{1.0f, 1.0f}};
    float seqNote = 0.0f, seqVelocity = 0.0f, seqGate = 0.0f;
    bool seqLegato = false;

    std::int32_t noteSerial = 0;
    Voice* lastAllocated = nullptr;
    Voice* displayed = nullptr;
    std::array<float, 3> rememberedPitch{}; ///< main, oscillator 1, oscillator 2

    // Instrument-wide modulators.
    std::array<Lfo, 2> lfos{};
    Lfo vibrato{};
    std::array<ModLfo, 2> modLfos{};
    std::array<RandomMod, 2> randoms{};
    std::array<std::vector<float>, 2> randomBuffers;
    float lnBase = 0.0f; ///< ln(523.25116 / internal rate)
    double tempo = 120.0;
    double beatsPerSample = 0.0;
    double songPosition = 0.0; ///< beats at the start of the internal block being rendered

protected:
    void matrixParameterChanged(std::int32_t index, float value, std::int32_t item) override;

private:
    friend class DeveroZorozaZ2Voice;

    bool dispatchEvent(const void* event) noexcept;
    void noteOn(const Q7MidiRecord& record) noexcept;
    void noteOff(const Q7MidiRecord& record, bool force) noexcept;
    void controller(std::int32_t number, float c) noexcept;
    Voice* startNewVoice(const Q7MidiRecord& record, bool glide, std::int32_t u, std::int32_t marker,
                         std::int32_t mode) noexcept;
    void releaseAll(bool force) noexcept;
    void stealForSmartUnison(std::int32_t count, std::int32_t reference) noexcept;
    void killQuietest() noexcept;
    void smoothControllers() noexcept;
    void renderInternal(float* left, float* right, std::int32_t n) noexcept;
    void renderResampled(float* left, float* right, std::int32_t n) noexcept;
    void renderClick(float** outputs, std::int32_t channels, std::int64_t n, std::int64_t offset) noexcept;
    void addResidual(std::int32_t slot, float left, float right) noexcept;
    void clearDisplay() noexcept;
    /** Makes the held-voice count visible to getData. */
    void publishVoices() noexcept { publishedVoices.store(heldVoices, std::memory_order_release); }

    DeveroZorozaZ2Matrix matrixState;
    NoteStack notes;
    float rate = 44100.0f;
    float hostRate = 44100.0f;
    bool resampling = false;
    bool smoothing = false;
    std::int32_t controlCountdown = 1;
    std::array<std::vector<float>, 2> internal;
    double readFraction = 0.0;
    std::array<Residual, numResidualSlots> residuals{};
    std::int32_t nextKillSlot = 0;
    std::atomic<std::int32_t> killRequests{0};
    std::array<float, 5> unisonDraws{};
    float unisonScale = 1.0f;
    std::atomic<const StepSequencerV2*> sequencer{nullptr};
    double internalBeatsPerSample = 0.0;
    std::int32_t currentBlock = 1;
    float laneFactorValue = 32.0f / 44100.0f;

    struct Click
    {
        std::atomic<bool> trigger{false};
        // Written by 'Clck' from any thread, read by the rendering one.
        std::atomic<bool> doubleFrequency{false};
        std::atomic<float> level{0.0f};
        float target = 0.0f, amplitude = 0.0f, phase = 0.0f, increment = 0.0f;
        std::int32_t played = 0, length = 0;
    } click;
    std::int32_t answerOne = 1;
    std::int32_t answerInt = 0;
    float answerFloat = 0.0f;

    /** A capture channel: the audio thread writes buffer `ready` and, when it is full,
        moves on; getData copies the one before it. The points are relaxed atomics, so a
        reader that falls two captures behind sees a mixed picture, never a torn value. */
    struct Scope
    {
        std::array<std::array<std::atomic<float>, scopeLength>, 3> buffers{};
        float position = 0.0f;
        float lastValue = 0.0f;
        std::int32_t lastIndex = -1;
        std::atomic<std::int32_t> ready{0};
        std::atomic<bool> newData{false};
    };
    std::array<Scope, 2> scopes{};
    std::array<std::array<float, scopeLength>, 2> scopeAnswers{};
    std::atomic<std::int32_t> publishedVoices{0};
    std::array<std::atomic<std::int32_t>, 2> stepIndices{};
    std::array<std::atomic<float>, numDisplayValues> displayOffsets{};
};

} // namespace Fenn::Q7M
