#pragma once

#include "engine/modules/base/ModuleRow.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"
#include "framework/display/ICurveDisplayer.h"
#include "framework/display/ISampleDataProviderInterface.h"
#include "modules/modulators/curves/StepTable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace Znt {

// "lFreeDrawStepper", "Freedraw": a modulator whose wave is a curve of 512 steps
// that the user draws. It plays the curve once per trigger or in a loop (forward
// or ping-pong) at a free or tempo-synced period, can follow an outside phase
// instead of its own clock (slave mode), and can record a curve in real time from
// its "Input" parameter. Output 0 is the curve, output 1 the playhead. The curve is
// edited from the editor (strokes and deformers) and from scripts.
//
// Threads: the voices tick on the audio thread; editing runs on the UI thread;
// recording runs on whichever thread sets "Input" (host automation, the UI).
class ZntFreedrawCurve : public ModuleRow<ZntFreedrawCurve, ZntModulator, "lFreeDrawStepper">,
                         public Tamber::ISampleDataProviderInterface
{
public:
    enum Parameter
    {
        Time = 7,       // cycle period: squared between the settings' limits, or a tempo division
        Retrigger = 8,  // gate: above 0.5 starts the curve, at or below releases it
        Record = 9,     // recording runs while exactly 1
        Input = 10,     // the value recorded into the curve
        Loop = 11,      // "OFF", "Playthrough", "Forward", "PingPong"
        Phase = 12,     // playback offset (× 512 steps); the driving phase in slave mode
        SpeedX = 13,    // period multiplier /16 … x16
        Unused = 14,    // no effect
        SlaveMode = 15, // above 0.5 the playhead follows "Phase"
        NumParameters = 16
    };

    enum LoopMode
    {
        LoopOff = 0,     // plays once; a falling "Retrigger" stops it
        Playthrough = 1, // plays once to the end whatever "Retrigger" does
        Forward = 2,     // loops
        PingPong = 3     // loops back and forth
    };

    enum DeformerKind
    {
        PwmKind = 0,  // moves the grabbed point and raises a bump over it
        SyncKind = 1, // restarts the curve at the drag's x
        ClipKind = 2, // limits the curve at the drag's y
        NumDeformerKinds = 3
    };

    /** The clock recording measures time with: milliseconds of a monotonic clock. */
    using RecordingClock = std::function<double()>;

    // "pluginSettings": the free period range (as frequencies) and the jumps of the output.
    class ZntFreedrawSettings : public TableSettings<ZntFreedrawSettings>
    {
    public:
        ZntFreedrawSettings() { reset(); }
        static const SettingsFields<ZntFreedrawSettings>& fields();

        bool setState(picojson::value& in) override;
        using TableSettings<ZntFreedrawSettings>::setState;
        void reset() override;

        float minFreq;                // lowest rate in Hz
        float maxFreq;                // highest rate in Hz
        std::int64_t startJumpMode;   // jump of the output when the curve starts
        std::int64_t releaseJumpMode; // jump of the output when the gate falls
        std::int64_t bypassJumpMode;  // jump of the playhead when the module is bypassed
        bool triggerAtStartup;        // a note-on (and a settings change) starts the curve
        float minPeriod = 0.05f;      // 1 / maxFreq, not saved
        float maxPeriod = 10.0f;      // 1 / minFreq, not saved

    private:
        void derivePeriods() noexcept;
    };

    class FreeDrawVoice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit FreeDrawVoice(ZntFreedrawCurve* module) : ModulatorVoice(module), curve(module) {}

        void setParameter(int index, float value, float previous) override;
        /** The modulator start (every parameter arrives), the rate, the output at the start jump of 0. */
        void start() override;
        /** The playhead at the curve's start and the output at the start jump of 0, as a start leaves them. */
        void clearState() override;
        /** Starts the curve, or releases it when the settings do not trigger at startup. */
        void noteOn(int channel, int note, int velocity) override;
        /** As a note-on. */
        void settingsChanged() override;
        /** Bypassing moves the playhead by the bypass jump. */
        void setBypassed(bool bypassed) override;
        void setTempo(float bpm) override;
        void setTempoSync(bool on) override;
        /** Output 0 the curve, any other the playhead 0..1. */
        float getOutputValue(unsigned output) override;
        /** One control tick: a placed playhead, slave following, or one step of playback. */
        void notifySource() override;

        /** Places the playhead at p (0..1, wrapped) now and again at the next tick (UI thread). */
        void placePlayhead(float p) noexcept;

        double getPosition() const noexcept { return position.load(std::memory_order_relaxed); }
        float getValue() const noexcept { return value.load(std::memory_order_relaxed); }
        float getRate() const noexcept { return rate; }
        bool isStopped() const noexcept { return stopped; }
        bool isSlave() const noexcept { return slave; }
        int getLoopMode() const noexcept { return loopMode; }

    private:
        void updateRate() noexcept;
        void restart() noexcept;
        void release() noexcept override;
        void triggerAtStartup() noexcept;
        void moveTo(double p) noexcept;

        ZntFreedrawCurve* curve;
        float rate = 1.0f;
        // The playhead and the output are read by scripts on the UI thread.
        std::atomic<double> position{0.0};
        double increment = 0.0;
        const StepTable* table = nullptr;
        std::atomic<float> value{0.0f};
        bool rateDirty = false;
        int loopMode = LoopOff;
        bool stopped = false;
        bool slave = false;
        // One word for the whole request: a NaN means none waits.
        std::atomic<float> playheadRequest{std::numeric_limits<float>::quiet_NaN()};
    };

    ZntFreedrawCurve(InstrumentContext* instrument, const std::string& name);
    ~ZntFreedrawCurve() override;

    int getNumParameters() override { return NumParameters; }
    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    /** The base's change, then recording ("Record" arms, "Input" draws). */
    void setParameter(int index, float value) override;
    std::string getParameterDisplay(int index, float value) override;
    /** Reads the curve ("steps"), then the base's program state; a loaded state never records. */
    bool readState(picojson::value& in, bool fullState) override;
    /** The base's program state and the curve as "steps". */
    void writeState(picojson::value& out, bool omitSelf) override;
    void renderReplacing(float**, float**, int, int) noexcept override {}
    /** The parameters travel in the module state, not in program states (presets of the curve keep the player). */
    bool writesParameters() override { return false; }
    bool alwaysWritesParameters() override { return true; }
    Tamber::IVoiceManager* createVoiceManager() override;
    bool supportsTempoSync() override { return true; }
    int getNumModulationOutputs() override { return 2; }
    std::string getModulationOutputName(int index) override;
    bool hasCustomOutputNames() override { return true; }

    // Curve display and deformers ----------------------------------------------------------------

    int getNumWaveforms() override { return 1; }
    /** A provider of points points over passes cycles of the curve, read from "Phase" on. */
    std::unique_ptr<Tamber::SampleProvider> getWaveformProvider(int index, int points, int passes) override;
    std::string getWaveformName(int index) override;
    int getNumDeformers() override { return NumDeformerKinds; }
    std::string getDeformerName(int index) override;
    void setCurrentDeformer(int index) override;
    int getCurrentDeformer() override { return currentDeformer; }
    bool createDeformer() override;
    void destroyDeformer() override;
    void applyDeformer() override;
    bool deformStart(float x, float y) override;
    bool deformMove(float x, float y) override;
    bool deformEnd(float x, float y) override;
    bool isDeforming() override { return deformer != nullptr && deforming; }
    float getDeformedValue(const Tamber::ICurveDisplayer::Curve& f, float x) override;

    // Script operations (UI thread) --------------------------------------------------------------

    /** Every step 0. */
    void clear() noexcept;
    /** Sixteen passes of a circular three-point smoothing. */
    void smooth() noexcept;
    /** Maps the steps onto 0..1 (a flat curve stays). */
    void normalize() noexcept;
    /** Adds the curve played twice as fast, lifted by 1 and scaled by amount / 2, then normalises. */
    void fractalize(float amount) noexcept;
    /** Random steps from the shared random state, then normalises. */
    void randomize() noexcept;
    /** A sine of 1 to 8 cycles reshaped by random operations, normalised. */
    void surpriseMe() noexcept;
    /** Step index; 0 outside the table. */
    float getStepValue(int index) const noexcept;
    /** Sets step index, unclamped; an index outside the table or a value that is no finite number is ignored. */
    void setStepValue(int index, float value) noexcept;
    /** Begins a stroke at x 0..1 with value y; an x outside 0..1 is ignored. */
    void drawStart(float x, float y) noexcept;
    /** Draws a line from the stroke's last step to x, clamping the steps it writes to 0..1. */
    void drawMove(float x, float y) noexcept;
    /** Ends a stroke: displays redraw. */
    void drawEnd() noexcept;
    /** The first voice's playhead 0..1; 0 without a voice. */
    float getPlayhead();
    /** Places the first voice's playhead at p (wrapped into 0..1); nothing without a voice. */
    void setPlayhead(float p);
    /** The script class: the curve operations and "playhead" on the modulators' class. */
    static bool registerScriptClass(duk_context* ctx);

    // What voices and tests read ------------------------------------------------------------------

    /** The jump of mode applied to x (0 and unknown modes: x unchanged). */
    float getJumpValue(std::int64_t mode, float x) const noexcept;
    /** Seconds of one cycle for a "Time" value (without "Speed x"). */
    float getPeriod(float time) const;
    const StepTable& getSteps() const noexcept { return steps; }
    const ZntFreedrawSettings& freedrawSettings() const noexcept
    {
        return static_cast<const ZntFreedrawSettings&>(*getSettings());
    }
    /** Replaces the clock recording measures time with (tests drive it by hand). UI thread, before recording. */
    void setRecordingClock(RecordingClock clock);
    bool isRecordArmed() const noexcept { return recordArmed; }

private:
    void record(float input);
    FreeDrawVoice* firstFreedrawVoice() const;

    StepTable steps;
    bool recordArmed = false;
    RecordingClock clock;
    double lastInputTime = 0.0;
    std::size_t lastIndex = 0;
    float lastValue = 0.0f;
    int currentDeformer = PwmKind;
    std::unique_ptr<Tamber::ICurveDisplayer::Deformer> deformer;
    bool deforming = false;
};

} // namespace Znt
