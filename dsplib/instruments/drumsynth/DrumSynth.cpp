/*
 * Turns notes into drum hits and keeps a recording of a hit, so that an identical one can be
 * replayed instead of synthesized. noteOn picks live, recording or playback mode and takes a
 * voice; a note from outside the queue then leaves a voice start for handleVoiceEvent and a choke
 * record that silences the older voices at the same offset. The flags recording, cacheComplete,
 * cacheDirty and recordingVoiceLive describe one recording together with the voices' modes, so
 * code that ends or fades a recording voice has to settle them first. Model files travel the other
 * way: idle fills pendingPreset, and renderVoices applies it once pendingReady is set.
 */
#include "dsplib/instruments/drumsynth/DrumSynth.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/Q7Log.h"
#include "dsplib/core/kxText.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/instruments/drumsynth/DrumMath.h"
#include "dsplib/instruments/shared/InstrumentEvents.h"

namespace Fenn::Q7M {

namespace {

/** The instrument and model names as the content folder's file names use them. */
const char* const instrumentNames[DrumSynth::NumInstrumentTypes] = {"Kick", "Snare", "Clap", "Hi-Hat",
                                                                    "Ride", "Crash", "Tom",  "Percussion"};
// The number of names in each row of modelNames. The rest of a row is null pointers, so a model
// index has to be limited by this count before it is used: Clap has 3 names and 11 nulls.
constexpr std::int32_t modelCounts[DrumSynth::NumInstrumentTypes] = {10, 7, 3, 7, 4, 5, 4, 14};
const char* const modelNames[DrumSynth::NumInstrumentTypes][14] = {
    {"Eighty", "Ninety", "Driven 8", "Hybrid", "Trance", "Natural A", "Natural B", "Hard 1", "Hard 2", "Clipped"},
    {"Eighty", "Ninety", "Natural", "Ring", "Comp A", "Comp B", "Bandpass"},
    {"Noise", "Clap", "Click"},
    {"Eighty", "Noise", "Ninety A", "Ninety B", "Electric", "Complex", "Bandpass"},
    {"Ninety", "Eighty", "Complex", "Bandpass"},
    {"Eighty", "Ninety", "Noise", "Complex", "Bandpass"},
    {"Ninety", "Natural", "Eighty", "Pitch"},
    {"Rim 9", "Stick 8", "Rim", "Cowbell", "Clave 8", "Conga 8", "Conga", "Bongo", "Tambourine", "Shaker", "Darbuka",
     "Timpani", "Tabla", "FM Synth"},
};

/** A choke event as it waits in the event ring: its type and the counter of the note it belongs to. */
Q7MidiRecord chokeRecord(std::uint8_t counter) noexcept
{
    Q7MidiRecord r;
    r.type = DrumSynth::chokeEventType;
    r.data1 = counter;
    return r;
}

/** The stored part of a queued record (type, data bytes, stamp). */
constexpr std::int32_t shortRecordBytes = 8;

} // namespace

DrumSynth::DrumSynth(kxDSP_Parent* parent_, kxStreamInfo* info)
    : VyxVoiceManagedDSP(parent_, info), pendingPreset(std::make_unique<DrumModelPreset>())
{
    initParameters(descriptors(), DrumParameters::numPublic, DrumParameters::NumParameters);
    attachVoiceManager(Q7Patch::getPatch(parent_));
    setVoiceLimit(voiceLimit);
}

DrumSynth::~DrumSynth()
{
    // Runs before the members and the base are destroyed, while the overrides of this class and
    // the state they touch still exist.
    releaseAllVoices();
}

Q7Voice* DrumSynth::createVoiceIn(void* storage) noexcept
{
    // The storage stays the caller's; it must hold getVoiceSize() bytes and be aligned for a
    // Voice.
    return new (storage) Voice();
}

// --- Stream

bool DrumSynth::setStreamInfo(kxStreamInfo* info)
{
    // Queued starts hold pointers to voices, so the queue is emptied before the voices go back.
    voiceEventCount = 0;
    voiceEventRead = 0;
    voiceEventsPending = false;
    releaseAllVoices();
    if (listener)
        listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
    // The reset event has already gone out, and zero keeps renderVoices from also reporting the
    // end of a background voice from before it.
    backgroundCost = 0;
    kxDSP::setStreamInfo(info);
    if (streamInfo && streamInfo->sampleRate > 0.0f)
        sampleRate = streamInfo->sampleRate;
    invSampleRate = 1.0f / sampleRate;
    // Module settings are computed with the sample rate, so the stored values pass through
    // setParameter again once the new rate is in place.
    for (std::int32_t i = 0; i < DrumParameters::NumParameters; ++i)
        setParameter(i, values[i]);

    const auto capacity = static_cast<std::int32_t>(sampleRate * 10.0f);
    // At 44100 Hz the capacity is 441000 frames. New buffers invalidate the old pointers and
    // contents, so the pointers are taken again and the recording starts from nothing; an
    // unchanged capacity leaves all of this alone.
    if (capacity != cache.capacity)
    {
        cacheLeft.assign(static_cast<std::size_t>(capacity), 0);
        cacheRight.assign(static_cast<std::size_t>(capacity), 0);
        cache.left = cacheLeft.data();
        cache.right = cacheRight.data();
        cache.capacity = capacity;
        cache.position = 0;
        cacheComplete = false;
        recording = false;
        backgroundVoice = nullptr;
    }
    const std::int32_t block = streamInfo ? std::max(streamInfo->blockSize, 1) : 4096;
    if (block != scratchBlock)
    {
        // One allocation serves both sides: the left half is the first block frames, the right
        // half the next.
        scratch.assign(2 * static_cast<std::size_t>(block), 0.0f);
        scratchBlock = block;
        cache.scratchLeft = scratch.data();
        cache.scratchRight = scratch.data() + block;
        cache.scratchFrames = block;
    }
    // Dividing by the rate keeps the fade equally long in seconds: the factor is about 0.99782 at
    // 44100 Hz and 0.99891 at 88200 Hz.
    releaseFade = chokeFade = std::exp(-96.0626f / sampleRate);
    tailFade = DrumMath::decayFactor(7.0f, sampleRate);
    return true;
}

// --- Keyed data

bool DrumSynth::setData(std::uint32_t key, const void* data, std::size_t size)
{
    // The answer does not report success: a content folder that loads answers false just like one
    // that is refused.
    switch (key)
    {
    case ContentFolderKey:
    {
        if (data == nullptr || size == 0)
            return false;
        const auto* text = static_cast<const char*>(data);
        // The text may come without a terminator, so the search for its end stops at size.
        const std::size_t length = strnlen(text, size);
        if (length == 0)
            return false;
        // The folder, the instrument and model names and the longest file name all fit the path buffers.
        if (length > static_cast<std::size_t>(DrumNoiseContent::maxFolderLength) - 8)
        {
            logMessage(kxLogAlways, "DrumSynth: the content folder name is too long (%d characters)",
                       static_cast<std::int32_t>(length));
            return false;
        }
        // The same folder is skipped only while content is loaded; after a failed load, sending
        // the name again tries once more.
        if (content.load(std::memory_order_acquire) != nullptr && std::strlen(contentFolder) == length &&
            std::memcmp(contentFolder, text, length) == 0)
            return false;
        std::memcpy(contentFolder, text, length);
        contentFolder[length] = '\0';
        kxFormat(noiseFolder, sizeof noiseFolder, "%s/Noises/", contentFolder);
        Q7Patch* patch = Q7Patch::getPatch(parent);
        auto loaded = DrumNoiseContent::load(patch ? patch->getContentManager() : nullptr, noiseFolder);
        if (loaded)
        {
            // The release store pairs with the acquire load in triggerVoice, so a hit that sees
            // the pointer sees the finished content. Moving the unique_ptr into contentSets
            // afterwards does not move the object, and the published address stays valid.
            content.store(loaded.get(), std::memory_order_release);
            contentSets.push_back(std::move(loaded));
        }
        return false;
    }
    case KeepValuesKey: keepValues.store(true, std::memory_order_release); return false;
    case ReloadOnModelKey: reloadOnModel.store(true, std::memory_order_release); return true;
    case chunkKey:
    case chunkAlternativeKey: return true;
    default: return false;
    }
}

void* DrumSynth::getData(std::uint32_t key, std::size_t* size)
{
    auto answer = [size](void* data, std::size_t bytes) {
        if (size)
            *size = bytes;
        return data;
    };
    if (key == ParametersChangedKey)
    {
        // Reading and clearing in one step keeps a change that arrives in between from being lost.
        // The answer lives in a member because the caller receives a pointer to it.
        parametersChangedAnswer = parametersChanged.exchange(false, std::memory_order_acq_rel) ? 1 : 0;
        return answer(&parametersChangedAnswer, 1);
    }
    // The key selects the name directly: 1042 answers macroNames[2]. The size includes the
    // terminator.
    if (key >= MacroNameKey && key < MacroNameKey + 8)
    {
        char* name = macroNames[key - MacroNameKey];
        return answer(name, std::strlen(name) + 1);
    }
    if (key == PitchTextKey)
    {
        if (pitchParameter.load(std::memory_order_relaxed) <= 0)
            return answer(nullptr, 0);
        return answer(pitchText, std::strlen(pitchText) + 1);
    }
    if (key == chunkKey || key == chunkAlternativeKey)
    {
        chunkAnswer = chunkValue;
        return answer(&chunkAnswer, sizeof chunkAnswer);
    }
    return answer(nullptr, 0);
}

// --- Idle

void DrumSynth::idle()
{
    // The flag is cleared before the text is built, so a pitch change during the work raises it
    // again for the next idle.
    if (textChanged.exchange(false, std::memory_order_acq_rel))
    {
        buildPitchText();
        if (listener)
            listener->dspEvent(this, kxEventDataChanged, PitchTextKey, nullptr, 0, 0.0f);
    }
    // The block is this thread's until it is handed over; a request made meanwhile waits.
    if (!pendingReady.load(std::memory_order_acquire) && modelChanged.exchange(false, std::memory_order_acq_rel))
    {
        // Both indices start at -1 and are set by another thread, so they are limited before they
        // reach the tables. Clap (2) with model 9 becomes model 2, giving a path that ends in
        // "/Clap/Click.fdss".
        const std::int32_t i = std::clamp(instrument.load(std::memory_order_relaxed), 0, NumInstrumentTypes - 1);
        const std::int32_t m = std::clamp(model.load(std::memory_order_relaxed), 0, modelCounts[i] - 1);
        char presetPath[1024];
        char mapPath[1024];
        kxFormat(presetPath, sizeof presetPath, "%s/%s/%s.fdss", contentFolder, instrumentNames[i], modelNames[i][m]);
        kxFormat(mapPath, sizeof mapPath, "%s/%s/%s.fdsm", contentFolder, instrumentNames[i], modelNames[i][m]);
        // Without a content folder there are no model files: the model loads as missing.
        if (contentFolder[0] != '\0')
            pendingPreset->load(presetPath, mapPath);
        else
            pendingPreset->clear();
        // The names are copied out before the hand-over because the preset block may not be read
        // here once pendingReady is true.
        for (std::int32_t k = 0; k < 8; ++k)
            kxCopyTextInto(macroNames[k], sizeof macroNames[k],
                           pendingPreset->mapFound ? pendingPreset->macros[k].name : "");
        // The last step: the release store makes everything written to the block visible to
        // renderVoices, which reads the flag with acquire.
        pendingReady.store(true, std::memory_order_release);
    }
    kxDSP::idle();
}

// --- Rendering

void DrumSynth::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    assert(outputs != nullptr && outputs[0] != nullptr && frames >= 0 && offset >= 0);
    // Comes before the queued voice starts, so a hit triggered in this block already uses the new
    // model. Clearing the flag gives the block back to idle, so that has to wait until the preset
    // is applied.
    if (pendingReady.load(std::memory_order_acquire))
    {
        applyModelPreset(*pendingPreset);
        pendingReady.store(false, std::memory_order_release);
    }
    // A stream with one output channel gets both sides of the drum.
    const bool stereo = streamInfo == nullptr || streamInfo->numOutputs > 1;
    float* left = outputs[0] + offset;
    float* right = stereo && outputs[1] != nullptr ? outputs[1] + offset : left;
    const auto n = static_cast<std::int32_t>(frames);

