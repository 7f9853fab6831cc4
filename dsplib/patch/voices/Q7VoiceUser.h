#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/patch/voices/Q7Voice.h"

namespace Fenn::Q7M {

class Q7Patch;
class Q7VoiceManager;

/**
    The part of an instrument that takes voices from its patch's shared pool: the list
    of voices it holds (newest first), its own voice limit and priority, and giving
    voices back. An instrument attaches to the patch its parent reports before it
    allocates, and overrides stealVoice to fade a voice out instead of dropping it.

    An instrument whose voice type is larger than Q7Voice overrides createVoiceIn and
    getVoiceSize, so that each record it takes is built as its own type:

        Q7Voice* createVoiceIn(void* storage) noexcept override { return new (storage) SynthVoice(); }
        std::size_t getVoiceSize() const noexcept override { return sizeof(SynthVoice); }

    Threads: the patch's audio thread, like the pool.
*/
class Q7VoiceUser
{
public:
    Q7VoiceUser() noexcept = default;
    /** Gives back every voice still held. */
    virtual ~Q7VoiceUser();

    Q7VoiceUser(const Q7VoiceUser&) = delete;
    Q7VoiceUser& operator=(const Q7VoiceUser&) = delete;

    /** Takes the voice away at once without giving it back to the pool (the pool hands
        it on): adds its last outputs to the residual when given, unregisters and
        unlinks it when this user holds it. */
    virtual void removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept;

    /** A voice another note needs. Here as dropVoice; instruments fade it out instead
        and give it back when it is silent. */
    virtual void stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept;

    /** Gives the voice back at once: adds its last outputs to the residual when given,
        unlinks it and releases it when this user holds it. */
    virtual void dropVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept;

    /** Joins patch's voice pool; voices held before are forgotten, not returned. */
    virtual void attachVoiceManager(Q7Patch* patch) noexcept;

    /** Gives back every voice held. */
    virtual void releaseAllVoices() noexcept;

    /**
        The voice for a new note of a patch mute group (0 none): at this user's limit its
        own quietest stealable voice is stolen first (dropped when a steal is pending);
        then the pool hands out a record, which may be taken from any instrument of the
        patch. Absent without a pool or when the pool yields none.
    */
    virtual Q7Voice* allocateVoice(std::int32_t group, Q7VoiceResidual* residual) noexcept;

    /** Gives an already unlinked voice back to the patch and the pool. */
    virtual void releaseVoice(Q7Voice* voice) noexcept;

    /** The most voices this user holds; 0 for no limit of its own. */
    virtual void setVoiceLimit(std::int32_t n) noexcept { voiceLimit = n; }

    /** Added to the patch's priority base for every voice handed out. */
    virtual void setVoicePriority(std::int32_t n) noexcept { voicePriority = n; }

    /** Builds this user's voice type in a record of the pool (aligned to 32 bytes, at
        least getVoiceSize bytes) and answers it. Runs on the audio thread: the voice
        constructor must not allocate or throw. */
    virtual Q7Voice* createVoiceIn(void* storage) noexcept;

    /** The size of the voice type createVoiceIn builds. */
    virtual std::size_t getVoiceSize() const noexcept { return sizeof(Q7Voice); }

    /** Moves a voice to the head of the list (linking in one that is not held). */
    void moveVoiceToFront(Q7Voice* voice) noexcept;

    Q7Voice* getFirstVoice() const noexcept { return head; }
    std::int32_t getHeldVoices() const noexcept { return heldVoices; }
    Q7Patch* getVoicePatch() const noexcept { return patch; }

protected:
    /** Unlinks voice from the list; false when it is not in it. */
    bool unlink(Q7Voice* voice) noexcept;
    static void addResidual(const Q7Voice* voice, Q7VoiceResidual* residual) noexcept;

    Q7Patch* patch = nullptr;               ///< the patch the user belongs to
    Q7VoiceManager* voiceManager = nullptr; ///< that patch's pool
    Q7Voice* head = nullptr;                ///< newest voice held
    std::int32_t heldVoices = 0;
    std::int32_t voiceLimit = 0; ///< 0: no limit of its own
    std::int32_t voicePriority = 1;
};

} // namespace Fenn::Q7M
