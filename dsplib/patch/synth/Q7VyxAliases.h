#pragma once

#include "dsplib/patch/patch/Q7MidiRecord.h"

namespace Fenn::Q7M {

/*
    Other names for the operations and fields of the sample-stamped instrument frameworks
    (VyxVoiceManagedDSP with Q7VoiceUser and Q7Voice; Q7VyxSynth with Q7VyxSynthVoiceBase).
    The clone instruments' designs use the names on the left; the names on the right are
    the ones in the code. They are aliases, not second implementations: an instrument
    built from those designs overrides and calls the right-hand names.

    VyxVoiceManagedDSP
      voice weight (voiceWeight)            voiceTag (events 5 and 6; event 4's index)
      renderBlock                           renderVoices (flags as a 64-bit word)
      hasRoomForVoiceEvent                  canStartVoice
      applyVoiceEvent                       handleVoiceEvent
      stealVoice (urgency, immediate)       stealQuietestVoice (mode, force)
      removeVoice (voice, residual)         dropManagedVoice
      killVoice (voice)                     stealManagedVoice (voice, residual)
      startVoice (weight, record)           startVoice (tag); the record stays the instrument's
      queueVoiceEvent (event, keepSerial)   queueVoiceEvent (record, reuseSerial)
      queueMidiEvent (offset, record, size) queueMidiEvent (time, record, length)
      processing flag                       isDispatchingQueuedEvent(): events that arrive
                                            while process dispatches act at once
      pending flag                          hasPendingVoiceEvents()
      kxMidiEvent                           Q7MidiRecord (the alias below); its sample offset
                                            is `time`, its value fields `payload`
      VyxVoiceEvent type, record, delay...  the event's 56-byte payload, laid out by the
                                            instrument

    Q7VoiceUser
      held voices, held count, limit word   head (newest first), heldVoices, voiceLimit
      removeVoice, releaseVoice,            the same names
      releaseAllVoices, setVoiceLimit,
      attachVoiceManager

    Q7Voice
      note                                  key
      stealScore                            level (the pool steals the lowest)
      level                                 gain (stealQuietestVoice compares it)
      startStamp                            priority
      lastLeft, lastRight                   outputLeft, outputRight
      weight                                tag
      id                                    voiceId
      serial                                eventSerial (-1 cancels deferred events)
      start-pending byte                    stealPending
      retrigger-pending byte                a field of the instrument's voice

    Q7VyxSynth
      voiceWeight                           voiceCost (getVoiceCost)
      polyphonyLimit                        polyphony
      legato, legatoReturn                  legatoMode, returnToHeldNote
      stealMode (PileUp, Steal, Retrigger)  repeatedNoteMode
      renderSegment                         renderVoices (inputs, outputs, frames, offset)
      postProcess                           processOutput
      endBlock                              processVoiceEvents (retires voices, forgets the
                                            last controller); process also retires
      stealVoice                            stealQuietestVoice
      onSuspend, beforeApplyBlock,          beginParameterBlock, applyParameterBlock,
      onResume                              parameterBlockApplied
      isSustainOn                           getSustain
      polyPressure                          keyPressure
      updateTempo                           tempoChangedHook

    Q7VyxSynthVoiceBase
      noteOn, retrigger, legato             start, retrigger, legato
      legatoReturn, noteOff                 glideTo, release
      kill, silence                         fastRelease, stopNow
      render, getLevel, isPlaying           render, level, isStealable
      killed, finished                      released, done
      pendingWeight, startOrder             costCredit, order
      lastLeft, lastRight                   lastOutputLeft, lastOutputRight

    VoiceManager, UnisonVoiceManager
      allocate                              allocateVoice (a unison manager hands out a
                                            stack of voices drawn from the plain one)
      stack size                            setUnisonCount (clamped to 1..U)
      retrigger, legato change,             retrigger, legato, glideTo (on every voice
      legato return                         of the stack)
      kill, finish                          fastRelease, stopNow
*/

/** The timed MIDI record of the instrument designs: the library's record. */
using kxMidiEvent = Q7MidiRecord;

} // namespace Fenn::Q7M
