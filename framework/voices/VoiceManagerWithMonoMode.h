#pragma once

#include "framework/voices/VoiceManager.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tamber {

// The voice manager of layers: polyphonic up to a limit, or mono when the limit is
// 1. Mono mode retriggers (each new note starts a new voice and fades the old one
// out; an older voice whose key is still held is kept back and comes back when the
// newer note is released) or plays true legato (one voice changes its note in
// place, and a stack of held notes decides which note it returns to). Voices are
// stolen with their own steal fade, never cut. V is a voice with a fade
// (IVoiceWithFadeout) that fades out with startFadeOut, comes back with resetFade
// and carries its steal step in defaultFadeStep.
//
// Threads: notes, rendering and stealing run on the audio thread. A polyphony or
// legato change may be asked for on any thread; it is carried over to the audio
// thread and applied at its next note or render, so the note stack and the
// held-back list are only ever touched there. Both are reserved at construction
// (128 notes, one entry per pool voice): no note allocates.
template <class V>
class VoiceManagerWithMonoMode : public VoiceManager<V>
{
public:
    /** Held notes the legato stack keeps without allocating: every MIDI note. */
    static constexpr std::size_t noteStackCapacity = 128;

    /** Polyphonic up to the pool size, retriggering mono behaviour on, legato off. */
    VoiceManagerWithMonoMode(int outputChannels, std::size_t poolSize)
        : VoiceManager<V>(outputChannels, poolSize), polyphony(poolSize), appliedPolyphony(poolSize)
    {
        noteStack.reserve(noteStackCapacity);
        heldBackVoices.reserve(poolSize);
    }

    /** Hands the held-back voices back first: they still hold child voices of other managers. */
    ~VoiceManagerWithMonoMode() override { releaseHeldBackVoices(); }

    // Settings (any thread; applied on the audio thread) --------------------------------------

    /**
     * Asks for a polyphony limit (clamped to the pool size; 1 is mono mode). With
     * fadeToMono, switching to mono also fades out every sounding voice.
     */
    void setPolyphony(std::uint64_t voices, bool fadeToMono = true) noexcept
    {
        requestedPolyphony.store(
            std::min<std::uint64_t>(voices, this->getPool().getCapacity()) | pendingBit | (fadeToMono ? fadeBit : 0),
            std::memory_order_release);
    }

    /** Asks for true legato on or off (mono mode only). */
    void setLegato(bool on) noexcept { requestedLegato.store(on ? 1 : 0, std::memory_order_release); }

    /** Keeps stolen mono voices whose key is still held, to restore them. */
    void setMonoBehavior(bool on) noexcept { monoBehavior.store(on, std::memory_order_relaxed); }

    /** The limit asked for last (applied or still waiting for the audio thread). */
    std::uint64_t getRequestedPolyphony() const noexcept
    {
        const std::uint64_t request = requestedPolyphony.load(std::memory_order_acquire);
        return (request & pendingBit) != 0 ? request & valueMask : appliedPolyphony.load(std::memory_order_relaxed);
    }

    /** The legato switch asked for last. */
    bool isLegatoRequested() const noexcept
    {
        const int request = requestedLegato.load(std::memory_order_acquire);
        return request >= 0 ? request != 0 : trueLegato;
    }

    bool getMonoBehavior() const noexcept { return monoBehavior.load(std::memory_order_relaxed); }

    /** Carries out waiting polyphony and legato changes (audio thread, or with it held off). */
    void applyPendingChanges() noexcept
    {
        const std::uint64_t request = requestedPolyphony.exchange(0, std::memory_order_acq_rel);
        if ((request & pendingBit) != 0)
            applyPolyphony(request & valueMask, (request & fadeBit) != 0);
        const int legato = requestedLegato.exchange(-1, std::memory_order_acq_rel);
        if (legato >= 0)
            applyLegato(legato != 0);
    }

    // Audio thread -------------------------------------------------------------------------------

    unsigned getPolyphonyLimit() override { return static_cast<unsigned>(polyphony); }

    /** Steals a voice: a released one first, else the oldest; a voice on the new note before both. */
    void onPolyphonyExceeded(IVoice* newVoice) override
    {
        V* chosen = pickVoiceToSteal(newVoice->note, true);
        if (chosen == nullptr)
            chosen = pickVoiceToSteal(newVoice->note, false);
        if (chosen != nullptr)
            chosen->startFadeOut(chosen->defaultFadeStep);
    }

