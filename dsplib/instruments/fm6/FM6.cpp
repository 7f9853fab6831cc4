/*
 * Runs an FM instrument from parameters and MIDI to stereo output. Parameter writes land in the
 * value table and in derived state: the modulation matrix, the voice context and the effect slots.
 * Notes become queued voice events that renderSegment dispatches before it renders voices into
 * three stereo buses, passes those through their effect slots and sums them into two further
 * slots. Between pieces of fixed length, globalControl recomputes the modulation. Sample loading
 * and effect rebuilding are left to idle unless the constructing thread asks, and shared pointers
 * are swapped atomically, with use counts to wait on before the old object is freed.
 */
#include "dsplib/instruments/fm6/FM6.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "dsplib/core/kxDSP_Parent.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/samples/Sample.h"

namespace Fenn::Q7M::FM6 {

namespace {

using Par = FM6Parameters;

constexpr std::int32_t startEvent = 16;
constexpr std::int32_t changeEvent = 1001;
// ln 2 / 12: a distance in semitones times this, through exp, is a frequency ratio.
constexpr float ln2Over12 = 0.057762265f;
constexpr std::int32_t recordBytes = static_cast<std::int32_t>(sizeof(Q7MidiRecord));

/** What a queued voice event of FM6 carries. */
struct VoiceAction
{
    // startEvent or changeEvent; handleVoiceEvent treats whatever is not a start as a change.
    std::int32_t kind;
    Q7MidiRecord record;
    // Delay in samples handed to the voice: the note's offset plus 1, or 0 when a mono voice falls
    // back to a held key.
    std::int32_t time;
    float value; ///< start: glide source (-1000 none); change: retrigger above 0
};

/** Controller numbers of the modulation sources 1..7. */
constexpr std::int32_t sourceControllers[7] = {1, 11, 2, 4, 68, 65, 66};

/** Counts a section of the rendering thread for the loader, which waits for the count to reach 0. */
struct Counted
{
    std::atomic<std::int64_t>& counter;
    // The count goes up before the holder reads a flag or pointer. With sequentially consistent
    // atomics, a loader that sets the flag and then reads the count either sees this holder or is
    // seen by it.
    explicit Counted(std::atomic<std::int64_t>& c) noexcept : counter(c) { counter.fetch_add(1); }
    ~Counted() { counter.fetch_sub(1); }
    // A copy would count down twice for one count up, and the waiting side would go on too early.
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

} // namespace

// The constructing thread's id is kept because setParameter does slow rebuilds and loads directly
// on that thread and defers them elsewhere. The multipliers start at 1 and the offsets at 0, which
// leaves a parameter unmodulated.
FM6::FM6(kxDSP_Parent* parent_, kxStreamInfo* info)
    : VyxVoiceManagedDSP(parent_, info), constructingThread(std::this_thread::get_id())
{
    for (std::int32_t s = 0; s < Par::numEffectSlots; ++s)
    {
        slots[s].owner = this;
        slots[s].slotIndex = s;
    }
    for (std::int32_t i = 0; i < FM6Matrix::numTargets; ++i)
    {
        globalAdd[i] = 0.0f;
        globalMul[i] = 1.0f;
    }
    for (float& s : globalSources)
        s = 1.0f;
    for (float& a : globalAmounts)
        a = 1.0f;
    initParameters(parameters.table(), Par::NumParameters, Par::NumParameters);
    context.values = values.get();
    context.matrix = &matrix;
    for (FM6Lfo& l : context.globalLfos)
        l.start(0, 0);
    attachVoiceManager(Q7Patch::getPatch(parent_));
}

// Voices go first, since they may still read the sample and the context. An effect loses its
// listener before it is deleted, so its destruction can't call back into a half-destroyed
// instrument.
FM6::~FM6()
{
    releaseAllVoices();
    if (Sample* sample = context.sample.exchange(nullptr))
        sample->release();
    for (Fm6Effect& slot : slots)
        if (kxDSP* e = slot.effect.exchange(nullptr))
        {
            e->setListener(nullptr);
            delete e;
        }
}

// Spins until the count reaches 0, so call it after the swap or flag that keeps newcomers away. A
// thread that holds the same count itself would wait forever.
void FM6::waitUntilIdle(const std::atomic<std::int64_t>& counter) noexcept
{
    while (counter.load() != 0)
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }
}

Q7Voice* FM6::createVoiceIn(void* storage) noexcept
{
    // Built in place: the caller owns the storage, which must be large enough and aligned for an
    // FM6Voice.
    return new (storage) FM6Voice();
}

// --- Stream, tempo, idle

bool FM6::setStreamInfo(kxStreamInfo* info)
{
    // A full restart: pedal, counters, queue, voices, LFOs and held notes are all reset. It also
    // ends a state load, where setData calls it with the renderer shut out.
    sustainPedal = false;
    context.controllers[0] = 0.0f;
    for (FM6NoteCounter& c : context.counters)
        c.position = 0.0f;
    // Queued events point at voices, so the queue is emptied before the voices go.
    discardVoiceEvents();
    releaseAllVoices();
    controlCountdown = FM6VoiceContext::pieceLength;
    if (listener)
        listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
    kxDSP::setStreamInfo(info);
    const float sr = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    context.sampleRate = sr;
    // Without a known tempo a beat is half a second, which is 120 beats per minute.
    context.samplesPerBeat = streamInfo && streamInfo->samplesPerBeat > 0.0 ? streamInfo->samplesPerBeat : sr * 0.5;
    // The declick residual falls with a time constant of 0.25 ms, about 11 samples at 44100 Hz.
    residualDecay = std::exp(-4000.0f / sr);
    // Feeds the stored values through setParameter again to rebuild everything derived from them.
    // The old-format flags must be clear by then, or values already converted would be converted a
    // second time.
    for (std::int32_t i = 0; i < Par::NumParameters; ++i)
        setParameter(i, values[i]);
    applyVoiceLimit();
    context.lastBaseFrequency = 0.0f;
    heldNotes.clear();
    for (std::int32_t n = 0; n < 2; ++n)
    {
        context.globalLfos[n] = FM6Lfo{};
        context.globalLfos[n].start(0, 0);
        context.globalRamps[n] = FM6Ramp{};
    }
    // At 44100 Hz the three ratios are 1, 1 and 0; at 88200 Hz they are 2, 0.5 and about 0.33.
    const float r = sr / 44100.0f;
    context.rateRatio[0] = r;
    context.rateRatio[1] = 1.0f / r;
    context.rateRatio[2] = 4.0f / (r + 1.0f) - 2.0f / r;
    globalControl();
    for (Fm6Effect& slot : slots)
    {
        // The count is raised before the pointer is read, so whoever swaps the pointer out and
        // then waits for 0 can't delete an effect that is still in use. The other uses of a slot's
        // effect follow the same pattern.
        slot.busy.fetch_add(1);
        if (kxDSP* e = slot.effect.load())
            e->setStreamInfo(info ? info : streamInfo);
        slot.busy.fetch_sub(1);
    }
    return true;
}

void FM6::tempoChanged(std::uint64_t flags, double value)
{
    kxDSP::tempoChanged(flags, value);
    // A missing or zero tempo keeps the last value, so synced LFOs go on at their old speed.
    if (streamInfo && streamInfo->samplesPerBeat > 0.0)
        context.samplesPerBeat = streamInfo->samplesPerBeat;
    for (Fm6Effect& slot : slots)
    {
        slot.busy.fetch_add(1);
        if (kxDSP* e = slot.effect.load())
            e->tempoChanged(flags, value);
        slot.busy.fetch_sub(1);
    }
}

void FM6::idle()
{
    // Picks up the work setParameter deferred. While no content path is set the load returns early
    // and leaves both numbers unequal, so it is tried again at the next idle.
    if (requestedSample.load() != loadedSample.load())
        loadAttackSample();
    for (std::int32_t s = 0; s < Par::numEffectSlots; ++s)
        if (slots[s].requestedType.load() != slots[s].currentType)
            rebuildSlot(s);
    kxDSP::idle();
}

// Runs after the voices have been released, both in setStreamInfo and in renderSegment.
void FM6::applyVoiceLimit() noexcept
{
    setVoiceLimit(voiceLimitWanted);
}

void FM6::updateVoiceCost() noexcept
{
    // An enabled operator or a filter with a type other than item 0 counts 8, a loaded sample 4.
    // Three operators, one filter and a sample cost 8 * 4 + 4 = 36. The figure goes to the
    // listener with the next voice request.
    std::int32_t units = 0;
    for (std::int32_t k = 0; k < Par::numOperators; ++k)
        units += values[Par::OpEnabled1 + k] >= 0.5f ? 1 : 0;
    for (std::int32_t f = 0; f < 2; ++f)
        units += menuIndex(values[Par::Filter1Type + f], 24) != 0 ? 1 : 0;
    voiceCost = 8 * units + (context.sample.load() != nullptr ? 4 : 0);
}

// --- Parameters

void FM6::setParameter(std::int64_t index64, float x)
{
    if (index64 < 0 || index64 >= Par::NumParameters)
        return;
    const auto index = static_cast<std::int32_t>(index64);
    // In states before version 3 the second row of each pair here ran the other way: 0.3 is stored
    // as 0.7.
    if (oldFormat3 && index >= Par::EnvMode1 + 1 && index < Par::Filter1Type && (index - Par::EnvMode1) % 2 == 1)
        x = 1.0f - x;
    // Before version 2 the range had 16 steps: 0.25 meant 4 and becomes 4 / 8 = 0.5, while 0.75
    // meant 12 and is capped to 8 / 8 = 1.
    if (index == Par::Polyphony && oldFormat2)
        x = std::min(std::trunc(16.0f * x + 0.5f), 8.0f) / 8.0f;
    // Stored before the branches below, because updateVoiceCost and the row retyping read the
    // table.
    values[index] = x;

    if (index >= Par::ModSlot1 && index < Par::EnvMode1)
    {
        // The quotient by SlotRows is the matrix slot, the remainder the row inside it.
        FM6Matrix::Slot& slot = matrix.slots[(index - Par::ModSlot1) / Par::SlotRows];
        switch ((index - Par::ModSlot1) % Par::SlotRows)
        {
        case Par::SlotSource: slot.source = menuIndex(x, FM6Matrix::numSources); break;
        case Par::SlotTarget: slot.target = menuIndex(x, FM6Matrix::numTargets); break;
        case Par::SlotEnabled: slot.enabled = x >= 0.5f; break;
        case Par::SlotMin: slot.rangeMin = x; break;
        case Par::SlotMax: slot.rangeMax = x; break;
        default: slot.polarity = menuIndex(x, 4); break;
        }
    }
    else if (index >= Par::Shaper1 && index < Par::ShapingAmount1)
    {
        matrix.slots[index - Par::Shaper1].shaper = menuIndex(x, 15);
    }
    else if (index >= Par::ShapingAmount1 && index < Par::GlobalEnvelopeTimeStretch)
    {
        matrix.slots[index - Par::ShapingAmount1].shapingAmount = x;
    }
    else if (index >= Par::EffectRows1 && index < Par::NoteCounterRange1)
    {
        const std::int32_t s = (index - Par::EffectRows1) / Par::rowsPerEffect;
        const std::int32_t i = (index - Par::EffectRows1) % Par::rowsPerEffect;
        Fm6Effect& slot = slots[s];
        slot.busy.fetch_add(1);
        kxDSP* e = slot.effect.load();
        // Rows beyond the loaded effect's parameters keep their value in the table but don't reach
        // the effect.
        if (e != nullptr && i < slot.parameterCount.load())
            e->setParameter(i, x);
        slot.busy.fetch_sub(1);
        // The linked row and its EffectMod row mirror each other. The partner is written through
        // the base class, so its own branch here is not entered and the two don't call each other.
        if (i == slot.linkedIndex.load() && values[Par::EffectMod1 + s] != x)
        {
            slot.modValue.store(x);
            kxDSP::setParameter(Par::EffectMod1 + s, x);
        }
    }
    else if (index >= Par::EffectMod1 && index < Par::ModulationAmount1)
    {
        const std::int32_t s = index - Par::EffectMod1;
        // The effect isn't told here: globalControl reads modValue at its next step, applies the
        // modulation and passes the result on.
        slots[s].modValue.store(x);
        const std::int64_t linked = slots[s].linkedIndex.load();
        if (linked != -1)
            kxDSP::setParameter(Par::effectRow(s, static_cast<std::int32_t>(linked)), x);
    }
    else if (index >= Par::EffectType1 && index < Par::EffectRows1)
    {
        const std::int32_t s = index - Par::EffectType1;
        slots[s].requestedType.store(menuIndex(x, numEffectTypes));
        // Rebuilds allocate and wait for the audio side: only the constructing thread
        // does them here, everything else leaves them to idle.
        if (onConstructingThread() && slots[s].requestedType.load() != slots[s].currentType)
            rebuildSlot(s);
    }
    else if (index >= Par::FxEnable1 && index < Par::NumParameters)
    {
        Fm6Effect& slot = slots[index - Par::FxEnable1];
        slot.enabled = x >= 0.5f;
        // Any write below 0.5 hands the effect the stream info again, not just the change from on
        // to off.
        if (!slot.enabled)
        {
            slot.busy.fetch_add(1);
            if (kxDSP* e = slot.effect.load())
                e->setStreamInfo(streamInfo);
            slot.busy.fetch_sub(1);
        }
    }
    else
    {
        switch (index)
        {
        case Par::NoteCounterRange1:
        case Par::NoteCounterRange2:
            context.counters[index - Par::NoteCounterRange1].setRange(
                2 + std::min(14, static_cast<std::int32_t>(14.0f * x + 0.5f)));
            break;
        case Par::NoteCounterMode1:
        case Par::NoteCounterMode2: context.counters[index - Par::NoteCounterMode1].mode = menuIndex(x, 3); break;
        case Par::Polyphony:
        {
            // Items 0 and 1 both mean one voice: 0 plays legato, 1 retriggers. Items 2 to 7 are
            // the limit itself and 8 stands for 64. A new limit is merely flagged here, because
            // renderSegment has to release the voices before it applies the limit.
            const std::int32_t item = menuIndex(x, 9);
            const std::int32_t limit = item == 8 ? 64 : (item == 0 ? 1 : item);
            retrigger = item == 1;
            if (limit != voiceLimitWanted)
            {
                voiceLimitWanted = limit;
                voicesResetPending = true;
            }
            break;
        }
        case Par::OpEnabled1:
        case Par::OpEnabled1 + 1:
        case Par::OpEnabled1 + 2:
        case Par::OpEnabled1 + 3:
        case Par::Filter1Type:
        case Par::Filter2Type: updateVoiceCost(); break;
        case Par::Lfo1Type + 2:
        // The LFO rows come in threes (type, sync, global), so offsets 2 and 5 divided by 3 give
        // LFO 0 and 1.
        case Par::Lfo1Type + 5: context.lfoGlobal[(index - Par::Lfo1Type) / 3] = x >= 0.5f; break;
        case Par::Ramp1 + 2:
        case Par::Ramp1 + 5: context.rampGlobal[(index - Par::Ramp1) / 3] = x >= 0.5f; break;
        case Par::Lfo1Type + 1:
        case Par::Lfo1Type + 4:
        {
            // A synced speed reads as a note value: the row changes its type and is told again.
            const std::int32_t speed = Par::lfoRow((index - Par::Lfo1Type) / 3, Par::LfoSpeed);
            const kxParameterType* type = x >= 0.5f ? &Par::lfoDivisionType() : &Par::lfoRateType();
            // Compared first, so that repeated writes of the same state don't notify the listener
            // again.
            if (parameters.table()[speed].type != type)
            {
                parameters.table()[speed].type = type;
                kxDSP::setParameter(speed, values[speed]);
                if (listener)
                    listener->dspEvent(this, kxEventDescriptorChanged, speed, nullptr, 0, 0.0f);
            }
            break;
        }
        case Par::SampleLayerLooped:
        {
            const kxParameterType* type = x >= 0.5f ? &Par::sampleDecayType() : &Par::sampleDecayOffType();
            if (parameters.table()[Par::SampleDecay].type != type)
            {
                parameters.table()[Par::SampleDecay].type = type;
                kxDSP::setParameter(Par::SampleDecay, values[Par::SampleDecay]);
                if (listener)
                    listener->dspEvent(this, kxEventDescriptorChanged, Par::SampleDecay, nullptr, 0, 0.0f);
            }
            break;
        }
        case Par::GlobalEnvelopeTimeStretch: context.envelopeStretch = 1.0f + 3.0f * x; break;
        case Par::SampleLayerSample:
        {
            std::int32_t count = 0;
            parameters.sampleMenu().getStringList(&count);
            // An empty menu requests item 0, which loads no sample.
            requestedSample.store(count > 0 ? menuIndex(x, count) : 0);
            // Loading reads files and waits for the voices: only the constructing thread
            // does it here, everything else leaves it to idle.
            if (onConstructingThread() && requestedSample.load() != loadedSample.load())
                loadAttackSample();
            break;
        }
        default: break;
        }
    }
    kxDSP::setParameter(index, x);
}

bool FM6::hasDynamicDescriptor(std::int64_t index)
{
    // These rows, and the effect rows linked to them, depend on which effect a slot holds.
    if (index >= Par::EffectMod1 && index < Par::ModulationAmount1)
        return true;
    for (std::int32_t s = 0; s < Par::numEffectSlots; ++s)
    {
        const std::int64_t linked = slots[s].linkedIndex.load();
        if (linked != -1 && index == Par::effectRow(s, static_cast<std::int32_t>(linked)))
            return true;
    }
    return false;
}

const kxParameterInfo* FM6::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= Par::NumParameters)
        return nullptr;
    return &parameters.table()[index];
}