    // The background renderer finishes an interrupted recording at half speed.
    if (n > 2 && backgroundVoice != nullptr)
    {
        float levelWord = 0.0f;
        // Without output buffers the voice feeds only the cache. A block of 512 frames advances it
        // by 256, and the test for n > 2 keeps the halved count from being zero.
        if (!backgroundVoice->drum.render(cache, nullptr, nullptr, n / 2, false, invSampleRate, tailFade, 0.0f,
                                          levelWord))
        {
            // Reports the same amount that handOverToBackground announced as started, so the
            // listener's total balances.
            if (backgroundCost != 0 && listener)
            {
                std::int32_t ended = backgroundCost;
                listener->dspEvent(this, kxEventVoiceEnded, 0, &ended, sizeof ended, 0.0f);
            }
            backgroundVoice = nullptr;
        }
    }
    if (hasPendingVoiceEvents())
        processVoiceEvents();
    // A recording is over when its source is gone: no voices left if a live voice was making it,
    // no background voice if it was handed over. The test precedes the voice loop, so a list
    // emptied below is noticed in the next block.
    if (recording && ((head == nullptr && recordingVoiceLive) || (backgroundVoice == nullptr && !recordingVoiceLive)))
    {
        recording = false;
        cacheComplete = true;
    }
    if (head != nullptr && flags != nullptr)
        *flags &= ~kxProcessOutputSilent;
    for (Q7Voice* v = head; v != nullptr;)
    {
        // Read before rendering, because a finished voice is removed from the list below.
        Q7Voice* next = v->nextInUser;
        auto& voice = static_cast<Voice&>(*v);
        float levelWord = 0.0f;
        if (voice.drum.render(cache, left, right, n, voice.state == 0, invSampleRate, tailFade, voice.priority,
                              levelWord))
            voice.level = levelWord;
        else
            removeManagedVoice(v, nullptr);
        v = next;
    }
    addDeclickResidual(left, right, frames, residualDecay);
}

