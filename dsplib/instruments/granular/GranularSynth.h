#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/content/Q7ContentItem.h"
#include "dsplib/patch/parameters/StringPool.h"
#include "dsplib/patch/synth/Q7VyxSynth.h"
#include "dsplib/instruments/granular/GrainScheduler.h"
#include "dsplib/instruments/granular/GranularEnvelope.h"
#include "dsplib/instruments/granular/GranularLfo.h"
#include "dsplib/instruments/granular/GranularParameters.h"
#include "dsplib/instruments/granular/ModulationTargetHandler.h"

namespace Fenn::Q7M {
class Q7Patch;
class Sample;
} // namespace Fenn::Q7M

namespace Fenn::Q7M::Granular {

/**
    A polyphonic granular synthesizer: clouds of short windowed grains read from one
    sample of its content folder, beside a feedback-sine oscillator and noise, through a
    morphing two-pole filter and an amplitude envelope; per voice two more envelopes, two
    LFOs, four random sources and an eight-row modulation matrix over parameters 0..71.
    Registered as "GranularSynth" (an instrument); each note costs 20.

    Keyed data: 'cntf' names the content folder (its "list.txt" fills this instance's
    Sample menu), 'smpl' a sample file in it. Sample names are plain file names: one
    holding a separator, ".." or a drive prefix is refused.

    Threads: as Q7VyxSynth for MIDI, parameters and process. idle (loading the sample,
    building the grain window) and the 'cntf' and 'smpl' data run off the audio thread.
    The sample and the window are published by atomic exchange; each process call is
    counted, and idle waits for the count to fall to 0 before it lets go of the old
    objects. Voices hold their own reference to the sample they started with: a replaced
    sample waits in a content queue until its last voice has ended, and idle releases it
    then.
*/
class alignas(32) GranularSynth : public Q7VyxSynth<64, 0>
{
public:
    using enum Parameter;

    static constexpr std::int32_t numVoices = 64;
    static constexpr std::int32_t voiceCost = 20;
    /** Samples per control tick. */
    static constexpr std::int32_t controlInterval = 64;
    static constexpr std::uint32_t SampleKey = kxFourCC("smpl");
    static constexpr std::uint32_t ContentFolderKey = kxFourCC("cntf");

    /** A value moving towards its target once per segment. */
    struct Smoothed
    {
        float current = 0.0f;
        float target = 0.0f;
        bool moving = false;

        void aim(float t) noexcept
        {
            target = t;
            moving = t != current;
        }
        void jump() noexcept
        {
            current = target;
            moving = false;
        }
        void step(float rate) noexcept
        {
            if (moving)
                current += (target - current) * rate;
        }
        void settle() noexcept
        {
            if (moving && std::fabs(target - current) < 1e-6f)
                jump();
        }
    };

    /** One voice: noise, grains and oscillator through the filter and the amplitude envelope. */
    class Voice : public Q7VyxSynthVoiceBase, public ModulationTargetHandler
    {
    public:
        void start(const Q7MidiRecord& e) noexcept override;
        /** Never asked for: a repeated key steals. */
        void retrigger(const Q7MidiRecord&) noexcept override {}
        void legato(const Q7MidiRecord& e) noexcept override { legatoReturn(e); }
        void glideTo(const Q7MidiRecord& e) noexcept override { legatoReturn(e); }
        /** The envelopes release (one-shot envelopes go on). */
        void release(const Q7MidiRecord& e) noexcept override;
        /** The amplitude envelope fades within 50 ms. */
        void fastRelease() noexcept override;
        /** Cut off by the synth: the sample is let go of at once. */
        void stopNow() noexcept override { scheduler.setSample(nullptr); }
        bool render(float* left, float* right, std::int64_t frames) noexcept override;
        float level() const noexcept override { return levelValue; }

        /** A new key without restarting: pitch and sources follow, envelopes and grains go on. */
        void legatoReturn(const Q7MidiRecord& e) noexcept;
        /** The LFO rate parameters as a phase step per tick. */
        void updateLfoIncrement(std::int32_t n) noexcept;

        /** Envelope n's settings (1..3) from the parameters and this voice's modulation. */
        EnvelopeSettings envelopeSettings(std::int32_t n) const noexcept;
        /** The oscillator's feedback coefficient at a sample rate (0.75 at 44.1 kHz). */
        static float feedbackCoefficient(float sampleRate) noexcept;
        /** Filter damping of a resonance 0..1 (1.4 .. 0.01). */
        static float damping(float resonance) noexcept { return 1.4f - 1.39f * resonance; }
        /** Low-pass, band-pass and high-pass weights of a filter mode 0..1. */
        static std::array<float, 3> filterMix(float mode) noexcept;

        GranularSynth* owner = nullptr;
        GrainScheduler scheduler;
        GrainScheduler::Settings grainSettings;
        std::int32_t note = 60;
        float velocity = 0.0f;
        float keyTrack = 0.0f;
        float frequency = 440.0f;
        float glideRatio = 1.0f;
        float pitchOffset = 0.0f;
        float ratioStep = 0.0f;
        float pitchStep = 0.0f;
        std::int32_t glideTicks = 0;
        std::int32_t controlCountdown = 0;
        GranularEnvelope envelopes[3];
        GranularLfo lfos[2];
        Smoothed cutoff, resonance, filterMode, grainPosition, vaLevel;
        float vaPhase = 0.0f;
        float vaOutput = 0.0f;
        float vaFeedback = 0.0f;
        float vaCoefficient = 0.75f;
        float vaShape = 0.0f;
        float vaDepth = 1.0f;
        std::int32_t noiseColor = 0;
        float brown = 0.0f;
        float pink[4] = {};
        float filterG = 0.0f;
        float filterH = 0.0f;
        float filterK = 0.0f;
        float filterD = 1.4f;
        float lowState[2] = {};
        float bandState[2] = {};
        float levelValue = 0.0f;