bool FM6::isParameterExcluded(std::int64_t index)
{
    if (index < Par::EffectRows1 || index >= Par::NoteCounterRange1)
        return false;
    const auto i = static_cast<std::int32_t>(index - Par::EffectRows1);
    // With an effect of five parameters, rows 0 to 4 of its slot stay visible and the rest are
    // excluded.
    return i % Par::rowsPerEffect >= slots[i / Par::rowsPerEffect].parameterCount.load();
}

// --- Keyed data

void* FM6::getData(std::uint32_t key, std::size_t* size)
{
    // The top three bytes name the family and the last one is a digit for the slot: 'im03' asks
    // for the input of slot 3, 'om03' for its output.
    const std::uint32_t family = key & 0xFFFFFF00u;
    const std::int32_t s = static_cast<std::int32_t>(key & 0xFFu) - '0';
    if ((family == (kxFourCC("im00") & 0xFFFFFF00u) || family == (kxFourCC("om00") & 0xFFFFFF00u)) && s >= 0 &&
        s < FM6Matrix::numSlots)
    {
        // The answer lives in one member shared by both families, so the next successful call
        // overwrites what an earlier pointer shows.
        dataAnswer = family == (kxFourCC("im00") & 0xFFFFFF00u) ? displayInputs[s] : displayOutputs[s];
        if (size)
            *size = sizeof dataAnswer;
        return &dataAnswer;
    }
    if (size)
        *size = 0;
    return nullptr;
}