// --- Voices

void DrumSynth::triggerVoice(Voice& voice, const Q7MidiRecord& record, std::int32_t offset, float pitch) noexcept
{
    DrumHitSetup setup;
    setup.sound = &sound;
    setup.content = content.load(std::memory_order_acquire);
    setup.sampleRate = sampleRate;
    setup.mode = voice.drum.mode;
    setup.pitch = pitch;
    const float velocity = static_cast<float>(record.data2);
    const float s = velocitySensitivity;
    float eventGain = record.type == Q7MidiRecord::NoteOn ? record.payload.noteOn.zoneGain : 1.0f;
    // A negative, infinite or NaN gain makes the hit silent instead of reaching the output.
    if (!std::isfinite(eventGain) || eventGain < 0.0f)
        eventGain = 0.0f;
    // Sensitivity blends between a fixed gain of 1 and the squared velocity. At full sensitivity
    // velocity 100 gives 1 and 127 gives about 1.61; at 0.5, velocity 50 gives 0.5 + 0.25 * 0.5 =
    // 0.625.
    setup.gain = (1.0f - s + velocity * velocity * 0.0001f * s) * eventGain * volumeGain;
    setup.oneShot = oneShot;
    voice.stealPending = false;
    voice.outputLeft = voice.outputRight = 0.0f;
    voice.drum.trigger(setup, offset, cache);
}

