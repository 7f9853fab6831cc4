#pragma once

#include "framework/midi/MidiEventsProcessor.h"
#include "framework/voices/IGenerator.h"

#include <atomic>
#include <cstdint>

namespace Tamber {

class VoiceManagerHolder;

// One sounding instance of a module: a note of a polyphonic module, or the single
// voice of a module that runs globally. It carries the note, the gate and the
// sustain bookkeeping, the order numbers voice managers rank voices by, the
// observer (a parent voice) told about its life, and the owner whose voice manager
// holds it. Voices live preallocated in their manager's pool and are rendered and
// changed on the audio thread; nothing here allocates.
class IVoice : public IGenerator, public MidiEventsProcessor
{
public:
    /** A voice of the processing object owner (whose voice manager will hold it). */
    explicit IVoice(VoiceManagerHolder* ownerObject) noexcept : owner(ownerObject) {}

    IVoice(const IVoice&) = delete;
    IVoice& operator=(const IVoice&) = delete;

    /** Tells the observer that this voice is gone. */
    ~IVoice() override;

    /** Once per control block: module voices apply their modulation links here. */
    virtual void applyModulations() {}

    /** A parameter value reaches the voice; previous is the value it replaces (-1 when unknown). */
    virtual void setParameter(int index, float value, float previous)
    {
        (void)index;
        (void)value;
        (void)previous;
    }

    /** Clears the voice's sound state (the manager's resetAllVoices). */
    virtual void reset() {}

    /** The manager starts the voice for a note: a new start order number, kill cleared. */
    virtual void start();

    /** The host suspends processing. */
    virtual void suspend() {}

    /** The host resumes processing. */
    virtual void resume() {}

    /** The voice asks to leave its manager: finished and idle again when it is active there. */
    virtual void release();

    /** Whether the voice has ended by itself (a fade-out reached silence, for fading voices). */
    virtual bool isFinished() { return false; }

    /** Whether the voice is fading out; the manager counts such voices. */
    virtual bool isFadingOut() const { return false; }

    /** Stores channel, note and velocity and opens the gate. */
    void noteOn(int channel, int note, int velocity) override;

    /** Closes the gate, forgets a held release and takes a release order number. */
    void noteOff(int channel, int note, int velocity) override;

    /**
     * A legato manager moves the sounding voice to another note: restoring is false
     * when a new key takes the voice over and true when a released key hands it back
     * to one still held. The base stores note and velocity.
     */
    virtual void setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool restoring);

    /** The sustain pedal holds the note: gate closed, the release velocity kept (1 when it is 0). */
    virtual void holdForSustain(std::uint8_t releaseVelocity);

    /** Tells the observer that this voice finished and forgets it. */
    virtual void finish();

    /** An observed voice is being destroyed. */
    virtual void observedVoiceDestroyed(IVoice* voice) { (void)voice; }

    /** An observed voice finished. */
    virtual void observedVoiceFinished(IVoice* voice) { (void)voice; }

    /** An observed voice started. */
    virtual void observedVoiceStarted(IVoice* voice) { (void)voice; }

    /** MIDI note (255 for a module's global voice). */
    std::uint8_t note = 0;
    /** Note-on velocity. */
    std::uint8_t velocity = 0;
    /** MIDI channel. */
    std::uint8_t channel = 0;
    /** Open from noteOn until noteOff or holdForSustain. */
    bool gate = false;
    /** Set (on any thread) to make the manager drop the voice at its next render. */
    std::atomic<bool> kill{false};
    /** Velocity of a note-off held back by the sustain pedal; 0 when none. */
    std::uint8_t pendingReleaseVelocity = 0;
    /** Order number taken at noteOff. */
    std::uint32_t releaseOrder = 0;
    /** Order number taken at start. */
    std::uint32_t startOrder = 0;
    /** The voice told when this one starts, finishes or is destroyed (a parent voice), or null. */
    IVoice* observer = nullptr;
    /** The processing object whose voice manager holds this voice. */
    VoiceManagerHolder* owner;

protected:
    /** The owner's manager's next order number; 0 when the owner has no manager. */
    std::uint32_t takeOrderNumber() noexcept;
};

} // namespace Tamber