bool FM6::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == ContentPathKey)
    {
        if (data != nullptr && size > 0)
        {
            const char* text = static_cast<const char*>(data);
            // The length is bounded by size, since the data may come without a terminating zero.
            const std::string path(text, strnlen(text, size));
            if (!path.empty())
            {
                contentPath = path;
                readSampleList();
            }
        }
        // The key is answered with false even when the path was taken.
        return false;
    }
    if (key == kxFourCC("chna") || key == kxFourCC("chnk"))
        return true;
    if (key == kxFourCC("opbs"))
    {
        // Null or short data names no version: the state is taken as the current format.
        std::int32_t version = 3;
        if (data != nullptr && size >= sizeof version)
            std::memcpy(&version, data, sizeof version);
        // Version 1 sets both flags, version 2 just the second; setParameter converts values while
        // they are set.
        oldFormat2 = version < 2;
        oldFormat3 = version < 3;
        voicesResetPending = true;
        // The flag goes up first, then the wait lets a render or MIDI event already under way
        // finish. From here on renderSegment fades out and midiEvent swallows its input until
        // 'opas'.
        loading.exchange(true);
        waitUntilIdle(inRender);
        return true;
    }
    if (key == kxFourCC("opas"))
    {
        // Cleared before setStreamInfo, which sends the stored values through setParameter once
        // more.
        oldFormat2 = false;
        oldFormat3 = false;
        // Runs while the loading flag is still up, so the voices are reset without the renderer
        // touching them.
        setStreamInfo(streamInfo);
        for (std::int32_t s = 0; s < FM6Matrix::numSlots; ++s)
            displayInputs[s] = displayOutputs[s] = 0.0f;
        loading.exchange(false);
        waitUntilIdle(inRender);
        return true;
    }
    return false;
}