void DrumSynth::handleVoiceEvent(VyxVoiceEvent& record) noexcept
{
    Q7Voice* voice = record.voice;
    // A voice cut, taken by the pool or handed to another note since carries another serial.
    if (voice == nullptr || voice->owner != this || voice->eventSerial != record.serial)
        return;
    // The payload is raw bytes, so it is copied into a typed object. Its record still carries the
    // offset that noteOn stored in time, which becomes the offset of the trigger.
    VoiceStart start;
    std::memcpy(&start, record.payload, sizeof start);
    triggerVoice(static_cast<Voice&>(*voice), start.record, start.record.time, start.pitch);
}

bool DrumSynth::askForVoice(std::int32_t voiceCost) noexcept
{
    // The listener replies during the call by writing to answer, and anything but 1 is a refusal.
    // Without a listener no hit starts.
    if (listener == nullptr)
        return false;
    std::int32_t answer = 0;
    listener->dspEvent(this, kxEventVoiceRequest, voiceCost, &answer, sizeof answer, 0.0f);
    return answer == 1;
}

bool DrumSynth::handOverToBackground(Voice& voice) noexcept
{
    // There is one background slot, and a complete cache has nothing left to record.
    if (backgroundVoice != nullptr || cacheComplete)
        return false;
    // Half the live cost, matching the half speed in renderVoices: a sound of cost 129 asks for
    // 64.
    const std::int32_t half = cost / 2;
    if (!askForVoice(half))
        return false;
    background.voiceId = nextVoiceId();
    if (listener)
    {
        std::int32_t started = half;
        listener->dspEvent(this, kxEventVoiceStarted, 0, &started, sizeof started, 0.0f);
    }
    // The copy carries on from the point the hit has reached and is now the one that writes the
    // cache, while the audible voice continues as Live and can be faded without the fade being
    // recorded.
    background.drum = voice.drum;
    background.key = voice.key;
    background.state = voice.state;
    background.drum.mode = DrumVoice::RecordOnly;
    backgroundCost = half;
    background.tag = half;
    backgroundVoice = &background;
    // Makes renderVoices wait for the background voice, not for an empty voice list, before it
    // calls the recording complete.
    recordingVoiceLive = false;
    voice.drum.mode = DrumVoice::Live;
    return true;
}

