#pragma once

#include <cstdint>

#include "dsplib/patch/patch/Q7MidiRecord.h"

namespace Fenn::Q7M {

/**
    A voice of a sample-stamped synth (Q7VyxSynth). The synth owns a fixed set of them
    and tells each what happens to its note; the voice renders itself and says when it
    has ended. The flags are the synth's bookkeeping: gate (key held), released (sent
    into its quick fade), sustained (held by the pedal), done (ended, to be retired).

    Threads: the thread that renders the synth.
*/
class Q7VyxSynthVoiceBase
{
public:
    Q7VyxSynthVoiceBase() noexcept = default;
    virtual ~Q7VyxSynthVoiceBase() = default;

    Q7VyxSynthVoiceBase(const Q7VyxSynthVoiceBase&) = delete;
    Q7VyxSynthVoiceBase& operator=(const Q7VyxSynthVoiceBase&) = delete;

    /** A new note on a fresh voice. */
    virtual void start(const Q7MidiRecord& record) noexcept = 0;
    /** The same key again (repeated-note mode Retrigger): restart the sound in place. */
    virtual void retrigger(const Q7MidiRecord& record) noexcept = 0;
    /** Mono legato: take the new note without restarting. */
    virtual void legato(const Q7MidiRecord& record) noexcept = 0;
    /** Mono fall-back to a held note: move the pitch only. */
    virtual void glideTo(const Q7MidiRecord& record) noexcept = 0;
    /** The key went up: start the release. */
    virtual void release(const Q7MidiRecord& record) noexcept = 0;
    /** Fade out quickly: the voice makes room for another note. */
    virtual void fastRelease() noexcept = 0;
    /** Stop at once (the synth takes care of the click); nothing here. */
    virtual void stopNow() noexcept {}
    /** Adds frames samples to the two buffers; false once the voice has ended. */
    virtual bool render(float* left, float* right, std::int64_t frames) noexcept = 0;
    /** The loudness the synth compares to find the quietest voice. */
    virtual float level() const noexcept = 0;
    /** Whether the synth may take this voice for another note: not done, not released. */
    virtual bool isStealable() const noexcept { return !done && !released; }
    /** The sustain pedal: a voice whose key is already up releases when it lifts. */
    virtual void setSustain(bool on) noexcept
    {
        sustained = on;
        if (!on && !gate)
        {
            Q7MidiRecord off;
            off.type = Q7MidiRecord::NoteOff;
            off.data1 = event.data1;
            release(off);
        }
    }

    bool gate = false;
    bool released = false;
    bool sustained = false;
    bool done = false;
    std::int32_t costCredit = 0; ///< voice cost granted to this voice
    std::uint32_t order = 0;     ///< start order, lower is older
    float lastOutputLeft = 0.0f;
    float lastOutputRight = 0.0f;
    Q7MidiRecord event; ///< the record that started or last moved the voice; data1 its key
};

} // namespace Fenn::Q7M
