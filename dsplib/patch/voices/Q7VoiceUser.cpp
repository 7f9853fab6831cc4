/*
 * Keeps one instrument's share of a patch's voice pool as a list linked through nextInUser.
 * allocateVoice makes room under the instrument's own limit, takes a record from the pool, links
 * it in at the head and registers it with the patch; releaseVoice unregisters a voice and returns
 * its record. removeVoice lets go of a voice without returning it, because the pool is about to
 * hand that record on. attachVoiceManager has to come before the first allocation.
 */
#include "dsplib/patch/voices/Q7VoiceUser.h"

#include <new>

#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/voices/Q7VoiceManager.h"

namespace Fenn::Q7M {

Q7VoiceUser::~Q7VoiceUser()
{
    // Derived overrides are already out of reach in a destructor, so the voices go back through
    // this class's own releaseVoice.
    Q7VoiceUser::releaseAllVoices();
}

void Q7VoiceUser::addResidual(const Q7Voice* voice, Q7VoiceResidual* residual) noexcept
{
    if (residual == nullptr || voice == nullptr)
        return;
    residual->left += voice->lastOutputLeft();
    residual->right += voice->lastOutputRight();
}

bool Q7VoiceUser::unlink(Q7Voice* voice) noexcept
{
    for (Q7Voice** link = &head; *link; link = &(*link)->nextInUser)
        if (*link == voice)
        {
            *link = voice->nextInUser;
            voice->nextInUser = nullptr;
            return true;
        }
    return false;
}

void Q7VoiceUser::removeVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept
{
    addResidual(voice, residual);
    if (voice == nullptr || !unlink(voice))
        return;
    if (patch)
        patch->unregisterVoice(voice);
    --heldVoices;
}

void Q7VoiceUser::stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept
{
    // The qualified call stays in this class, so an overridden dropVoice is not entered from here.
    Q7VoiceUser::dropVoice(voice, residual);
}

void Q7VoiceUser::dropVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept
{
    addResidual(voice, residual);
    if (voice != nullptr && unlink(voice))
        releaseVoice(voice);
}

void Q7VoiceUser::attachVoiceManager(Q7Patch* newPatch) noexcept
{
    patch = newPatch;
    voiceManager = newPatch ? newPatch->getVoiceManager() : nullptr;
    heldVoices = 0;
    head = nullptr;
}

void Q7VoiceUser::releaseAllVoices() noexcept
{
    while (head)
    {
        Q7Voice* voice = head;
        // The link is read first, since releaseVoice gives the record to the pool, which rebuilds
        // it.
        head = voice->nextInUser;
        voice->nextInUser = nullptr;
        releaseVoice(voice);
    }
}

Q7Voice* Q7VoiceUser::allocateVoice(std::int32_t group, Q7VoiceResidual* residual) noexcept
{
    if (voiceManager == nullptr)
        return nullptr;
    const std::int32_t previous = heldVoices;
    // With a limit of 4 and 4 held, the count rises to 5 and a dropped victim brings it back to 4.
    // A victim that an override fades out stays counted until it is released.
    ++heldVoices;
    if (voiceLimit != 0 && previous >= voiceLimit)
    {
        if (Q7Voice* victim = Q7VoiceManager::findQuietestVoice(head, false))
        {
            if (victim->stealPending)
                dropVoice(victim, residual);
            else
                stealVoice(victim, residual);
        }
    }
    Q7Voice* voice = voiceManager->allocateVoice(this);
    if (voice == nullptr)
    {
        --heldVoices;
        return nullptr;
    }
    voice->nextInUser = head;
    head = voice;
    voice->state = Q7Voice::handOutState;
    const std::int32_t base = patch ? patch->registerVoice(voice, group) : 0;
    voice->priority = static_cast<float>(base + voicePriority);
    voice->stealPending = false;
    return voice;
}

void Q7VoiceUser::releaseVoice(Q7Voice* voice) noexcept
{
    if (voice == nullptr)
        return;
    if (patch)
        patch->unregisterVoice(voice);
    if (voiceManager)
        voiceManager->freeVoice(voice);
    --heldVoices;
}

Q7Voice* Q7VoiceUser::createVoiceIn(void* storage) noexcept
{
    return new (storage) Q7Voice();
}

void Q7VoiceUser::moveVoiceToFront(Q7Voice* voice) noexcept
{
    if (voice == nullptr || voice == head)
        return;
    unlink(voice);
    voice->nextInUser = head;
    head = voice;
}

} // namespace Fenn::Q7M