void DrumSynth::takeOutOfRecording(Voice& voice) noexcept
{
    if (voice.drum.mode != DrumVoice::LiveAndRecord)
        return;
    // A started hit goes on recording in the background; one that has not started yet
    // has nothing to hand over, and plays live (its recording will be made again).
    if (voice.drum.started && !voice.stealPending && handOverToBackground(voice))
        return;
    voice.drum.mode = DrumVoice::Live;
    recording = false;
    cacheComplete = false;
}

// The owner test comes before the cast, since a voice of another owner need not be a Voice of this
// class. The changed serial makes a start still queued for this voice fail the check in
// handleVoiceEvent. Unlike takeOutOfRecording, nothing is handed to the background: an unfinished
// recording is given up.
void DrumSynth::forgetVoice(Q7Voice* v) noexcept
{
    if (v == nullptr || v->owner != this)
        return;
    auto& voice = static_cast<Voice&>(*v);
    voice.eventSerial = -1;
    if (voice.drum.mode == DrumVoice::LiveAndRecord)
    {
        voice.drum.mode = DrumVoice::Live;
        recording = false;
        cacheComplete = false;
    }
}

void DrumSynth::cutVoice(Voice& voice) noexcept
{
    // Ends the recording before the fade begins, so the fade does not enter the cache. The voice
    // stays in the list until render reports its end.
    forgetVoice(&voice);
    voice.state = 0;
    voice.drum.cut();
}

// Callers take the voice out of recording first; otherwise the choke would be recorded as part of
// the hit.
void DrumSynth::chokeVoice(Voice& voice) noexcept
{
    voice.state = 1;
    voice.drum.choke(chokeFade);
}

void DrumSynth::stealManagedVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    if (voice != nullptr && voice->owner == this)
        cutVoice(static_cast<Voice&>(*voice));
}

void DrumSynth::dropManagedVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    // Must come before the base call: forgetVoice acts only while owner still names this
    // instrument, and a recording left open here could later count as complete.
    forgetVoice(voice);
    VyxVoiceManagedDSP::dropManagedVoice(voice, residualPair);
}