    IVoice* noteOn(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel, IVoice* observer) override
    {
        applyPendingChanges();
        this->removeFinishedVoices();
        if (polyphony != 1)
            return IVoiceManager::noteOn(note, velocity, channel, observer);

        if (trueLegato)
        {
            pushNote(note, velocity);
            if (currentMonoVoice != nullptr && currentMonoVoice->gate)
            {
                currentMonoVoice->setNoteAndVelocity(note, velocity, false);
                return currentMonoVoice;
            }
        }
        fadeOutActiveVoices();
        currentMonoVoice = static_cast<V*>(IVoiceManager::noteOn(note, velocity, channel, observer));
        return currentMonoVoice;
    }

    void noteOff(std::uint8_t note, std::uint8_t velocity, std::uint8_t channel) override
    {
        applyPendingChanges();
        if (trueLegato && polyphony == 1)
        {
            noteStack.erase(std::remove_if(noteStack.begin(), noteStack.end(),
                                           [note](std::uint16_t entry) { return (entry & 0xff) == note; }),
                            noteStack.end());
            if (currentMonoVoice == nullptr || currentMonoVoice->note != note || currentMonoVoice->channel != channel)
                return;
            if (!noteStack.empty())
            {
                const std::uint16_t newest = noteStack.back();
                currentMonoVoice->setNoteAndVelocity(static_cast<std::uint8_t>(newest & 0xff),
                                                     static_cast<std::uint8_t>(newest >> 8), true);
                return;
            }
            currentMonoVoice = nullptr;
            IVoiceManager::noteOff(note, velocity, channel);
            return;
        }

        IVoiceManager::noteOff(note, velocity, channel);
        if (polyphony != 1)
            return;

        releaseHeldBackVoicesIf([&](const V* voice) { return voice->note == note && voice->channel == channel; });

        if (currentMonoVoice == nullptr || currentMonoVoice->note != note || currentMonoVoice->channel != channel)
            return;
        if (heldBackVoices.empty())
        {
            currentMonoVoice = nullptr;
            return;
        }
        V* restored = heldBackVoices.back();
        heldBackVoices.pop_back();
        restored->resetFade();
        this->addActiveVoice(restored, false);
        // The released voice crossfades with the restored one; without a fade-in it goes at once.
        currentMonoVoice->startFadeOut(restored->isFadingIn() ? -restored->fadeStep : 0.0f);
        currentMonoVoice = restored;
    }

    void allNotesOff(std::int8_t channel) override
    {
        applyPendingChanges();
        IVoiceManager::allNotesOff(channel);
        if (trueLegato)
            noteStack.clear();
        else
            releaseHeldBackVoices();
    }

    void stopAllVoices(bool deferred) override
    {
        applyPendingChanges();
        if (deferred)
            fadeOutActiveVoices();
        else
            this->killAllVoices(true);
        clearMonoState();
        currentMonoVoice = nullptr;
    }

    void suspend() override
    {
        IVoiceManager::suspend();
        for (V* voice : heldBackVoices)
            voice->suspend();
    }

    void releaseSustainedNotes(int channel) override
    {
        IVoiceManager::releaseSustainedNotes(channel);
        if (!trueLegato)
            releaseHeldBackVoicesIf([channel](const V* voice) {
                return static_cast<int>(voice->channel) == channel && voice->pendingReleaseVelocity != 0;
            });
    }

    /** A finished retriggered mono voice whose key is still held is kept back instead of released. */
    void releaseVoice(IVoice* voice) override
    {
        if (voice == nullptr)
            return;
        auto* layerVoice = static_cast<V*>(voice);
        if (polyphony == 1 && trueLegato)
        {
            IVoiceManager::releaseVoice(voice);
            return;
        }
        if (polyphony == 1 && layerVoice->isFadedOut() && layerVoice->gate &&
            monoBehavior.load(std::memory_order_relaxed) && heldBackVoices.size() < heldBackVoices.capacity())
        {
            heldBackVoices.push_back(layerVoice);
            if (currentMonoVoice == layerVoice)
                currentMonoVoice = nullptr;
            return;
        }
        IVoiceManager::releaseVoice(voice);
        if (currentMonoVoice == layerVoice)
            currentMonoVoice = nullptr;
    }

    bool processAccumulating(float** inputs, float** outputs, int offset, int frames) noexcept override
    {
        applyPendingChanges();
        return IVoiceManager::processAccumulating(inputs, outputs, offset, frames);
    }