// --- Attack samples

void FM6::readSampleList()
{
    std::int32_t count = 0;
    parameters.sampleMenu().getStringList(&count);
    Q7Patch* patch = Q7Patch::getPatch(parent);
    // A list that has been read is kept: a later content path does not replace it.
    if (count > 0 || patch == nullptr)
        return;
    const std::string path = contentPath + "/Attacks/list.txt";
    Q7ContentItem* item = content::load(patch->getContentManager(), path.c_str(), false, true);
    if (item == nullptr)
        return;
    const auto* bytes = reinterpret_cast<const char*>(item->getData());
    // The text is copied out before the item that holds the bytes is released; a negative byte
    // count is taken as 0.
    const std::string text =
        bytes ? std::string(bytes, strnlen(bytes, static_cast<std::size_t>(std::max(item->getDataBytes(), 0))))
              : std::string();
    item->release();
    if (!text.empty())
        parameters.sampleMenu().setItems(text.c_str(), -1);
}

void FM6::loadAttackSample()
{
    if (contentPath.empty())
        return;
    // Read once and stored as loaded at the end, even if the load fails, so idle does not retry a
    // missing file. If the request changes meanwhile, the two numbers differ and idle loads again.
    const std::int32_t index = requestedSample.load();
    Sample* sample = nullptr;
    Q7Patch* patch = Q7Patch::getPatch(parent);
    std::int32_t count = 0;
    const char* const* items = parameters.sampleMenu().getStringList(&count);
    if (index >= 1 && index < count && items != nullptr && patch != nullptr)
    {
        const std::string name = items[index];
        // An item is a file name inside the attack folder: one that leads elsewhere is refused.
        const bool plain =
            !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
        if (plain)
        {
            const std::string path = contentPath + "/Attacks/" + name + ".wav";
            Q7ContentItem* item = content::load(patch->getContentManager(), path.c_str(), true, true);
            // Content that turns out not to be a Sample is released here, or its reference would
            // leak.
            sample = dynamic_cast<Sample*>(item);
            if (sample == nullptr && item != nullptr)
                item->release();
        }
    }
    // The order matters: swap first so new readers get the new sample, wait until the current
    // readers are done, then release the old one.
    Sample* old = context.sample.exchange(sample);
    waitUntilIdle(context.sampleUsers);
    if (old != nullptr)
        old->release();
    loadedSample.store(index, std::memory_order_release);
    const bool looped = sample != nullptr && sample->loopLength != 0;
    // The loop switch follows the file: a sample with a loop length turns it on, one without turns
    // it off. With no sample it stays as it is.
    if (sample != nullptr && looped != (values[Par::SampleLayerLooped] >= 0.5f))
    {
        setParameter(Par::SampleLayerLooped, looped ? 1.0f : 0.0f);
        if (listener)
            listener->dspEvent(this, kxEventDescriptorChanged, Par::SampleLayerLooped, nullptr, 0, 0.0f);
    }
    updateVoiceCost();
}