void DrumSynth::stealVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    if (voice != nullptr && voice->owner == this)
        cutVoice(static_cast<Voice&>(*voice));
}

void DrumSynth::dropVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    forgetVoice(voice);
    VyxVoiceManagedDSP::dropVoice(voice, residualPair);
}

void DrumSynth::removeVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    forgetVoice(voice);
    VyxVoiceManagedDSP::removeVoice(voice, residualPair);
}

bool DrumSynth::keepsGliding(const Voice& voice) const noexcept
{
    // The same sound conditions as kickGlide in noteOn, plus a held key. Such a voice is spared
    // from choking because the next note bends it instead of replacing it.
    return voice.drum.keyHeld && sound.moduleOn[DrumSound::Kick909] && !glideOff &&
           instrument.load(std::memory_order_relaxed) == KickType && chromatic;
}

// --- MIDI

bool DrumSynth::midiEvent(const void* event)
{
    if (event == nullptr)
        return true;
    Q7MidiRecord record;
    std::memcpy(&record, event, sizeof record);
    // A status byte of 0x80 or above marks raw MIDI. Masking then drops the channel, so 0x99
    // becomes 0x90.
    const bool rawMidi = record.type >= 0x80;
    record.type = static_cast<std::uint8_t>(record.type & 0xF0);
    if (record.type == chokeEventType)
    {
        chokeEvent(record.data1);
        return true;
    }
    switch (classifyEvent(record))
    {
    case InstrumentEvent::NoteOn: noteOn(record, rawMidi); break;
    case InstrumentEvent::NoteOff: noteOff(record); break;
    case InstrumentEvent::Controller: controller(record); break;
    default: break;
    }
    return true;
}