    private:
        /** clamp(parameter i + its offset, 0, 1). */
        float modulated(std::int32_t i) const noexcept;
        void controlTick(bool starting) noexcept;
        void setPitch(const Q7MidiRecord& e) noexcept;
        void setGlide(bool glide) noexcept;
        void startLfo(std::int32_t n) noexcept;
        void renderSegment(float* left, float* right, std::int32_t n, bool multiply, float noiseLevel,
                           float lag) noexcept;
    };

    GranularSynth(kxDSP_Parent* parent, kxStreamInfo* info);
    ~GranularSynth() override;

    // --- kxDSP
    bool midiEvent(const void* event) override;
    void process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                 std::int64_t offset) noexcept override;
    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;
    bool setStreamInfo(kxStreamInfo* info) override;
    /** Loads a requested sample, rebuilds the grain window, lets go of samples no voice plays. */
    void idle() override;
    bool hasDynamicDescriptor(std::int64_t index) override;
    bool isParameterExcluded(std::int64_t index) override;

    // --- Q7VyxSynth
    void parameterChanged(std::int64_t index, float value) override;
    void processOutput(float** outputs, std::int64_t frames, std::uint64_t* flags,
                       std::int64_t offset) noexcept override;
    bool renderVoices(float** inputs, float** outputs, std::int64_t frames, std::int64_t offset) noexcept override;
    void controlChange(const Q7MidiRecord& record) override;
    void resetAllControllers() override;
    void keyPressure(const Q7MidiRecord& record) override;
    void channelPressure(const Q7MidiRecord& record) override;
    void pitchBend(const Q7MidiRecord& record) override;

    /** Whether a sample name stays inside the content folder. */
    static bool isPlainFileName(const std::string& name);

    /** The stored normalised value of parameter i (no range check). */
    float value(std::int32_t i) const noexcept { return values[static_cast<std::size_t>(i)]; }
    const Sample* getCurrentSample() const noexcept { return currentSample.load(std::memory_order_acquire); }
    const float* getWindow() const noexcept { return windowTable.load(std::memory_order_acquire); }
    float getSampleGain() const noexcept { return sampleGain.load(std::memory_order_relaxed); }
    float getBendRatio() const noexcept { return bendRatio; }
    float getModWheel() const noexcept { return modWheel; }
    float getVaPitchRatio() const noexcept { return vaPitchRatio; }
    const kxParameterTypeString& getSampleMenu() const noexcept { return sampleMenu; }
    /** Samples replaced while voices still played them, not yet let go of. */
    std::int32_t getRetiredSampleCount() const noexcept { return static_cast<std::int32_t>(retiredSamples.size()); }
    Voice& getVoice(std::int32_t i) noexcept { return voices[static_cast<std::size_t>(i)]; }

private:
    friend class Voice;

    /** Sample names taken by idle: none, the 'smpl' name, or the Sample menu's item. */
    enum Request : std::int32_t
    {
        NoRequest,
        NameRequest,
        MenuRequest
    };

    void loadSample(const std::string& name);
    void rebuildWindow();
    void releaseRetiredSamples();
    void readSampleList();
    void updateLfoDescriptor(std::int32_t lfo, bool synced);
    void notifyDescriptor(std::int64_t index);
    Q7ContentManager* contentManager() const noexcept;

    StringPool stringPool;
    kxParameterInfo parameterTable[NumParameters];
    /** This instance's Sample menu: its content folder's list. */
    kxParameterTypeString sampleMenu{nullptr, -1};

    // Off the audio thread (setData, idle), under contentMutex.
    std::mutex contentMutex;
    std::string contentFolder;
    std::string samplePath;
    std::string requestedName;
    std::string answeredPath;
    /** Replaced samples, each held once, until no voice plays them. */
    std::vector<Q7ContentItem*> retiredSamples;

    /** What idle loads next (Request), and the Sample menu value the request names. */
    std::atomic<std::int32_t> pendingRequest{NoRequest};
    std::atomic<float> requestedItem{0.0f};

    std::atomic<Sample*> currentSample{nullptr};
    std::atomic<std::int64_t> sampleReaders{0};
    std::atomic<float*> windowTable{nullptr};
    std::atomic<std::int64_t> windowReaders{0};
    std::atomic<bool> windowDirty{true};
    std::atomic<float> peakGain{1.0f};
    std::atomic<float> sampleGain{1.0f};

    // The audio thread's.
    std::int32_t sampleTranspose = 0;
    std::int32_t sampleBaseNote = 0;
    float sampleFineTune = 0.0f;
    float vaPitchRatio = 1.0f;
    float glideTime = 0.01f;
    std::int32_t glideMode = 0;
    std::int32_t lastNote = -1;
    float glideFromFrequency = 0.0f;
    float glideFromPitch = 0.0f;
    float modWheel = 0.0f;
    float bendValue = 0.0f;
    float bendSemitones = 0.0f;
    float bendRatio = 1.0f;
    float expression = 1.0f;
    const float* activeWindow = nullptr;
    Q7Patch* patch = nullptr;
    MatrixRow matrixRows[numRows];
    std::vector<float> envelopeBuffer;
    std::vector<float> voiceScratch;
    std::int32_t scratchFrames = 0;
    std::array<Voice, numVoices> voices;
};

} // namespace Fenn::Q7M::Granular