// --- MIDI

bool FM6::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord record;
    // Copied into a local, since the raw MIDI case below changes the time.
    std::memcpy(&record, event, sizeof record);
    if (record.type < 0x10 || record.type >= 0xE0)
        return false;
    // While a state loads the loader owns the voices; the load ends with every voice released.
    // Counted first, so that a loader starting now waits for this event to finish.
    const Counted counted(inRender);
    if (loading.load())
        return true;
    if (record.type >= 0x80)
        record.time = 0; // raw MIDI carries no sample offset
    if (dispatchNoteEvent(record))
        return true;
    // An event queued for a later sample comes back through here when it is due. Without this test
    // it would be queued again instead of applied.
    const bool dispatching = isDispatchingQueuedEvent();
    switch (record.type & 0xF0)
    {
    case 0x30:
    {
        if (record.type == 0x30 && record.time > 0 && !dispatching)
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        const float bend = record.payload.pitchBend.bend;
        // Bending up and down have separate ranges in semitones. A full downward bend with range 2
        // gives exp(-2 * ln2Over12), about 0.89 times the frequency.
        const float range = static_cast<float>(bend > 0.0f ? record.data1 : record.data2);
        context.pitchBendSource = (bend + 1.0f) * 0.5f;
        context.bendFactor = std::exp((range * bend + record.payload.pitchBend.tuningOffset) * ln2Over12);
        return true;
    }
    case 0x40:
    case 0xB0: controller(record); return true;
    case 0x50:
    case 0xD0:
    {
        if (record.type == 0x50 && record.time > 0 && !dispatching)
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        const float v = static_cast<float>(record.data1);
        // A square law: 127 gives about 1, 64 about 0.25. The tiny offset keeps the result above
        // 0.
        context.channelPressure = v * v * 6.200012e-5f + 1e-8f;
        return true;
    }
    case 0x60:
    case 0xA0:
    {
        if (record.type == 0x60 && record.time > 0 && !dispatching)
        {
            insertMidiEvent(record.time, &record, recordBytes);
            return true;
        }
        const float v = static_cast<float>(record.data2);
        const float p = v * v * 6.200012e-5f + 1e-8f;
        // Key 0 addresses every voice in use, any other number just the voices on that key.
        for (Q7Voice* v2 = head; v2; v2 = v2->nextInUser)
            if (record.data1 == 0 || v2->key == record.data1)
                static_cast<FM6Voice*>(v2)->polyPressure = p;
        return true;
    }
    default: return false;
    }
}

void FM6::handleNoteOn(const Q7MidiRecord& record) noexcept
{
    // A note returning from the queue skips the test for whether a voice may start.
    const bool dispatching = isDispatchingQueuedEvent();
    if (!dispatching && !canStartVoice())
        return;
    // In legato mono mode a voice that still sounds or is sustained takes over the new key. A
    // released one doesn't count, so the note then starts a voice of its own.
    if (voiceLimitWanted == 1 && !retrigger)
        for (Q7Voice* v = head; v; v = v->nextInUser)
            if (v->state == FM6Voice::Sustained || v->state == FM6Voice::Sounding)
            {
                monoChange(*static_cast<FM6Voice*>(v), record);
                return;
            }
    if (listener == nullptr)
        return;
    const std::int32_t cost = voiceCost.load();
    std::int32_t answer = 0;
    // The listener must grant the cost with an answer of 1. A refused note returns before it
    // enters the held list.
    listener->dspEvent(this, kxEventVoiceRequest, cost, &answer, sizeof answer, 0.0f);
    if (answer != 1)
        return;
    heldNotes.noteOn(record);
    allSoundOffDone = false;
    auto* voice = static_cast<FM6Voice*>(startVoice(cost));
    if (voice == nullptr)
        return;
    voice->key = record.data1;
    voice->state = FM6Voice::Sounding;
    voice->pendingEvent = false;
    voice->releaseAfterStart = false;
    const std::int32_t offset = std::max(record.time, 0);
    // The global ramps restart on the first held key and run on through overlapping ones. Their
    // time is 10 + 9990 * v * v ms in steps of 64 samples: v = 0.5 gives 2507.5 ms, or 1727 steps
    // at 44100 Hz.
    if (heldNotes.size() == 1)
        for (std::int32_t n = 0; n < 2; ++n)
            context.globalRamps[n].start(
                static_cast<std::int64_t>((10.0f + 9990.0f * values[Par::Ramp1 + 3 * n] * values[Par::Ramp1 + 3 * n]) *
                                          context.sampleRate * 0.001f / 64.0f));
    context.heldKeys = heldNotes.size();
    if (dispatching)
    {
        voice->pendingStart = false;
        voice->startNote(record.data1, record.data2, context, offset);
        return;
    }
    voice->startDelay = offset;
    voice->pendingDelay = 0;
    // Marks the voice until handleVoiceEvent starts it; renderSegment removes a voice that still
    // carries the mark after the queue has been processed.
    voice->pendingStart = true;
    VyxVoiceEvent start;
    start.voice = voice;
    const VoiceAction action{startEvent, record, offset + 1, -1000.0f};
    static_assert(sizeof action <= sizeof start.payload);
    std::memcpy(start.payload, &action, sizeof action);
    queueVoiceEvent(start, false);
}