void DrumSynth::noteOn(const Q7MidiRecord& event, bool rawMidi) noexcept
{
    if (!presetLoaded)
        return;
    Q7MidiRecord record = event;
    if (rawMidi)
    {
        // Raw MIDI carries no gain: the record becomes the library's note at full gain.
        record.type = Q7MidiRecord::NoteOn;
        record.payload.noteOn = {0, 0.0f, 1.0f};
    }
    const bool dispatching = isDispatchingQueuedEvent();
    // An event coming out of the queue is already at its time, so its offset is 0; a negative time
    // counts as 0 as well.
    const std::int32_t offset = dispatching ? 0 : std::max(record.time, 0);
    record.time = offset;
    const std::int32_t key = record.data1;
    const std::int32_t velocity = record.data2;

    // A note for later must not silence anything yet; the choke record queued further down does
    // that when its offset is reached.
    if (offset == 0 || dispatching)
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = static_cast<Voice&>(*v);
            if (keepsGliding(voice))
                continue;
            takeOutOfRecording(voice);
            chokeVoice(voice);
        }

    if (velocity2Target >= 1)
    {
        // Velocity moves the target macro's parameters for this hit only: the cache
        // tells hits apart by their velocity instead.
        const bool wasDirty = cacheDirty;
        const float v = static_cast<float>(velocity) / 127.0f;
        const float amount = velocity2Amount;
        // Full velocity leaves the macro at its knob value; softer hits lower it for a positive
        // amount and raise it for a negative one. With amount 0.5, velocity 64 and the knob at
        // 0.8, x is (0.504 - 1) * 0.5 + 0.8, about 0.55.
        const float x =
            (amount > 0.0f ? v - 1.0f : 1.0f - v) * std::fabs(amount) + values[Macro1 + velocity2Target - 1];
        applyMacro(velocity2Target - 1, std::clamp(x, 0.0f, 1.0f));
        cacheDirty = wasDirty;
    }

    // EnvelopeRandom noise and the 909 kick keep a hit from being recorded, so a new 909 hit
    // starts as Live, the mode the glide loop below requires.
    const bool cacheable =
        cache.capacity > 0 &&
        !(sound.moduleOn[DrumSound::Noise1] && sound.noise[0].grainMode == DrumNoiseBand::EnvelopeRandom) &&
        !sound.moduleOn[DrumSound::Kick909] &&
        !(sound.moduleOn[DrumSound::Noise2] && sound.noise[1].grainMode == DrumNoiseBand::EnvelopeRandom);
    // Key 36 is the untransposed key and the range stops at two octaves either way: key 48 gives
    // 12 and a pitch of about 2, key 5 gives -24 and key 72 gives 24.
    const std::int32_t pitchOffset = key < 12 ? -24 : (key > 60 ? 24 : key - 36);
    const float pitch = chromatic ? std::pow(1.0594631f, static_cast<float>(pitchOffset)) : 1.0f;

    // Without one of these modules a change of key does not make the recording stale, so a sound
    // of noise or samples alone replays on any key.
    const bool pitched = sound.moduleOn[DrumSound::Kick909] || sound.moduleOn[DrumSound::Kick] ||
                         sound.moduleOn[DrumSound::Tonal1] || sound.moduleOn[DrumSound::Tonal2] ||
                         sound.moduleOn[DrumSound::Metallic];
    if (pitched && pitchOffset != lastPitchOffset)
        cacheDirty = true;
    if (velocity2Target >= 1 && velocity != lastVelocity)
        cacheDirty = true;

    const bool kickGlide = sound.moduleOn[DrumSound::Kick909] && !glideOff && chromatic &&
                           instrument.load(std::memory_order_relaxed) == KickType;
    // A held 909 voice takes the new pitch and no voice is started, so the note returns before any
    // cost is asked for. The voice must have started, have no other glide waiting and have no
    // event queued for its key at this offset.
    if (kickGlide)
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = static_cast<Voice&>(*v);
            if (!voice.stealPending && voice.drum.keyHeld && voice.drum.mode == DrumVoice::Live &&
                voice.drum.startDelay == 0 && voice.drum.glideCountdown == 0 && !hasQueuedEvent(offset, voice.key))
            {
                voice.drum.glide(pitch, key, offset, glideCoefficient);
                glideKey = key;
                return;
            }
        }
    // glideKey is the key the 909 kick is held on, or -1. While it is set and glide is on, a note
    // that found no voice to bend starts nothing, unless an event for the held key waits at this
    // offset; then the new key takes over.
    if (chromatic && glideKey >= 0 && sound.moduleOn[DrumSound::Kick909])
    {
        if (!glideOff && !hasQueuedEvent(offset, glideKey))
            return;
        glideKey = key;
    }
    else if (!chromatic || glideKey == -1)
    {
        if (sound.moduleOn[DrumSound::Kick909])
            glideKey = key;
    }
    lastPitchOffset = pitchOffset;
    lastVelocity = velocity;

    std::int32_t mode = DrumVoice::Playback;
    std::int32_t voiceCost = playbackCost;
    // Playback needs a complete recording of at least one frame that no change has made stale.
    if (cache.position < 1 || cacheDirty || !cacheComplete)
    {
        // Only one voice may write the cache. If this moves a running recording to the background,
        // the new hit plays live without recording.
        for (Q7Voice* v = head; v; v = v->nextInUser)
            takeOutOfRecording(static_cast<Voice&>(*v));
        mode = cacheable && backgroundVoice == nullptr ? DrumVoice::LiveAndRecord : DrumVoice::Live;
        voiceCost = cost;
    }
    if (!dispatching && (!canStartVoice() || heldVoices >= 64))
        return;
    if (!askForVoice(voiceCost))
        return;
    auto* voice = static_cast<Voice*>(startVoice(voiceCost));
    if (voice == nullptr)
        return;
    if (mode == DrumVoice::LiveAndRecord)
    {
        // Cleared only now that the voice is granted: a refused hit leaves cacheDirty set, and the
        // next one records instead.
        cacheDirty = false;
        cacheComplete = false;
        recording = true;
        recordingVoiceLive = true;
    }
    voice->key = key;
    // State 4 is a hit not yet released, 1 a released or choked one and 0 a cut one, which render
    // is told about.
    voice->state = 4;
    voice->drum.mode = mode;
    // Non-zero until the hit starts, which is how note offs, glides and controller 123 recognise a
    // waiting voice and leave it alone.
    voice->drum.startDelay = offset;
    voice->drum.glideCountdown = 0;
    voice->drum.keyHeld = true;
    voice->drum.glidedKey = -1;
    if (dispatching)
    {
        triggerVoice(*voice, record, 0, pitch);
        return;
    }
    voice->drum.noteCounter = noteCounter;
    VyxVoiceEvent start;
    start.voice = voice;
    const VoiceStart payload{record, pitch};
    static_assert(sizeof payload <= sizeof start.payload);
    std::memcpy(start.payload, &payload, sizeof payload);
    queueVoiceEvent(start, false);
    // Carries this note's counter, so chokeEvent spares the new voice and ends the older ones.
    const Q7MidiRecord choke = chokeRecord(noteCounter);
    insertMidiEvent(offset, &choke, shortRecordBytes);
    lastNoteCounter = noteCounter;
    noteCounter = static_cast<std::uint8_t>((noteCounter + 1) % 100);
}

