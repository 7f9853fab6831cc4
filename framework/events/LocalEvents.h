#pragma once

#include "framework/events/Event.h"
#include "framework/queues/RunnableQueues.h"
#include "framework/undo/UndoManager.h"
#include "platform/PicoJson.h"

#include <cstdint>
#include <string>

namespace Tamber {

class GlobalEventsQueue;
class MainTimer;
class VstPlugin;

// The event hub of one engine instance. Every processing object and the project
// keep a pointer to it; the engine's own hub derives from it and adds its events.
// Created with the engine before any processing object and destroyed after them.
class LocalEvents
{
public:
    /** Function type of a call posted to the UI or audio thread. */
    using PostedFunction = void (*)(void* userData, void* argument);

    // The instance's timer and queues, handed over by the VST face once it has
    // made them; until then posted calls have nowhere to go.
    struct InstanceServices
    {
        MainTimer* mainTimer = nullptr;
        GlobalEventsQueue* globalEventsQueue = nullptr;
        UiRunnableQueue* uiQueue = nullptr;
        AudioRunnableQueue* audioQueue = nullptr;
    };

    /** Every event empty and enabled; plugin may be null. */
    explicit LocalEvents(VstPlugin* plugin = nullptr);
    virtual ~LocalEvents();

    LocalEvents(const LocalEvents&) = delete;
    LocalEvents& operator=(const LocalEvents&) = delete;

    /** Connects the instance's timer and queues. */
    void setInstanceServices(const InstanceServices& services) noexcept { services_ = services; }

    /** The instance's main timer (null before the VST face connected it). */
    MainTimer* getMainTimer() const noexcept { return services_.mainTimer; }

    /** The instance's global events queue (null before the VST face connected it). */
    GlobalEventsQueue* getGlobalEventsQueue() const noexcept { return services_.globalEventsQueue; }

    /**
     * Runs function(userData, argument) at once on the UI thread; from any other
     * thread queues it on the UI runnable queue. A full queue drops its oldest call.
     */
    void postToUiThread(PostedFunction function, void* userData, void* argument);

    /**
     * Runs every call waiting for the UI thread now, in order, on the calling thread
     * (the UI thread, which is the queue's one consumer).
     */
    void runUiThreadCalls() noexcept;

    /** Queues function(userData, argument) for the start of the next audio block; never runs it at once. */
    void postToAudioThread(PostedFunction function, void* userData, void* argument);

    // The events, in the order of the hub.

    /** The host tempo changed (BPM); posted to the UI thread. */
    picoevents::Event<float> tempoChanged;
    /** MIDI was received since the last idle call, or not. */
    picoevents::Event<bool> midiActivityChanged;
    /** An engine parameter's value changed since the last idle call (index, value). */
    picoevents::Event<int, float> parameterDisplayChanged;
    /** A note to play (note, velocity, channel 255 = the plug-in's channel, to-host flag). */
    picoevents::Event<std::uint8_t, std::uint8_t, std::uint8_t, bool> sendNoteOn;
    /** A controller to send (controller, value, channel 255 = the plug-in's channel, to-host flag). */
    picoevents::Event<std::uint8_t, std::uint8_t, std::uint8_t, bool> sendControlChange;
    /** The pitch wheel moved (value 0 to 1, channel, to-host flag). */
    picoevents::Event<float, std::uint8_t, bool> sendPitchBend;
    /** Load the engine state from the file at path. */
    picoevents::Event<const std::string&> loadStateFile;
    /** Save the engine state to the file at path. */
    picoevents::Event<const std::string&> saveStateFile;
    /** Asks for the product's data folder; the VST face writes it into the argument. */
    picoevents::Event<std::string&> requestDataFolder;
    /** The editor writes its state; listeners add their members. */
    picoevents::Event<picojson::value&> writeEditorState;
    /** The editor reads its state back. */
    picoevents::Event<picojson::value&> readEditorState;
    /** True when the instrument starts writing or reading a full state, false when done. */
    picoevents::Event<bool> stateTransfer;
    /** The engine's idle call, after pending state was applied. */
    picoevents::Event<> idle;
    /** An object's program name changed (uid, name). */
    picoevents::Event<const std::string&, const std::string&> programNameChanged;
    /** A sample set finished loading for a module (uid, set name). */
    picoevents::Event<const std::string&, const std::string&> sampleSetLoaded;
    /** Loading progress of a module's samples (uid, 0 to 1). */
    picoevents::Event<const std::string&, float> sampleLoadingProgress;
    /** A sample set starts loading for a module (uid). */
    picoevents::Event<const std::string&> sampleSetLoadStarted;

    /** The instance's VST face; null in tests and tools. */
    VstPlugin* vstPlugin;

    /** The instance's undo history. */
    UndoManager undoManager;

private:
    InstanceServices services_;
};

} // namespace Tamber
