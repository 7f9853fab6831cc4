#pragma once

#include <array>
#include <cstdint>

#include "dsplib/patch/synth/Q7VyxSynthVoiceBase.h"
#include "dsplib/patch/synth/VoiceManager.h"

namespace Fenn::Q7M {

/**
    The voice manager of a Q7VyxSynth<N, U> with unison (U > 0): the synth sees it as its
    plain pool of N voices, but every voice it hands out is a UnisonVoice, a stack of up
    to U of the instrument's real voices (taken from the instrument's own VoiceManager<N>)
    to which it forwards every voice operation. Each real voice learns its position in the
    stack from byte 3 of the record it is given (`zero`: 0 for the first) and derives its
    detune and spread from it. A note gets fewer real voices, or none, when the pool is
    busy; a real voice that ends leaves its stack at once and is free for the next note.

    Threads: the thread that renders the synth, inside its note, controller and render
    handling; no locks. Nothing allocates: every stack has room for U voices.
*/
template <std::int32_t N, std::int32_t U>
class UnisonVoiceManager : public VoiceManager<N>
{
    static_assert(U > 0, "a unison manager stacks at least one voice");

public:
    /** A note's stack of real voices, as the synth sees it. */
    class UnisonVoice : public Q7VyxSynthVoiceBase
    {
    public:
        UnisonVoice() noexcept = default;

        /** Starts every real voice of the stack, each with its stack position in byte 3. */
        void start(const Q7MidiRecord& record) noexcept override
        {
            for (std::int32_t i = 0; i < count; ++i)
            {
                Q7VyxSynthVoiceBase* v = subVoices[i];
                const Q7MidiRecord copy = positioned(record, i);
                v->costCredit = 0;
                v->event = copy;
                v->done = false;
                v->gate = true;
                v->released = false;
                v->sustained = sustained;
                v->order = order;
                v->start(copy);
            }
        }
        void retrigger(const Q7MidiRecord& record) noexcept override
        {
            move(record, &Q7VyxSynthVoiceBase::retrigger, true);
        }
        void legato(const Q7MidiRecord& record) noexcept override { move(record, &Q7VyxSynthVoiceBase::legato, true); }
        void glideTo(const Q7MidiRecord& record) noexcept override
        {
            move(record, &Q7VyxSynthVoiceBase::glideTo, false);
        }

        /** Releases every real voice whose key is held, unless it was stolen or is sustained. */
        void release(const Q7MidiRecord& record) noexcept override
        {
            for (std::int32_t i = 0; i < count; ++i)
            {
                Q7VyxSynthVoiceBase* v = subVoices[i];
                if (!v->gate)
                    continue;
                v->gate = false;
                if (!v->released && !v->sustained)
                    v->release(record);
            }
        }

        void fastRelease() noexcept override
        {
            for (std::int32_t i = 0; i < count; ++i)
            {
                Q7VyxSynthVoiceBase* v = subVoices[i];
                if (!v->released)
                {
                    v->released = true;
                    v->fastRelease();
                }
            }
        }

        void stopNow() noexcept override
        {
            for (std::int32_t i = 0; i < count; ++i)
            {
                Q7VyxSynthVoiceBase* v = subVoices[i];
                if (!v->released)
                {
                    v->released = true;
                    v->done = true;
                    v->stopNow();
                }
            }
        }

        /** Every real voice adds into the buffers; one that ends goes back to the pool at
            once (the last of the stack takes its place and renders next). */
        bool render(float* left, float* right, std::int64_t frames) noexcept override
        {
            lastOutputLeft = lastOutputRight = 0.0f;
            bool any = false;
            for (std::int32_t i = 0; i < count;)
            {
                Q7VyxSynthVoiceBase* v = subVoices[i];
                const bool playing = v->render(left, right, frames);
                lastOutputLeft += v->lastOutputLeft;
                lastOutputRight += v->lastOutputRight;
                if (playing)
                {
                    any = true;
                    ++i;
                    continue;
                }
                v->done = true;
                owner->voicePool->giveBack(v);
                subVoices[i] = subVoices[count - 1];
                --count;
            }
            return any;
        }