void DrumSynth::noteOff(const Q7MidiRecord& record) noexcept
{
    if (record.type == Q7MidiRecord::NoteOff && record.time >= 1 && !isDispatchingQueuedEvent())
    {
        insertMidiEvent(record.time, &record, shortRecordBytes);
        return;
    }
    // Only a note off without release velocity ends a note (a note on of velocity 0 is one).
    if (record.data2 != 0)
        return;
    const std::int32_t key = record.data1;
    // With no voice left to release, a glideKey still set would make noteOn swallow the following
    // 909 notes.
    if (head == nullptr && glideKey == key)
        glideKey = -1;
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = static_cast<Voice&>(*v);
        // A voice that has not started, or has a glide pending, belongs to a later note than this
        // note off.
        const bool waiting = voice.drum.startDelay != 0 || voice.drum.glideCountdown != 0;
        if (!oneShot && voice.key == key && !waiting)
        {
            // Before the release, so that its fade stays out of the recording.
            takeOutOfRecording(voice);
            voice.state = 1;
            voice.drum.release(releaseFade, chokeFade);
            glideKey = -1;
        }
        // After a glide the voice answers to the glided key as well as its first one. A one-shot
        // hit plays on, but clearing keyHeld stops further glides.
        if ((voice.key == key || voice.drum.glidedKey == key) && !waiting)
        {
            voice.drum.keyHeld = false;
            glideKey = -1;
        }
    }
}

void DrumSynth::controller(const Q7MidiRecord& record) noexcept
{
    const std::int32_t number = record.data1;
    if (record.type == Q7MidiRecord::Controller && record.time >= 1 && !isDispatchingQueuedEvent())
    {
        // All sound off lands one sample early, so the notes of its own sample are spared.
        insertMidiEvent(number == 123 ? record.time - 1 : record.time, &record, shortRecordBytes);
        return;
    }
    if (number != 120 && number != 123)
        return;
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = static_cast<Voice&>(*v);
        // Controller 120 also cuts voices still waiting to start, while 123 spares them.
        if (number == 120 || voice.drum.startDelay == 0)
            cutVoice(voice);
    }
    // A background recording makes no sound and goes on; without one the cache stays incomplete
    // and the next hit is live.
    if (recording && backgroundVoice == nullptr)
    {
        recording = false;
        cacheComplete = false;
    }
}

void DrumSynth::chokeEvent(std::uint8_t counter) noexcept
{
    // Only the newest note's choke counts. If notes 5 and 6 are both queued, the choke of 5 is
    // ignored, and the choke of 6 then ends voice 5.
    if (counter != lastNoteCounter)
        return;
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = static_cast<Voice&>(*v);
        if (voice.drum.noteCounter == counter || keepsGliding(voice))
            continue;
        takeOutOfRecording(voice);
        // A voice already released or cut keeps the fade it has.
        if (voice.state == 4)
            chokeVoice(voice);
    }
}

} // namespace Fenn::Q7M