void FM6::monoChange(FM6Voice& voice, const Q7MidiRecord& record) noexcept
{
    // Legato needs a voice that still sounds and no event queued for its key by hasQueuedEvent's
    // account; otherwise the new key strikes again.
    const bool legato = (voice.state == FM6Voice::Sustained || voice.state == FM6Voice::Sounding) &&
                        !hasQueuedEvent(record.time, voice.key) && !retrigger;
    heldNotes.noteOn(record);
    allSoundOffDone = false;
    context.heldKeys = heldNotes.size();
    const std::int32_t offset = std::max(record.time, 0);
    if (isDispatchingQueuedEvent())
    {
        voice.pendingDelay = offset;
        if (offset < 1)
        {
            voice.state = FM6Voice::Sounding;
            voice.key = record.data1;
            if (legato)
                voice.legatoChange(record.data1, record.data2, context);
            else
                voice.startNote(record.data1, record.data2, context, 0);
        }
        else
        {
            // A change that is not yet due is parked in the voice's pending fields together with
            // its delay.
            voice.pendingEvent = true;
            voice.pendingRetrigger = !legato;
            voice.pendingKey = record.data1;
            voice.pendingVelocity = record.data2;
        }
        return;
    }
    VyxVoiceEvent change;
    change.voice = &voice;
    const VoiceAction action{changeEvent, record, offset + 1, legato ? 0.0f : 1.0f};
    std::memcpy(change.payload, &action, sizeof action);
    queueVoiceEvent(change, true);
}

void FM6::handleVoiceEvent(VyxVoiceEvent& record) noexcept
{
    auto* voice = static_cast<FM6Voice*>(record.voice);
    // The voice may have ended or been reused for another note since the event was queued; the
    // serial tells the two apart.
    if (voice == nullptr || voice->owner != this || voice->eventSerial != record.serial)
        return;
    VoiceAction action;
    std::memcpy(&action, record.payload, sizeof action);
    voice->stealPending = false;
    voice->pendingStart = false;
    context.heldKeys = heldNotes.size();
    if (action.kind == startEvent)
    {
        voice->startNote(action.record.data1, action.record.data2, context, action.time);
        // The key was let go while the start was still queued, so the note starts and goes
        // straight into its release.
        if (voice->releaseAfterStart)
        {
            voice->releaseAfterStart = false;
            voice->releaseNote(context);
        }
        return;
    }
    voice->pendingDelay = action.time;
    if (action.time < 1)
    {
        voice->state = FM6Voice::Sounding;
        if (action.value > 0.0f)
            voice->startNote(action.record.data1, action.record.data2, context, 0);
        else
            voice->legatoChange(action.record.data1, action.record.data2, context);
    }
    else
    {
        voice->pendingEvent = true;
        voice->pendingRetrigger = action.value > 0.0f;
        voice->pendingKey = action.record.data1;
        voice->pendingVelocity = action.record.data2;
    }
}

void FM6::handleNoteOff(const Q7MidiRecord& record) noexcept
{
    const bool dispatching = isDispatchingQueuedEvent();
    if (!dispatching && !canStartVoice())
        return;
    // Keys from 128 up come from the sustain pedal: 188 releases the sustained voices on key 60.
    // They leave the held list alone, because the real note-off already took the key out.
    if (record.data1 >= 128)
    {
        const std::int32_t k = record.data1 - 128;
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = *static_cast<FM6Voice*>(v);
            if (voice.state == FM6Voice::Sustained && voice.key == k && voice.startDelay == 0 && !voice.pendingEvent &&
                !voice.pendingStart)
                voice.releaseNote(context);
        }
        return;
    }
    const std::int32_t k = record.data1;
    // Takes the key off the list. What comes back, if anything, is the held note a mono voice
    // returns to.
    const Q7MidiRecord* held = heldNotes.removeKey(k);
    Q7MidiRecord fallback;
    if (held)
        fallback = *held;
    context.heldKeys = heldNotes.size();
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = *static_cast<FM6Voice*>(v);
        if (voice.key != k || voice.state <= FM6Voice::Stopped)
            continue;
        if (voice.startDelay != 0 || voice.pendingEvent || voice.pendingStart)
        {
            // A key let go before its note started must not leave the note hanging.
            if (voice.pendingStart || voice.startDelay != 0)
                voice.releaseAfterStart = true;
            continue;
        }
        // With the pedal down the voice keeps sounding and is marked, to be released when the
        // pedal comes up.
        if ((voice.state == FM6Voice::Sustained || voice.state == FM6Voice::Sounding) && sustainPedal)
        {
            voice.state = FM6Voice::Sustained;
        }
        else if (held && voiceLimitWanted == 1)
        {
            allSoundOffDone = false;
            if (dispatching)
            {
                voice.pendingDelay = 0;
                voice.state = FM6Voice::Sounding;
                voice.legatoChange(fallback.data1, fallback.data2, context);
            }
            else
            {
                voice.startDelay = 0;
                voice.pendingDelay = 0;
                VyxVoiceEvent change;
                change.voice = &voice;
                const VoiceAction action{changeEvent, fallback, 0, 0.0f};
                std::memcpy(change.payload, &action, sizeof action);
                queueVoiceEvent(change, true);
            }
        }
        else if (voice.state != FM6Voice::Released)
        {
            voice.releaseNote(context);
        }
    }
}