    /** Every active voice that is not fading out yet starts its steal fade. */
    void fadeOutActiveVoices() noexcept
    {
        for (unsigned i = 0, n = this->getNumActiveVoices(); i < n; ++i)
        {
            auto* voice = static_cast<V*>(this->getActiveVoice(i));
            if (voice != nullptr && !voice->isFadingOut())
                voice->startFadeOut(voice->defaultFadeStep);
        }
    }

    // Read by tests and by the layer -----------------------------------------------------------

    std::uint64_t getPolyphony() const noexcept { return polyphony; }
    bool isTrueLegato() const noexcept { return trueLegato; }
    V* getCurrentMonoVoice() const noexcept { return currentMonoVoice; }
    const std::vector<V*>& getHeldBackVoices() const noexcept { return heldBackVoices; }
    const std::vector<std::uint16_t>& getNoteStack() const noexcept { return noteStack; }

private:
    static constexpr std::uint64_t pendingBit = std::uint64_t{1} << 63;
    static constexpr std::uint64_t fadeBit = std::uint64_t{1} << 62;
    static constexpr std::uint64_t valueMask = fadeBit - 1;

    void applyPolyphony(std::uint64_t voices, bool fadeToMono) noexcept
    {
        if (voices != polyphony)
        {
            polyphony = voices;
            appliedPolyphony.store(voices, std::memory_order_relaxed);
            if (polyphony != 1)
                clearMonoState();
        }
        // Switching to mono silences the chord that was playing.
        if (voices == 1 && fadeToMono)
            fadeOutActiveVoices();
    }

    void applyLegato(bool on) noexcept
    {
        if (on == trueLegato)
            return;
        if (on)
            releaseHeldBackVoices();
        else
            noteStack.clear();
        trueLegato = on;
    }

    void clearMonoState() noexcept
    {
        if (trueLegato)
            noteStack.clear();
        else
            releaseHeldBackVoices();
    }

    void pushNote(std::uint8_t note, std::uint8_t velocity) noexcept
    {
        // A stack full of every note can only hold repeats: the oldest gives way.
        if (noteStack.size() >= noteStack.capacity())
            noteStack.erase(noteStack.begin());
        noteStack.push_back(static_cast<std::uint16_t>(note | (velocity << 8)));
    }

    void releaseHeldBackVoices() noexcept
    {
        releaseHeldBackVoicesIf([](const V*) { return true; });
    }

    template <class Predicate>
    void releaseHeldBackVoicesIf(Predicate&& predicate) noexcept
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < heldBackVoices.size(); ++i)
        {
            V* voice = heldBackVoices[i];
            if (predicate(static_cast<const V*>(voice)))
                IVoiceManager::releaseVoice(voice);
            else
                heldBackVoices[kept++] = voice;
        }
        heldBackVoices.resize(kept);
    }

    // The first-pass candidates are released voices; the second pass takes any voice.
    // The smallest key wins (0 for the new note, else the order number); on equal
    // keys the earlier voice in the active list.
    V* pickVoiceToSteal(std::uint8_t newNote, bool releasedOnly) noexcept
    {
        V* chosen = nullptr;
        std::uint32_t best = 0;
        for (unsigned i = 0, n = this->getNumActiveVoices(); i < n; ++i)
        {
            auto* voice = static_cast<V*>(this->getActiveVoice(i));
            if (voice == nullptr || voice->isFadingOut())
                continue;
            if (releasedOnly && (voice->gate || voice->pendingReleaseVelocity != 0))
                continue;
            // A voice on the new note ranks before every order number, the first one (1) included.
            const std::uint32_t key = voice->note == newNote ? 0u
                                      : releasedOnly         ? voice->releaseOrder
                                                             : voice->startOrder;
            if (chosen == nullptr || key < best)
            {
                chosen = voice;
                best = key;
            }
        }
        return chosen;
    }

    std::uint64_t polyphony;
    std::atomic<std::uint64_t> appliedPolyphony;
    V* currentMonoVoice = nullptr;
    std::atomic<bool> monoBehavior{true};
    bool trueLegato = false;
    std::vector<V*> heldBackVoices;
    std::vector<std::uint16_t> noteStack;
    std::atomic<std::uint64_t> requestedPolyphony{0};
    std::atomic<int> requestedLegato{-1};
};

} // namespace Tamber