        /** The loudest real voice's level (0 for an empty stack). */
        float level() const noexcept override
        {
            float loudest = 0.0f;
            for (std::int32_t i = 0; i < count; ++i)
                loudest = subVoices[i]->level() > loudest ? subVoices[i]->level() : loudest;
            return loudest;
        }

        bool isStealable() const noexcept override
        {
            return count > 0 ? subVoices[0]->isStealable() : !done && !released;
        }

        /** Every real voice gets the pedal; the stack releases when it lifts after the key. */
        void setSustain(bool on) noexcept override
        {
            for (std::int32_t i = 0; i < count; ++i)
                subVoices[i]->setSustain(on);
            Q7VyxSynthVoiceBase::setSustain(on);
        }

        std::int32_t getSubVoiceCount() const noexcept { return count; }
        Q7VyxSynthVoiceBase* getSubVoice(std::int32_t i) const noexcept { return subVoices[i]; }

    private:
        friend class UnisonVoiceManager;

        static Q7MidiRecord positioned(const Q7MidiRecord& record, std::int32_t position) noexcept
        {
            Q7MidiRecord copy = record;
            copy.zero = static_cast<std::uint8_t>(position);
            return copy;
        }

        void move(const Q7MidiRecord& record, void (Q7VyxSynthVoiceBase::*operation)(const Q7MidiRecord&) noexcept,
                  bool takeOrder) noexcept
        {
            for (std::int32_t i = 0; i < count; ++i)
            {
                Q7VyxSynthVoiceBase* v = subVoices[i];
                const Q7MidiRecord copy = positioned(record, i);
                if (takeOrder)
                    v->order = order;
                (v->*operation)(copy);
                v->gate = true;
                v->done = false;
                v->event = copy;
            }
        }

        std::array<Q7VyxSynthVoiceBase*, U> subVoices{};
        std::int32_t count = 0;
        UnisonVoiceManager* owner = nullptr;
    };

    /** Stacks over pool, the instrument's real voices (not owned). */
    explicit UnisonVoiceManager(VoiceManager<N>* pool) noexcept : voicePool(pool)
    {
        for (std::int32_t i = 0; i < N; ++i)
        {
            unisonVoices[static_cast<std::size_t>(i)].owner = this;
            this->setVoice(i, &unisonVoices[static_cast<std::size_t>(i)]);
        }
    }

    /**
        The next free stack with up to unisonCount real voices (fewer, or none, when the
        pool is busy); null when all N stacks are in use. Real voices still listed with a
        free stack (stopped at once and never rendered to their end) go back first.
    */
    Q7VyxSynthVoiceBase* allocateVoice() noexcept override
    {
        if (this->activeCount() >= N)
            return nullptr;
        for (std::int32_t i = this->activeCount(); i < N; ++i)
            releaseStack(*static_cast<UnisonVoice*>(this->active(i)));
        auto* stack = static_cast<UnisonVoice*>(VoiceManager<N>::allocateVoice());
        for (std::int64_t i = 0; i < unisonCount; ++i)
            if (Q7VyxSynthVoiceBase* v = voicePool->allocateVoice())
                stack->subVoices[static_cast<std::size_t>(stack->count++)] = v;
        return stack;
    }

    /** Real voices per new note, 1..U; sounding stacks keep their size. */
    void setUnisonCount(std::int64_t n) noexcept { unisonCount = n < 1 ? 1 : n > U ? U : n; }
    std::int64_t getUnisonCount() const noexcept { return unisonCount; }

    /** Frees every stack and every real voice (the synth dropped its voices). */
    void dropAll() noexcept
    {
        for (UnisonVoice& v : unisonVoices)
            v.count = 0;
        this->clear();
        voicePool->clear();
    }

    const UnisonVoice& getUnisonVoice(std::int32_t i) const noexcept
    {
        return unisonVoices[static_cast<std::size_t>(i)];
    }

private:
    void releaseStack(UnisonVoice& stack) noexcept
    {
        for (std::int32_t i = 0; i < stack.count; ++i)
            voicePool->giveBack(stack.subVoices[static_cast<std::size_t>(i)]);
        stack.count = 0;
    }

    VoiceManager<N>* voicePool;
    std::int64_t unisonCount = 1;
    std::array<UnisonVoice, N> unisonVoices;
};

} // namespace Fenn::Q7M