void FM6::controller(const Q7MidiRecord& record) noexcept
{
    const std::int32_t number = record.data1;
    if (record.type == Q7MidiRecord::Controller && record.time > 0 && !isDispatchingQueuedEvent())
    {
        // All notes off is queued one sample early, so it comes before a note stamped with the
        // same sample and doesn't cut it.
        insertMidiEvent(number == 123 ? record.time - 1 : record.time, &record, recordBytes);
        return;
    }
    const float v = static_cast<float>(record.data2);
    // The position in the table is the index of the modulation source, so controller 11 lands in
    // controllers[1].
    for (std::int32_t i = 0; i < 7; ++i)
        if (number == sourceControllers[i])
        {
            context.controllers[i] = number == 11 ? v * 0.007874016f : v / 127.0f;
            return;
        }
    switch (number)
    {
    // A square law that reaches 6 at 127, the value controller 121 restores, and about 3.7 at 100.
    case 7: context.cc7Volume = v * v * 0.00037200074f; break;
    case 64:
        if (record.data2 >= 64)
        {
            sustainPedal = true;
        }
        else if (sustainPedal)
        {
            sustainPedal = false;
            for (Q7Voice* voice = head; voice; voice = voice->nextInUser)
            {
                if (voice->state != FM6Voice::Sustained)
                    continue;
                // Sent as a raw note-off with 128 added to the key, which handleNoteOff takes as a
                // pedal release. The raw type also makes it act at once instead of being queued.
                Q7MidiRecord off;
                off.type = 0x80;
                off.data1 = static_cast<std::uint8_t>(voice->key + 128);
                midiEvent(&off);
            }
        }
        break;
    case 120:
        // Repeats are ignored until another note clears the flag, which spares the effects a
        // string of restarts.
        if (allSoundOffDone)
            break;
        allSoundOffDone = true;
        heldNotes.clear();
        for (Q7Voice* voice = head; voice; voice = voice->nextInUser)
            cutVoice(*static_cast<FM6Voice*>(voice));
        for (Fm6Effect& slot : slots)
        {
            slot.busy.fetch_add(1);
            if (kxDSP* e = slot.effect.load())
                e->setStreamInfo(streamInfo);
            slot.busy.fetch_sub(1);
        }
        break;
    case 121:
    {
        for (Q7Voice* voice = head; voice; voice = voice->nextInUser)
            static_cast<FM6Voice*>(voice)->polyPressure = 0.0f;
        for (float& c : context.controllers)
            c = 0.0f;
        // Controller 11 rests at full, unlike the other sources, which go back to 0.
        context.controllers[1] = 1.0f;
        context.channelPressure = 0.0f;
        context.pitchBendSource = 0.0f;
        context.bendFactor = 1.0f;
        context.cc7Volume = 6.0f;
        liftSustainPedal();
        break;
    }
    case 123:
        for (Q7Voice* voice = head; voice; voice = voice->nextInUser)
        {
            auto& fm = *static_cast<FM6Voice*>(voice);
            // Voices whose note has not begun are passed over, so notes stamped later than this
            // event still sound.
            if (fm.startDelay == 0 && !fm.pendingEvent && !fm.pendingStart)
            {
                cutVoice(fm);
                heldNotes.eraseKey(fm.key);
            }
        }
        context.heldKeys = heldNotes.size();
        break;
    default: break;
    }
}

// --- Voices

void FM6::cutVoice(FM6Voice& voice) noexcept
{
    voice.cut(context);
}

// A stolen voice is cut the same way as by controllers 120 and 123. The residual pair is unused in
// both steal functions.
void FM6::stealManagedVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    if (voice)
        cutVoice(*static_cast<FM6Voice*>(voice));
}

void FM6::stealVoice(Q7Voice* voice, Q7VoiceResidual*) noexcept
{
    if (voice)
        cutVoice(*static_cast<FM6Voice*>(voice));
}

void FM6::removeVoice(Q7Voice* voice, Q7VoiceResidual* residualPair) noexcept
{
    if (voice != nullptr && voice->tag != 0 && listener)
    {
        // The cost reported is the voice's own tag rather than voiceCost, which a parameter change
        // may have moved since the start. It is read before the base class removes the voice.
        std::int32_t cost = voice->tag;
        listener->dspEvent(this, kxEventVoiceEnded, 0, &cost, sizeof cost, 0.0f);
    }
    Q7VoiceUser::removeVoice(voice, residualPair);
}

// --- Rendering

void FM6::globalControl() noexcept
{
    for (std::int32_t i = 0; i < FM6Matrix::numTargets; ++i)
    {
        globalAdd[i] = 0.0f;
        globalMul[i] = 1.0f;
    }
    // The global matrix run borrows its sources from the first voice in use; with no voice the
    // last values stay. The global LFOs and ramps are written afterwards, so that they replace the
    // voice's own.
    if (head != nullptr)
        std::memcpy(globalSources, static_cast<const FM6Voice*>(head)->sources, sizeof globalSources);
    for (std::int32_t n = 0; n < 2; ++n)
    {
        if (context.lfoGlobal[n])
            globalSources[FM6Matrix::Lfo1 + n] = context.globalLfos[n].step();
        if (context.rampGlobal[n])
            globalSources[FM6Matrix::Ramp1 + n] = context.globalRamps[n].step();
    }
    for (std::int32_t s = 0; s < FM6Matrix::numSlots; ++s)
        globalAmounts[s] = clamp01(values[Par::ModulationAmount1 + s]);
    matrix.evaluate(globalSources, globalAmounts, globalAdd, globalMul, true, false, displayInputs);
    // The modulated value of a parameter: a base of 0.4 with multiplier 1.5 and offset 0.1 gives
    // 0.7. The result can leave 0..1, which is why callers clamp it.
    auto M = [this](std::int32_t i) {
        const float v =
            i >= Par::EffectMod1 && i < Par::ModulationAmount1 ? slots[i - Par::EffectMod1].modValue.load() : values[i];
        return v * globalMul[i] + globalAdd[i];
    };
    const float beatsPerSecond =
        context.samplesPerBeat > 0.0 ? static_cast<float>(context.sampleRate / context.samplesPerBeat) : 2.0f;
    for (std::int32_t n = 0; n < 2; ++n)
    {
        const float speed = clamp01(M(Par::lfoRow(n, Par::LfoSpeed)));
        // A synced rate is beats per second times a division: 44100 Hz with 22050 samples per beat
        // makes 2 beats per second. The menu starts at the table's second entry.
        const float rate = values[Par::Lfo1Type + 3 * n + 1] >= 0.5f
                               ? beatsPerSecond * Par::divisions[menuIndex(speed, 17) + 1]
                               : Par::lfoRateType().normalisedToValue(speed);
        context.globalLfos[n].setup(menuIndex(values[Par::Lfo1Type + 3 * n], 7), rate, context.sampleRate,
                                    clamp01(M(Par::lfoRow(n, Par::LfoPhase))),
                                    clamp01(M(Par::lfoRow(n, Par::LfoLevel))));
        context.globalRamps[n].curve = 2.0f * clamp01(M(Par::Ramp1 + 3 * n + 1)) - 1.0f;
    }
    for (std::int32_t s = 0; s < Par::numEffectSlots; ++s)
    {
        Fm6Effect& slot = slots[s];
        const std::int64_t linked = slot.linkedIndex.load(std::memory_order_acquire);
        if (linked == -1)
            continue;
        const float v = clamp01(M(Par::EffectMod1 + s));
        slot.busy.fetch_add(1);
        if (kxDSP* e = slot.effect.load())
            if (e->getParameter(linked) != v)
                e->setParameter(linked, v);
        slot.busy.fetch_sub(1);
    }
    for (std::int32_t s = 0; s < FM6Matrix::numSlots; ++s)
    {
        const auto t = static_cast<std::int32_t>(matrix.slots[s].target);
        displayOutputs[s] = t >= 0 && t < FM6Matrix::numTargets ? clamp01(M(t)) : 0.0f;
    }
}

