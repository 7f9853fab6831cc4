#pragma once

#include "framework/json/Serializable.h"
#include "framework/midi/IMidiEventsSource.h"
#include "framework/midi/MidiEventsProcessor.h"
#include "framework/events/Event.h"
#include "framework/plugin/EditorViewOperations.h"
#include "framework/plugin/ObjectWithUID.h"
#include "framework/plugin/ThrottledRefresh.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tamber {

class InternalPlugin;
class LocalEvents;
class VstPlugin;

/** The instrument's registry of live processing objects by uid. */
using InternalPluginRegistry = Registry<InternalPlugin*, std::string>;

// Something that keeps processing objects alive on its own terms (a pool of
// modules, a rack that recycles them): destroy hands the object back to it.
class IDynamicOwner
{
public:
    virtual ~IDynamicOwner() = default;

    /** Takes the object back instead of it being deleted. */
    virtual void dispose(InternalPlugin* object) = 0;
};

// The base of every processing object of the engine: the instrument and every
// module. It gives the object a uid in the instrument's registry, a program and an
// instance name, an array of normalised parameter values with change bits for the
// audio side and for the display side, JSON state, MIDI dispatch, and the audio
// callback that cuts a host block at MIDI event times and at control-rate ticks.
// Derived classes render, name and count their parameters and react to changes.
//
// Threads: the audio thread runs the process and render calls, control ticks and
// dispatchParameterChanges; the UI thread runs state, names and the editor view;
// setParameter comes from both. Parameters 0 … 127 have change bits; higher
// indices store their value but are never reported as changed.
class InternalPlugin : public ObjectWithUID<InternalPlugin>,
                       public ThrottledRefresh,
                       public MidiEventsProcessor,
                       public Serializable
{
public:
    /** Parameters with a change bit: indices 0 … 127, in two 64-bit words. */
    static constexpr int numChangeBits = 128;

    /** Interval of the throttled display refresh in milliseconds. */
    static constexpr unsigned refreshIntervalMs = 102;

    /**
     * Joins registry under uid, or under a fresh uid when it is empty; the
     * registry may rename it when the uid is taken. events may be null in tools.
     */
    InternalPlugin(LocalEvents* events, InternalPluginRegistry* registry, const std::string& uid);
    ~InternalPlugin() override;

    using Serializable::setState;

    // Life cycle ----------------------------------------------------------------

    virtual bool hasReservedFeature() { return false; }
    /** A value passed down from the owner (a layer forwards it to its modules). */
    virtual void notifyValue(unsigned value);
    /** Last call before the object goes: modules unregister themselves here. */
    virtual void beforeDestroy() {}
    /** Ends the object: hands it to its dynamic owner, or stops, prepares and deletes it. */
    virtual void destroy();
    /** Takes the control block size and sizes the parameter array; restarts a started object. */
    virtual void start();
    /** Stops the control ticks; the tick countdown keeps its value. */
    virtual void stop();
    virtual void suspend() {}
    virtual void resume() {}
    /**
     * Clears every sound the object holds (lines, filters, envelopes, buffers), so that its
     * next block starts from silence as a new object's would: after a block that went out
     * of bounds, and at a host's reset. Between blocks, on the audio thread or with no block
     * running; allocates nothing, takes no lock. Nothing here.
     */
    virtual void clearAudioState() noexcept {}
    virtual void transportStarted() {}
    virtual void transportStopped() {}
    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int frames);
    virtual void reservedNotify() {}
    /** Frames per control-rate tick; 0 means no ticks. */
    virtual int getControlBlockSize() { return 0; }
    /** 1 / getControlBlockSize(), or 1 without ticks. */
    virtual float getInverseControlBlockSize();
    /** The program name of an object that no state or preset has named yet. */
    static constexpr const char* defaultProgramName = "Default";
    /** Stores the program name and tells the hub's listeners (uid, name). */
    virtual void setProgramName(const std::string& name);
    virtual const std::string& getProgramName() { return programName; }
    /** Where the object comes from (modules: their registry identifier). */
    virtual std::string getPath() = 0;

    // Audio ----------------------------------------------------------------------

    /** Renders a block replacing the outputs, cut at the events' times and the control ticks. */
    virtual void processReplacing(IMidiEventsSource* events, float** inputs, float** outputs, int frames) noexcept;
    /** The same, adding to the outputs. */
    virtual void processAccumulating(IMidiEventsSource* events, float** inputs, float** outputs, int frames) noexcept;
    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual std::string getPluginName() = 0;

    // Parameters ------------------------------------------------------------------

    virtual int getNumParameters() = 0;
    /** Grows the value array to count (new entries at their defaults); never shrinks. */
    virtual void setNumParameters(int count);
    virtual std::string getParameterName(int index) = 0;
    /** 0.5 for bipolar parameters, else 0. */
    virtual float getParameterDefaultValue(int index);
    virtual int getParameterType(int index);
    virtual int getParameterStyle(int index);
    /** The displayed range of a parameter (0 … 100 by default). */
    virtual std::pair<float, float> getParameterRange(int index);
    virtual bool isParameterBipolar(int index);
    /** The stored normalised value; 0 outside the array. */
    virtual float getParameter(int index);
    virtual void beginEdit(int index);
    virtual void endEdit(int index);
    /** Stores a value (made valid, then adjustParameterValue) and marks it changed for both sides. */
    virtual void setParameter(int index, float value);
    /**
     * The value a parameter may hold: held within 0 … 1, and the parameter's default
     * in place of a value that is no number. Every value from a state, a preset, a
     * script or a host passes here before a module's DSP sees it.
     */
    float validParameterValue(int index, float value);
    /** Reads a number from a text and normalises it; 0 when the text holds none. */
    virtual float parseParameterValue(int index, const std::string& text);
    /** (value − min) / (max − min) over the parameter's range, unclamped. */
    virtual float toNormalizedValue(int index, float value);
    /** Calls parameterChanged for every parameter changed since the last call, lowest first. */
    virtual void dispatchParameterChanges();
    /** Lets a derived object constrain a value before it is stored. */
    virtual void adjustParameterValue(int index, float& value);
    /** The reaction to a changed parameter (audio thread, from dispatchParameterChanges). */
    virtual void parameterChanged(int index, float value) = 0;
    /** "50 %" style text: percent of the value, or of its distance from the centre when bipolar. */
    virtual std::string getParameterDisplay(int index, float value);

    // Editor ------------------------------------------------------------------------

    /** Detaches and releases the editor view and forgets it. */
    virtual void closeEditorView();
    virtual std::string getDisplayName() { return getPluginName(); }
    virtual void* getReservedObject() { return nullptr; }
    virtual void* getReservedData() { return nullptr; }
    /** The owner that takes the object back in destroy; null for objects that are deleted. */
    virtual IDynamicOwner* getDynamicOwner() { return nullptr; }
    /** Makes the object's editor view; null when it has none. */
    virtual VSTGUI::CView* createEditorView(VSTGUI::CViewContainer* container);

    // State ----------------------------------------------------------------------------

    /** The state without "self", with "uid" (the value arrives as an empty object). */
    void getState(picojson::value& out) override;
    /** Applies a state object carrying a string "uid"; a new uid re-registers the object. */
    bool setState(picojson::value& in) override;
    /** Applies names and parameters of a state object; false for anything else. */
    virtual bool readState(picojson::value& in, bool fullState);
    /** Parses a JSON text (one document: nothing but white space after its value) and reads it; false for an empty
     * or broken text. */
    virtual bool setStateFromString(const std::string& text);
    /** Writes names, path, optionally "self", and parameters into a JSON object. */
    virtual void writeState(picojson::value& out, bool omitSelf);

    // Rendering hooks --------------------------------------------------------------------

    virtual void renderReplacing(float** inputs, float** outputs, int offset, int frames) noexcept = 0;
    virtual void renderAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept = 0;
    /** Runs every control block of audio. */
    virtual void controlBlockTick() {}
    /** The display side's view of changes: bit i of word i/64 for parameter i. */
    virtual void parametersChangedForDisplay(uint64_t word0, uint64_t word1);
    virtual void reservedDisplayHook() {}
    virtual bool writesParameters() { return true; }
    virtual bool alwaysWritesParameters() { return false; }
    /** Applies a "parameters" array: double-kind numbers are set, "-" restores the default, the rest is skipped. */
    virtual void readParameters(const picojson::array& values);
    /** Hands the display change bits, taken at once, to parametersChangedForDisplay. */
    virtual void refreshChangedParameters();

    // Non-virtual services --------------------------------------------------------------------

    /** The instance's VST face; null without one. */
    VstPlugin* getVstPlugin() const noexcept;
    /** The instance's event hub. */
    LocalEvents* getEvents() const noexcept { return events; }
    /** The rate the object processes at: host rate times the processing-rate factor, else 44100. */
    float getSampleRate() const;
    float getInverseSampleRate() const;
    /** The host tempo; 120 without a VST face. */
    float getTempo() const;
    float getInverseTempo() const;
    bool hasHostTempo() const;
    /** True between start and stop. */
    bool isStarted() const noexcept { return controlBlockSize.load(std::memory_order_relaxed) != 0; }
    /** The editor view, made on demand, attached to container when one is given; null when there is none. */
    VSTGUI::CView* getEditorView(VSTGUI::CViewContainer* container);
    /** True while the object has an editor view. */
    bool hasEditorView() const noexcept { return editorView.load(std::memory_order_acquire) != nullptr; }
    /** Writes the "parameters" array into a JSON object. */
    void writeParameters(picojson::object& out);
    /** Process-wide creation number (1 for the first object); links find their target by it. */
    int64_t getSerialNumber() const noexcept { return serialNumber; }
    const std::string& getInstanceName() const noexcept { return instanceName; }
    void setInstanceName(const std::string& name) { instanceName = name; }
    /** Frames left before the next control tick. */
    int getFramesToNextTick() const noexcept { return framesToNextTick.load(std::memory_order_relaxed); }
    /**
     * The next control tick falls a whole control block from now, as after start: where
     * the ticks fell in the blocks before is no part of what a reset keeps.
     */
    void restartTickCountdown() noexcept
    {
        framesToNextTick.store(controlBlockSize.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }

protected:
    /** Runs refreshChangedParameters once per scheduled refresh. */
    bool refresh() override;

    /** Starts the throttled display refresh, binding it to the instance's timer first. */
    void startDisplayRefresh();

    std::vector<float> parameterValues;
    // Made and dropped on the UI thread; setParameter on the audio thread only asks whether it exists.
    std::atomic<VSTGUI::CView*> editorView{nullptr};
    LocalEvents* events;
    int64_t serialNumber;
    std::string instanceName;
    std::string programName = defaultProgramName;
    std::atomic<int32_t> framesToNextTick{65535};
    std::atomic<int32_t> controlBlockSize{0};
    std::atomic<uint64_t> audioChanges[2] = {0, 0};
    std::atomic<uint64_t> displayChanges[2] = {0, 0};

private:
    // A change made off the UI thread while an editor view exists: the audio thread
    // must not schedule timer calls (lock, allocation), so the next idle call on the
    // UI thread starts the refresh instead.
    std::atomic<bool> displayRefreshWanted{false};
    picoevents::Event<>::ScopedCallbackID idleSubscription;

    template <bool accumulate>
    void process(IMidiEventsSource* events, float** inputs, float** outputs, int frames) noexcept;
    template <bool accumulate>
    void renderSegment(float** inputs, float** outputs, int offset, int frames);
    void detachEditorView(bool release);
};

} // namespace Tamber
