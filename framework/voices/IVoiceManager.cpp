/*
 * Moves voices between the pool and a gapless active list and mixes that list into the outputs.
 * noteOn takes a voice, starts it and appends it; later a kill, a render that answers false or a
 * finished fade sends it through releaseVoice and then out of the list. These are two separate
 * steps, because releaseVoice does not touch the list.
 */
#include "framework/voices/IVoiceManager.h"

#include <algorithm>

namespace Tamber {

IVoiceManager::IVoiceManager(int outputChannels, std::size_t capacity)
    : outputChannels_(outputChannels), active_(new IVoice*[capacity]()), activeCapacity_(capacity), pool_(capacity)
{
}

IVoiceManager::~IVoiceManager()
{
    // In a destructor this call reaches this class's releaseVoice, not an override, so even a
    // voice that a derived class would keep is finished and given back.
    for (std::size_t i = 0; i < numActive_; ++i)
        releaseVoice(active_[i]);
    numActive_ = 0;
}

bool IVoiceManager::processReplacing(float** inputs, float** outputs, int offset, int frames) noexcept
{
    if (frames > 0)
        for (int c = 0; c < outputChannels_; ++c)
            std::fill(outputs[c] + offset, outputs[c] + offset + frames, 0.0f);
    return processAccumulating(inputs, outputs, offset, frames);
}

bool IVoiceManager::processAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept
{
    std::int64_t fading = 0;
    int renderedChannels = 0;
    std::size_t i = 0;
    while (i < numActive_)
    {
        IVoice* voice = active_[i];
        // Counted before rendering, so a voice whose fade ends in this block, or one dropped by
        // its kill flag, is still included.
        if (voice->isFadingOut())
            ++fading;
        bool keep = false;
        if (!voice->kill.load(std::memory_order_relaxed))
        {
            keep = voice->render(inputs, outputs, offset, frames);
            // The last voice rendered sets the width for the whole mix: with 2 voice channels and
            // 4 outputs, output 2 copies 0 and output 3 copies 1. If nothing rendered it stays 0
            // and nothing is copied.
            renderedChannels = voice->getNumChannels();
        }
        if (keep)
        {
            ++i;
            continue;
        }
        releaseVoice(voice);
        removeActiveVoiceAt(i); // the last voice moved here is rendered next
    }
    fadingVoices_ = fading;

    // A mono voice feeds every output channel.
    if (renderedChannels > 0 && frames > 0)
        for (int c = renderedChannels; c < outputChannels_; ++c)
            std::copy(outputs[c % renderedChannels] + offset, outputs[c % renderedChannels] + offset + frames,
                      outputs[c] + offset);

    return numActive_ > 0;
}

IVoice* IVoiceManager::createVoice(std::uint8_t, std::uint8_t, std::uint8_t, IVoice*)
{
    return nullptr;
}

unsigned IVoiceManager::getNumActiveVoices()
{
    return static_cast<unsigned>(numActive_);
}

unsigned IVoiceManager::getPolyphonyLimit()
{
    const auto capacity = static_cast<unsigned>(pool_.getCapacity());
    // A pool of 16 gives 8. A pool of 1 would give 0, and then even the first note would count as
    // over the limit.
    return capacity == 1 ? 1 : capacity / 2;
}

void IVoiceManager::onPolyphonyExceeded(IVoice*) {}

void IVoiceManager::resetAllVoices()
{
    for (std::size_t i = 0; i < numActive_; ++i)
        active_[i]->reset();
    for (std::size_t i = 0; i < pool_.getTop(); ++i)
        pool_.getItem(i)->reset();
}

void IVoiceManager::setVoicesParameter(int index, float value)
{
    for (std::size_t i = 0; i < numActive_; ++i)
        active_[i]->setParameter(index, value, -1.0f);
}

IVoice* IVoiceManager::noteOn(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* observer)
{
    IVoice* voice = pool_.take();
    if (voice == nullptr)
        voice = createVoice(note, velocity, channel, observer);
    if (voice == nullptr)
        return nullptr;

    voice->observer = observer;
    // The observer is told first, while the voice still carries the note and start order of its
    // previous use.
    if (observer != nullptr)
        observer->observedVoiceStarted(voice);
    voice->note = note;
    voice->velocity = velocity;
    voice->channel = channel;
    // Runs after the note fields are set, so an override can read them, and before the noteOff
    // below, so a voice started released gets, say, start order 5 and release order 6.
    voice->start();

    // Read as signed, 100 opens the gate, 0 goes to noteOff with velocity 0, and 156 becomes -100
    // and goes to noteOff with velocity 100.
    const auto signedVelocity = static_cast<std::int8_t>(velocity);
    if (signedVelocity < 1)
        voice->noteOff(channel, note, -signedVelocity);
    else
        voice->noteOn(channel, note, velocity);

    addActiveVoice(voice, true);
    return voice;
}

void IVoiceManager::noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel)
{
    const bool held = isSustainDown(channel);
    for (std::size_t i = 0; i < numActive_; ++i)
    {
        IVoice* voice = active_[i];
        if (voice->channel != channel || voice->note != note)
            continue;
        // Without the pedal, a voice whose gate is already closed is skipped, so a repeated
        // note-off does not give it a newer release order.
        if (held)
            voice->holdForSustain(velocity);
        else if (voice->gate)
            voice->noteOff(channel, note, velocity);
    }
}