void FM6::processSlot(std::int32_t s, float** buffers, std::int32_t n, std::uint64_t* flags) noexcept
{
    Fm6Effect& slot = slots[s];
    // A disabled slot leaves the buffers as they are, so the signal passes through dry.
    if (!slot.enabled)
        return;
    slot.busy.fetch_add(1);
    if (kxDSP* e = slot.effect.load())
        e->process(buffers, buffers, n, flags, 0);
    slot.busy.fetch_sub(1);
}

void FM6::renderSegment(float* left, float* right, std::int32_t n, std::uint64_t* flags) noexcept
{
    // Counted before the loading flag is read, so a loader that has just raised the flag waits for
    // this call to end.
    const Counted counted(inRender);

    // While a state loads, nothing but a fade of the last output: the loader owns the voices.
    if (loading.load())
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            // Each sample keeps 89 %, so about 40 samples bring the last output below 1 % instead
            // of breaking off with a click.
            lastOutput[0] *= 0.89f;
            lastOutput[1] *= 0.89f;
            left[i] = lastOutput[0];
            right[i] = lastOutput[1];
        }
        if (flags)
            *flags &= ~kxProcessOutputSilent;
        return;
    }
    if (hasPendingVoiceEvents())
        processVoiceEvents();
    if (voicesResetPending)
    {
        // Events first, since they refer to the voices, and the limit last, once no voice is left.
        discardVoiceEvents();
        releaseAllVoices();
        applyVoiceLimit();
        if (listener)
            listener->dspEvent(this, kxEventVoicesReset, -1, nullptr, 0, 0.0f);
        voicesResetPending = false;
    }
    // A voice whose queued start was called off never sounds.
    for (Q7Voice* v = head; v;)
    {
        // Taken before a possible removal, after which the voice's own link can't be relied on.
        Q7Voice* next = v->nextInUser;
        if (static_cast<FM6Voice*>(v)->pendingStart)
            removeManagedVoice(v, nullptr);
        v = next;
    }
    const bool voicesAtStart = head != nullptr;
    if (flags)
    {
        if (voicesAtStart)
            *flags &= ~kxProcessInputSilent;
        else
            *flags |= kxProcessInputSilent;
        // A declick residual still fading counts as sound, even with no voice left.
        if (voicesAtStart || residual.left != 0.0f || residual.right != 0.0f)
            *flags &= ~kxProcessOutputSilent;
        else
            *flags |= kxProcessOutputSilent;
    }
    for (std::int32_t done = 0; done < n;)
    {
        // A piece ends at the next control step or at the block's end. The countdown carries over
        // between calls, so the control rate does not depend on the host's block size.
        const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(controlCountdown, n - done));
        for (auto& bus : context.buses)
            std::fill(bus, bus + piece, 0.0f);
        for (Q7Voice* v = head; v;)
        {
            Q7Voice* next = v->nextInUser;
            if (!static_cast<FM6Voice*>(v)->render(piece, context))
                removeManagedVoice(v, nullptr);
            v = next;
        }
        for (std::int32_t b = 0; b < 3; ++b)
        {
            float* bus[2] = {context.buses[2 * b], context.buses[2 * b + 1]};
            processSlot(b, bus, piece, flags);
        }
        float* l = left + done;
        float* r = right + done;
        for (std::int32_t i = 0; i < piece; ++i)
        {
            // The output is overwritten with the sum of the three buses, so the caller's buffers
            // need no clearing.
            l[i] = context.buses[0][i] + context.buses[2][i] + context.buses[4][i];
            r[i] = context.buses[1][i] + context.buses[3][i] + context.buses[5][i];
        }
        float* out[2] = {l, r};
        processSlot(3, out, piece, flags);
        processSlot(4, out, piece, flags);
        // Added after the effects, so the short declick tail does not pass through them.
        addDeclickResidual(l, r, piece, residualDecay);
        done += piece;
        controlCountdown -= piece;
        if (controlCountdown <= 0)
        {
            controlCountdown = FM6VoiceContext::pieceLength;
            globalControl();
        }
    }
    if (n > 0)
    {
        // Kept as the starting point for the fade while a state loads; an empty block leaves the
        // old values.
        lastOutput[0] = left[n - 1];
        lastOutput[1] = right[n - 1];
    }
}

void FM6::renderVoices(float** /*inputs*/, float** outputs, std::int64_t frames, std::uint64_t* flags,
                       std::int64_t offset) noexcept
{
    assert(outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr && frames >= 0 && offset >= 0);
    // The offset moves both channels to the part of the block to be written.
    renderSegment(outputs[0] + offset, outputs[1] + offset, static_cast<std::int32_t>(frames), flags);
}

} // namespace Fenn::Q7M::FM6
