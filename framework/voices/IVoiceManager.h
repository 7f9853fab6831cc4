#pragma once

#include "framework/singletons/DummyMutex.h"
#include "framework/voices/IVoice.h"
#include "framework/voices/LockFreePtrPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tamber {

// Plays the voices of one module (or one layer): a fixed pool of preallocated
// voices and a list of active ones. Starts voices on note-on, routes note-off,
// sustain, pitch bend and all-notes-off to them, sums the active voices into the
// output and returns finished voices to the pool.
//
// Everything runs on the audio thread, except while the owner builds or replaces
// the manager; other threads reach it only under the owner's reader count
// (VoiceManagerHolder). Nothing allocates after construction: voices are
// preallocated, the active list has a fixed capacity and removal swaps the last
// active voice into the gap.
class IVoiceManager
{
public:
    /** The pool of every voice the manager plays. */
    using Pool = LockFreePtrPool<IVoice, DummyMutex>;

    /** An empty manager for outputChannels channels with room for capacity voices. */
    IVoiceManager(int outputChannels, std::size_t capacity);

    IVoiceManager(const IVoiceManager&) = delete;
    IVoiceManager& operator=(const IVoiceManager&) = delete;

    /** Finishes and returns every active voice; the pool then deletes all voices. */
    virtual ~IVoiceManager();

    /** Clears frames samples from offset in every output channel, then processAccumulating. */
    virtual bool processReplacing(float** inputs, float** outputs, int offset, int frames) noexcept;

    /**
     * Renders every active voice into the outputs (voices add), drops killed and
     * ended voices, and copies the channels of narrower voices into the remaining
     * outputs. Answers whether any voice is still active.
     */
    virtual bool processAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept;

    /** A voice made on demand when the pool is empty; null in the base (all voices come from the pool). */
    virtual IVoice* createVoice(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* observer);

    /** Number of active voices, fading ones included. */
    virtual unsigned getNumActiveVoices();

    /** Half the capacity, or 1 for a single-voice manager. */
    virtual unsigned getPolyphonyLimit();

    /** Called when a note starts with the limit reached; the layers' manager steals a voice. */
    virtual void onPolyphonyExceeded(IVoice* newVoice);

    /** reset on every active voice, then on every idle voice. */
    virtual void resetAllVoices();

    /** A parameter change for every active voice (previous value unknown: -1). */
    virtual void setVoicesParameter(int index, float value);

    /**
     * Starts a voice from the pool for a note; a velocity that is 0 or above 127
     * starts it already released. Null when no voice is free (the note is dropped).
     */
    virtual IVoice* noteOn(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* observer);

    /** Releases the channel's voices of that note, or holds them while the channel's sustain is down. */
    virtual void noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel);

    /** noteOff with velocity 127 to every active voice of the channel; -1 means every channel. */
    virtual void allNotesOff(std::int8_t channel);

    /** Pitch bend (0..1, centre 0.5) to every active voice of the channel. */
    virtual void pitchBend(std::int8_t channel, float value);

    /** The sustain pedal of a channel 0..15; lifting it releases the held notes. Other channels have no pedal. */
    virtual void setSustain(int channel, bool down);

    /** Deferred: every active voice leaves at its next render; otherwise all leave now. */
    virtual void stopAllVoices(bool deferred);

    /** suspend on every active voice. */
    virtual void suspend();

    /** resume on every active voice. */
    virtual void resume();

    /** noteOff with the remembered velocity to every voice of the channel held by the pedal. */
    virtual void releaseSustainedNotes(int channel);

    /** Finishes the voice and returns it to the pool; callers remove it from the active list. */
    virtual void releaseVoice(IVoice* voice);

    /** Immediately: finish, return and drop every active voice; otherwise only set their kill flags. */
    void killAllVoices(bool immediately);

    /** Releases and removes every active voice whose isFinished answers true. */
    void removeFinishedVoices();

    /** Appends a started voice to the active list when there is room; with checkLimit, the polyphony check first. */
    void addActiveVoice(IVoice* voice, bool checkLimit);

    /** The active voice at index, or null. */
    IVoice* getActiveVoice(std::size_t index) const noexcept;

    /** The most recently appended active voice, or null. */
    IVoice* getLastActiveVoice() const noexcept;

    /** The pool's item at index (idle below the pool's top), or null. */
    IVoice* getPoolVoice(std::size_t index) const noexcept { return pool_.getItem(index); }

    /** Whether the voice is in the active list. */
    bool isActiveVoice(const IVoice* voice) const noexcept;

    /** Takes the voice out of the active list (the last active voice takes its place). */
    void removeActiveVoice(const IVoice* voice) noexcept;

    /** The next start or release order number (the first is 1). */
    std::uint32_t nextOrderNumber() noexcept { return ++orderCounter_; }

    /** The pool, which the owner fills before the first note. */
    Pool& getPool() noexcept { return pool_; }

    /** Number of output channels the manager fills. */
    int getNumOutputs() const noexcept { return outputChannels_; }

    /** Voices that were fading out during the last render. */
    std::int64_t getNumFadingVoices() const noexcept { return fadingVoices_; }

    /** Whether the sustain pedal of the channel is down (false for channels outside 0..15). */
    bool isSustainDown(int channel) const noexcept { return isMidiChannel(channel) && sustain_[channel]; }

protected:
    /** Removes the active voice at index; the last active voice takes its place. */
    void removeActiveVoiceAt(std::size_t index) noexcept;

private:
    int outputChannels_;
    std::uint32_t orderCounter_ = 0;
    std::int64_t fadingVoices_ = 0;
    std::unique_ptr<IVoice*[]> active_;
    std::size_t numActive_ = 0;
    std::size_t activeCapacity_;
    Pool pool_;
    bool sustain_[kNumMidiChannels] = {};
};

} // namespace Tamber
