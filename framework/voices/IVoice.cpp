/*
 * Keeps a voice's note, gate and order bookkeeping and lets it leave its manager. Order numbers
 * and release go through a Reader on the owner, so without a published manager the number is 0 and
 * release does nothing.
 */
#include "framework/voices/IVoice.h"

#include "framework/voices/IVoiceManager.h"
#include "framework/voices/VoiceManagerHolder.h"

namespace Tamber {

IVoice::~IVoice()
{
    if (observer != nullptr)
        observer->observedVoiceDestroyed(this);
}

std::uint32_t IVoice::takeOrderNumber() noexcept
{
    // Under the reader count, so that a manager being replaced is not freed meanwhile.
    VoiceManagerHolder::Reader manager(owner);
    return manager ? manager->nextOrderNumber() : 0;
}

void IVoice::start()
{
    startOrder = takeOrderNumber();
    kill.store(false, std::memory_order_relaxed);
}

void IVoice::release()
{
    VoiceManagerHolder::Reader manager(owner);
    // A voice that is not in the active list is left alone, so a second release does not finish it
    // or give it back again.
    if (manager && manager->isActiveVoice(this))
    {
        finish();
        manager->getPool().giveBack(this);
        manager->removeActiveVoice(this);
    }
}

void IVoice::noteOn(int newChannel, int newNote, int newVelocity)
{
    channel = static_cast<std::uint8_t>(newChannel);
    note = static_cast<std::uint8_t>(newNote);
    velocity = static_cast<std::uint8_t>(newVelocity);
    gate = true;
    pendingReleaseVelocity = 0;
}

void IVoice::noteOff(int, int, int)
{
    gate = false;
    pendingReleaseVelocity = 0;
    releaseOrder = takeOrderNumber();
}

void IVoice::setNoteAndVelocity(std::uint8_t newNote, std::uint8_t newVelocity, bool)
{
    note = newNote;
    velocity = newVelocity;
}

void IVoice::holdForSustain(std::uint8_t releaseVelocity)
{
    gate = false;
    // Zero marks that no release is held, so velocity 0 is kept as 1; otherwise lifting the pedal
    // would pass the voice over.
    pendingReleaseVelocity = releaseVelocity != 0 ? releaseVelocity : 1;
}

void IVoice::finish()
{
    IVoice* told = observer;
    // Cleared before the call, so a nested finish or the destructor does not tell the observer
    // again.
    observer = nullptr;
    if (told != nullptr)
        told->observedVoiceFinished(this);
}

} // namespace Tamber