void IVoiceManager::allNotesOff(std::int8_t channel)
{
    for (std::size_t i = 0; i < numActive_; ++i)
    {
        IVoice* voice = active_[i];
        if (channel == -1 || static_cast<int>(voice->channel) == channel)
            voice->noteOff(channel, voice->note, 127);
    }
}

void IVoiceManager::pitchBend(std::int8_t channel, float value)
{
    // Unlike in allNotesOff, -1 matches no voice here, since a stored channel is never negative.
    for (std::size_t i = 0; i < numActive_; ++i)
        if (static_cast<int>(active_[i]->channel) == channel)
            active_[i]->pitchBend(channel, value);
}

void IVoiceManager::setSustain(int channel, bool down)
{
    // The table holds channels 0..15; other channel numbers have no pedal.
    if (!isMidiChannel(channel) || sustain_[channel] == down)
        return;
    // Changed before the held notes are released, so code reached from there already sees the
    // pedal up.
    sustain_[channel] = down;
    if (!down)
        releaseSustainedNotes(channel);
}

void IVoiceManager::stopAllVoices(bool deferred)
{
    killAllVoices(!deferred);
}

void IVoiceManager::suspend()
{
    for (std::size_t i = 0; i < numActive_; ++i)
        active_[i]->suspend();
}

void IVoiceManager::resume()
{
    for (std::size_t i = 0; i < numActive_; ++i)
        active_[i]->resume();
}

void IVoiceManager::releaseSustainedNotes(int channel)
{
    for (std::size_t i = 0; i < numActive_; ++i)
    {
        IVoice* voice = active_[i];
        // Voices whose key is still down have 0 here and play on.
        if (static_cast<int>(voice->channel) == channel && voice->pendingReleaseVelocity != 0)
            voice->noteOff(channel, voice->note, voice->pendingReleaseVelocity);
    }
}

void IVoiceManager::releaseVoice(IVoice* voice)
{
    if (voice == nullptr)
        return;
    // The observer hears of the end while the voice is still marked in use, before the pool can
    // hand it out again.
    voice->finish();
    pool_.giveBack(voice);
}

void IVoiceManager::killAllVoices(bool immediately)
{
    if (!immediately)
    {
        // Flagged voices stay listed and counted until processAccumulating drops them unrendered;
        // start clears the flag for the next use.
        for (std::size_t i = 0; i < numActive_; ++i)
            active_[i]->kill.store(true, std::memory_order_relaxed);
        return;
    }
    for (std::size_t i = 0; i < numActive_; ++i)
        releaseVoice(active_[i]);
    numActive_ = 0;
}

void IVoiceManager::removeFinishedVoices()
{
    std::size_t i = 0;
    while (i < numActive_)
    {
        if (active_[i]->isFinished())
        {
            releaseVoice(active_[i]);
            // The index stays put: with A, B, C and A finished, C moves to index 0 and is tested
            // next.
            removeActiveVoiceAt(i);
        }
        else
        {
            ++i;
        }
    }
}

void IVoiceManager::addActiveVoice(IVoice* voice, bool checkLimit)
{
    // Checked before the append, so the new voice is neither counted nor open to stealing. With a
    // limit of 8 and 8 active voices the hook runs and the list still grows to 9, as a stolen
    // voice stays listed while it fades.
    if (checkLimit && getNumActiveVoices() >= getPolyphonyLimit())
        onPolyphonyExceeded(voice);
    if (numActive_ < activeCapacity_)
        active_[numActive_++] = voice;
}

IVoice* IVoiceManager::getActiveVoice(std::size_t index) const noexcept
{
    return index < numActive_ ? active_[index] : nullptr;
}

IVoice* IVoiceManager::getLastActiveVoice() const noexcept
{
    return numActive_ > 0 ? active_[numActive_ - 1] : nullptr;
}

bool IVoiceManager::isActiveVoice(const IVoice* voice) const noexcept
{
    for (std::size_t i = 0; i < numActive_; ++i)
        if (active_[i] == voice)
            return true;
    return false;
}

void IVoiceManager::removeActiveVoice(const IVoice* voice) noexcept
{
    for (std::size_t i = 0; i < numActive_; ++i)
    {
        if (active_[i] == voice)
        {
            removeActiveVoiceAt(i);
            return;
        }
    }
}

void IVoiceManager::removeActiveVoiceAt(std::size_t index) noexcept
{
    if (index >= numActive_)
        return;
    // Removing index 0 from A, B, C leaves C, B, so list position does not tell age; the order
    // numbers do.
    active_[index] = active_[numActive_ - 1];
    active_[--numActive_] = nullptr;
}

} // namespace Tamber
