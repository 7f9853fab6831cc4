/*
 * Drives a pool of grain-playing voices from MIDI records and a parameter table, mixes them down
 * and keeps their shared sample and window up to date. MIDI and parameter changes turn into plain
 * fields that the voices read, while slow work is left as atomic flags for idle. idle loads files
 * and builds tables, publishes the result by exchanging a pointer, and frees the old object after
 * process calls that might have seen it are over. The same field updates run again from
 * setStreamInfo, which replays the stored parameters. Names and folders that come in through
 * setData are shared with idle under contentMutex.
 */
#include "dsplib/instruments/granular/GranularSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "dspblocks/simd/SpinWaitHint.h"
#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/shared/CloneParameterTypes.h"

namespace Fenn::Q7M::Granular {

namespace {

// Must be called after the new pointer has been published. Sequential consistency on both sides
// means that a reader either shows up in this count or loads the new pointer, so zero means the
// old pointer is out of reach. The caller spins, so this belongs off the audio thread.
void waitUntilZero(const std::atomic<std::int64_t>& readers) noexcept
{
    while (readers.load(std::memory_order_seq_cst) != 0)
        spinWaitHint();
}

/** Names of at most this many bytes are taken from keyed data and the list. */
constexpr std::size_t maxNameBytes = 1024;

// Leaves the payload untouched; note-on and pitch-bend callers fill it in afterwards.
Q7MidiRecord recordOf(std::uint8_t type, std::uint8_t data1, std::uint8_t data2, std::int32_t time) noexcept
{
    Q7MidiRecord r;
    r.type = type;
    r.data1 = data1;
    r.data2 = data2;
    r.time = time;
    return r;
}

// The text ends at the first zero byte, at size or at maxNameBytes, whichever comes first, so the
// data needs no terminator. A longer name is cut, not refused. The data must not be null.
std::string textOf(const void* data, std::size_t size)
{
    const auto* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, std::min(size, maxNameBytes)));
}

} // namespace

GranularSynth::GranularSynth(kxDSP_Parent* parent_, kxStreamInfo* info) : Q7VyxSynth<64, 0>(parent_, info, voiceCost)
{
    buildParameterTable(parameterTable, stringPool, types(), &sampleMenu);
    for (std::int32_t i = 0; i < numVoices; ++i)
    {
        voices[static_cast<std::size_t>(i)].owner = this;
        installVoice(i, &voices[static_cast<std::size_t>(i)]);
    }
    repeatedNoteMode = Steal;
    // The parentheses zero the table, so there is an allocated window to read before the first
    // idle. windowDirty starts out true, which makes that idle build the real shape.
    windowTable.store(new float[GrainScheduler::windowSize](), std::memory_order_release);
    initParameters(parameterTable, NumParameters, NumParameters);
    patch = Q7Patch::getPatch(parent_);
    envelopeBuffer.assign(512, 0.0f);
    voiceScratch.assign(2 * 512, 0.0f);
    // scratchFrames must match the buffers: envelopeBuffer holds that many floats and voiceScratch
    // twice as many. renderVoices cuts its calls to this length.
    scratchFrames = 512;
}

// Gives back the references held by the voices, by currentSample and by the retired list, one for
// each holding. It does not wait for the reader counts, so process must have ended by now.
GranularSynth::~GranularSynth()
{
    for (Voice& v : voices)
        v.scheduler.setSample(nullptr);
    if (Sample* s = currentSample.exchange(nullptr, std::memory_order_acq_rel))
        s->release();
    for (Q7ContentItem* item : retiredSamples)
        item->release();
    delete[] windowTable.exchange(nullptr, std::memory_order_acq_rel);
}

Q7ContentManager* GranularSynth::contentManager() const noexcept
{
    return patch ? patch->getContentManager() : nullptr;
}

// Any ".." refuses the name, even inside a word: idle turns the menu item "kick." into
// "kick..wav", which fails here.
bool GranularSynth::isPlainFileName(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return false;
    if (name.find("..") != std::string::npos)
        return false;
    // "C:name" is a path on another drive.
    return !(name.size() >= 2 && name[1] == ':');
}

// --- MIDI

bool GranularSynth::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord record = readMidiRecord(event);
    // MIDI status bytes start at 0x80, so a smaller type is already a library record and goes on
    // unchanged.
    if (record.type < 0x80)
        return Q7VyxSynth<64, 0>::midiEvent(&record);
    // Raw MIDI in the record's place: the same event as the library's record.
    const std::uint8_t d1 = record.data1;
    const std::uint8_t d2 = record.data2;
    Q7MidiRecord r;
    switch (record.type)
    {
    case 0x80: r = recordOf(Q7MidiRecord::NoteOff, d1, d2, record.time); break;
    case 0x90:
        r = recordOf(Q7MidiRecord::NoteOn, d1, d2, record.time);
        r.payload.noteOn = {0, 0.0f, 1.0f};
        break;
    case 0xA0: r = recordOf(Q7MidiRecord::KeyPressure, d1, d2, record.time); break;
    case 0xB0: r = recordOf(Q7MidiRecord::Controller, d1, d2, record.time); break;
    case 0xD0: r = recordOf(Q7MidiRecord::ChannelPressure, d1, 0, record.time); break;
    case 0xE0:
    {
        // The record's data bytes carry the two bend ranges in semitones, not the raw MIDI bytes.
        // pitchBend later picks one of them by the sign of the bend.
        const auto up = static_cast<std::uint8_t>(itemOf(CloneParameterTypes::integer0to12(), value(PitchBendUpRange)));
        const auto down =
            static_cast<std::uint8_t>(itemOf(CloneParameterTypes::integer0to12(), value(PitchBendDownRange)));
        r = recordOf(Q7MidiRecord::PitchBend, up, down, record.time);
        // d1 holds the low seven bits and d2 the high seven. Bytes 0 and 64 give 8192 and so a
        // bend of 0; 0 and 0 give -1; 127 and 127 give 8191/8192, just under 1.
        r.payload.pitchBend = {static_cast<float>((d2 << 7 | d1) - 8192) / 8192.0f, 0.0f};
        break;
    }
    // Other status values, such as program change (0xC0), are reported as not handled and do not
    // reach the base class.
    default: return false;
    }
    return Q7VyxSynth<64, 0>::midiEvent(&r);
}

void GranularSynth::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    // Voices take the sample at their note start, between the block's pieces: the whole
    // call counts as a reader.
    sampleReaders.fetch_add(1, std::memory_order_seq_cst);
    // The count has to go up before the pointer is loaded. In the other order rebuildWindow could
    // see zero and delete the table between the two steps.
    windowReaders.fetch_add(1, std::memory_order_seq_cst);
    // One load serves the whole call, so a window swapped in meanwhile is first used by the next
    // call.
    activeWindow = windowTable.load(std::memory_order_seq_cst);
    Q7VyxSynth<64, 0>::process(inputs, outputs, numSamples, flags, offset);
    // Cleared while still counted as a reader, so the pointer never outlives the protection of
    // windowReaders.
    activeWindow = nullptr;
    windowReaders.fetch_sub(1, std::memory_order_seq_cst);
    sampleReaders.fetch_sub(1, std::memory_order_seq_cst);
}

// Voices that end are marked done here but not taken out of the manager. The result tells whether
// at least one voice was still running when its turn came.
bool GranularSynth::renderVoices(float**, float** outputs, std::int64_t frames, std::int64_t offset) noexcept
{
    bool rendered = false;
    for (std::int32_t i = 0; i < manager->activeCount(); ++i)
    {
        auto* v = static_cast<Voice*>(manager->active(i));
        if (v->done)
        {
            // Dropping the reference lets a replaced sample's count fall to 1, which is what
            // releaseRetiredSamples waits for.
            v->scheduler.setSample(nullptr);
            continue;
        }
        rendered = true;
        // The scratch holds one stream block: a longer call is rendered in pieces.
        for (std::int64_t done = 0; done < frames && !v->done;)
        {
            // With a scratch of 512 frames, a call of 1200 is rendered as 512, 512 and 176.
            const std::int64_t n = std::min<std::int64_t>(frames - done, scratchFrames);
            if (!v->render(outputs[0] + offset + done, outputs[1] + offset + done, n))
                v->done = true;
            done += n;
        }
        if (v->done)
            v->scheduler.setSample(nullptr);
    }
    return rendered;
}

void GranularSynth::processOutput(float** outputs, std::int64_t frames, std::uint64_t*, std::int64_t offset) noexcept
{
    // Full volume scales the mix by 0.25, about -12 dB. The volume is read once, so it stays
    // constant within a call.
    const float gain = value(OutputVolume) * 0.25f;
    for (std::int32_t c = 0; c < 2; ++c)
        for (std::int64_t i = 0; i < frames; ++i)
            outputs[c][offset + i] *= gain;
}

void GranularSynth::controlChange(const Q7MidiRecord& record)
{
    // Controller 1 is the modulation wheel. It goes through setParameter, not straight into
    // modWheel, so that the stored parameter follows the wheel too.
    if (record.data1 == 1)
        setParameter(ModWheelParameter, static_cast<float>(record.data2) / 127.0f);
}

void GranularSynth::resetAllControllers()
{
    // The three bend fields describe one position and change together: 0 semitones is a ratio of
    // 1.
    bendRatio = 1.0f;
    bendSemitones = 0.0f;
    bendValue = 0.0f;
    modWheel = 0.0f;
    setSustain(false);
}

void GranularSynth::keyPressure(const Q7MidiRecord& record)
{
    for (std::int32_t i = 0; i < manager->activeCount(); ++i)
    {
        auto* v = static_cast<Voice*>(manager->active(i));
        if (!v->done && v->note == record.data1)
            v->sources[SourceAftertouch] = static_cast<float>(record.data2) / 127.0f;
    }
}

void GranularSynth::channelPressure(const Q7MidiRecord& record)
{
    for (std::int32_t i = 0; i < manager->activeCount(); ++i)
    {
        auto* v = static_cast<Voice*>(manager->active(i));
        // Channel pressure has its amount in data1, where key pressure has the note number and
        // keeps the amount in data2.
        if (!v->done)
            v->sources[SourceAftertouch] = static_cast<float>(record.data1) / 127.0f;
    }
}

void GranularSynth::pitchBend(const Q7MidiRecord& record)
{
    const float b = record.payload.pitchBend.bend;
    bendValue = b;
    // Upward bends use data1 as their range and the others data2. A bend of 0.5 with an upward
    // range of 2 is 1 semitone, a ratio of about 1.059; -1 with a downward range of 12 gives 0.5.
    // The tuning offset applies even with the bend at rest.
    bendSemitones =
        b * static_cast<float>(b > 0.0f ? record.data1 : record.data2) + record.payload.pitchBend.tuningOffset;
    bendRatio = std::exp2(bendSemitones / 12.0f);
}

// --- Parameters

void GranularSynth::notifyDescriptor(std::int64_t index)
{
    if (listener)
        listener->dspEvent(this, kxEventDescriptorChanged, index, nullptr, 0, 0.0f);
}

// The stored speed value stays the same but now stands for a note division or a rate, so playing
// voices need a new phase step. The table changes before the listener is told, so a listener that
// reads it back finds the new type.
void GranularSynth::updateLfoDescriptor(std::int32_t lfo, bool synced)
{
    const std::int32_t speed = lfoBase(lfo) + LfoSpeed;
    parameterTable[speed].type = synced ? static_cast<const kxParameterType*>(&types().division) : &types().lfoRate;
    for (std::int32_t i = 0; i < manager->activeCount(); ++i)
        static_cast<Voice*>(manager->active(i))->updateLfoIncrement(lfo);
    notifyDescriptor(speed);
}

void GranularSynth::parameterChanged(std::int64_t index, float v)
{
    const Types& t = types();
    const kxParameterType* type = parameterTable[index].type;
    // k is the item index for stepped parameters and 0 for continuous ones; the cases below use k
    // or v accordingly.
    const std::int32_t k = type != nullptr && type->getNumSteps() > 0 ? type->normalisedToIndex(v) : 0;
    auto forVoices = [this](auto&& f) {
        for (std::int32_t i = 0; i < manager->activeCount(); ++i)
            f(*static_cast<Voice*>(manager->active(i)));
    };
    if (index >= Matrix1Scale && index < GrainIntervalSync)
    {
        // Relies on the matrix rows lying next to each other, seven parameters per row, up to
        // GrainIntervalSync. An index 15 past Matrix1Scale is row 2, field 1.
        MatrixRow& row = matrixRows[(index - Matrix1Scale) / 7];
        switch ((index - Matrix1Scale) % 7)
        {
        case MatrixScale: row.scale = k; break;
        case MatrixSource: row.source = k; break;
        case MatrixTarget: row.target = k; break;
        case MatrixEnabled: row.enabled = v > 0.5f; break;
        case MatrixMin: row.minimum = v; break;
        case MatrixMax: row.maximum = v; break;
        default: row.type = k; break;
        }
        return;
    }
    switch (index)
    {
    // Squaring gives finer control over short glides: 0 gives 0.01, 0.5 gives 0.2575 and 1 gives
    // 1.
    case GlideTime: glideTime = 0.99f * v * v + 0.01f; return;
    case GlideMode: glideMode = static_cast<std::int32_t>(2.0f * v + 0.5f); return;
    case Polyphony:
    {
        // Items 0 and 1 both mean one voice, 2 to 7 mean themselves and 8 upwards mean 32. Item 0
        // differs from item 1 by also turning on legatoMode below.
        const std::int32_t limit = k <= 1 ? 1 : k >= 8 ? 32 : k;
        polyphony = limit;
        // Only voices whose key is up make room, the quietest first.
        const std::int32_t surplus = getActiveVoiceCount() - limit;
        for (std::int32_t i = 0; i < surplus; ++i)
        {
            Q7VyxSynthVoiceBase* victim = findQuietest(true);
            // With no released voice left to take, held notes keep sounding even above the new
            // limit.
            if (victim == nullptr)
                break;
            victim->released = true;
            victim->fastRelease();
        }
        legatoMode = k == 0;
        return;
    }
    case SampleFile:
        // The item is stored before the request flag, whose release store pairs with the exchange
        // in idle, so idle sees the value that belongs to the request. File access stays out of
        // this call.
        requestedItem.store(v, std::memory_order_relaxed);
        pendingRequest.store(MenuRequest, std::memory_order_release);
        return;
    case SampleBaseNote: sampleBaseNote = k; return;
    case SampleTranspose: sampleTranspose = k; return;
    case SampleFineTune: sampleFineTune = 2.0f * v - 1.0f; return;
    case SampleNormalize:
        sampleGain.store(v > 0.5f ? peakGain.load(std::memory_order_relaxed) : 1.0f, std::memory_order_relaxed);
        return;
    case ModWheelParameter: modWheel = v; return;
    case PitchBendUpRange:
    case PitchBendDownRange:
        // The patch takes the range as a fraction of 24 semitones, so 12 becomes 0.5.
        if (patch)
            patch->setParameter(index == PitchBendUpRange ? Q7Patch::BendRangeUp : Q7Patch::BendRangeDown,
                                static_cast<float>(k) / 24.0f);
        return;
    case GrainShapeAttack:
    case GrainShapeDecay:
    // Several shape changes between two idle calls cost one rebuild, and the table is allocated
    // there and not here.
    case GrainShapeCurve: windowDirty.store(true, std::memory_order_release); return;
    case VaTranspose:
    case VaFineTune:
        // Either parameter recomputes the ratio from both stored values, so the new value must be
        // stored before parameterChanged is called. An index of 12 with the fine tune centred at
        // 0.5 gives a ratio of 2.
        vaPitchRatio = std::exp2(
            (static_cast<float>(t.semis36.normalisedToIndex(value(VaTranspose))) + (2.0f * value(VaFineTune) - 1.0f)) /
            12.0f);
        return;
    case GrainIntervalSync:
        parameterTable[GrainInterval].type = v > 0.5f ? static_cast<const kxParameterType*>(&t.division) : &t.interval;
        notifyDescriptor(GrainInterval);
        return;
    case Lfo1Shape:
    case Lfo1Shape + 5:
    {
        const std::int32_t n = index == Lfo1Shape ? 0 : 1;
        forVoices([&](Voice& voice) { voice.lfos[n].setShape(k); });
        return;
    }
    case Lfo1Shape + LfoSpeed:
    case Lfo1Shape + 5 + LfoSpeed:
    {
        // updateLfoIncrement counts the LFOs from 1, as lfoBase does, while the lfos array in the
        // neighbouring cases counts from 0.
        const std::int32_t n = index == Lfo1Shape + LfoSpeed ? 1 : 2;
        forVoices([&](Voice& voice) { voice.updateLfoIncrement(n); });
        return;
    }
    case Lfo1Shape + LfoSteps:
    case Lfo1Shape + 5 + LfoSteps:
    {
        const std::int32_t n = index == Lfo1Shape + LfoSteps ? 0 : 1;
        forVoices([&](Voice& voice) { voice.lfos[n].setStepCount(static_cast<float>(k)); });
        return;
    }
    case Lfo1Sync:
    case Lfo2Sync: updateLfoDescriptor(index == Lfo1Sync ? 1 : 2, v > 0.5f); return;
    case Lfo1OneShot:
    case Lfo2OneShot:
    {
        const std::int32_t n = index == Lfo1OneShot ? 0 : 1;
        forVoices([&](Voice& voice) { voice.lfos[n].setOneShot(v > 0.5f); });
        return;
    }
    default: return;
    }
}

bool GranularSynth::hasDynamicDescriptor(std::int64_t index)
{
    return index == lfoBase(1) + LfoSpeed || index == lfoBase(2) + LfoSpeed;
}

bool GranularSynth::isParameterExcluded(std::int64_t index)
{
    // The amplitude envelope has no delay.
    return index == envelopeBase(1) + EnvDelay;
}

bool GranularSynth::setStreamInfo(kxStreamInfo* info)
{
    bendRatio = 1.0f;
    bendSemitones = 0.0f;
    bendValue = 0.0f;
    modWheel = value(ModWheelParameter);
    kxStreamInfo* stream = info ? info : streamInfo;
    // Resized together with the two buffers below. Without a known block size it falls back to
    // 512, as in the constructor.
    scratchFrames = stream && stream->blockSize > 0 ? stream->blockSize : 512;
    envelopeBuffer.assign(static_cast<std::size_t>(scratchFrames), 0.0f);
    voiceScratch.assign(2 * static_cast<std::size_t>(scratchFrames), 0.0f);
    if (info)
        streamInfo = info;
    if (streamInfo)
        streamSnapshot.take(*streamInfo);
    // While a parameter block is open its values wait for "opas", which comes back here.
    if (!shadowing)
        for (std::int32_t i = 0; i < NumParameters; ++i)
        {
            // Storing comes first because parameterChanged reads other parameters through value().
            // The replay rebuilds the fields derived from the parameters.
            const float v = value(i);
            kxDSP::setParameter(i, v);
            parameterChanged(i, v);
        }
    const bool result = Q7VyxSynth<64, 0>::setStreamInfo(info);
    // The dropped voices let go of their samples.
    for (Voice& v : voices)
        v.scheduler.setSample(nullptr);
    return result;
}

// --- Content

bool GranularSynth::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == SampleKey)
    {
        // Empty data is accepted and leaves the present sample alone.
        if (data == nullptr || size == 0)
            return true;
        const std::string name = textOf(data, size);
        if (name.empty())
            return true;
        if (!isPlainFileName(name))
            return false;
        std::lock_guard<std::mutex> lock(contentMutex);
        // Asking again for the current sample costs nothing. If a request is still waiting,
        // though, it would replace that sample, so the name has to be queued to win over it.
        if (name == samplePath && pendingRequest.load(std::memory_order_acquire) == NoRequest)
            return true;
        requestedName = name;
        pendingRequest.store(NameRequest, std::memory_order_release);
        return true;
    }
    if (key == ContentFolderKey)
    {
        if (data == nullptr || size == 0)
            return true;
        const std::string folder = textOf(data, size);
        if (folder.empty())
            return true;
        std::lock_guard<std::mutex> lock(contentMutex);
        contentFolder = folder;
        // Reads the list file on the caller's thread, with contentMutex held.
        readSampleList();
        return true;
    }
    return Q7VyxSynth<64, 0>::setData(key, data, size);
}

void* GranularSynth::getData(std::uint32_t key, std::size_t* size)
{
    if (key != SampleKey)
        return kxDSP::getData(key, size);
    std::lock_guard<std::mutex> lock(contentMutex);
    // The caller gets a pointer into this copy, so a later change of samplePath by idle does not
    // disturb it. It stays valid until the next request for this key.
    answeredPath = samplePath;
    if (size)
        *size = answeredPath.size();
    return answeredPath.data();
}

void GranularSynth::readSampleList()
{
    std::int32_t count = 0;
    sampleMenu.getStringList(&count);
    // A menu that already has items is kept: a later folder changes where samples are loaded from,
    // but not the list.
    if (count > 0)
        return;
    const std::string path = contentFolder + "/list.txt";
    Q7ContentItem* item = content::load(contentManager(), path.c_str(), false, false);
    if (item == nullptr)
        return;
    const auto* bytes = reinterpret_cast<const char*>(item->getData());
    // The file need not end in a zero byte, so the length is bounded by the item's size. The text
    // is copied because the item is released before the menu parses it.
    const std::string text =
        bytes ? std::string(bytes, strnlen(bytes, static_cast<std::size_t>(item->getDataBytes()))) : std::string();
    item->release();
    if (!text.empty())
        sampleMenu.setItems(text.c_str(), -1);
}

void GranularSynth::idle()
{
    // Taking and clearing the request in one step keeps a request that arrives during the load for
    // the next idle call. Only the latest request is remembered.
    const std::int32_t request = pendingRequest.exchange(NoRequest, std::memory_order_acq_rel);
    if (request != NoRequest)
    {
        std::unique_lock<std::mutex> lock(contentMutex);
        std::string name;
        if (request == NameRequest)
        {
            name = requestedName;
        }
        else
        {
            std::int32_t count = 0;
            const char* const* items = sampleMenu.getStringList(&count);
            const std::int32_t item = itemOf(sampleMenu, requestedItem.load(std::memory_order_relaxed));
            // List entries carry no extension. An item index past the list yields just ".wav",
            // which the test below turns away, so the current sample stays.
            name = std::string(items && item < count ? items[item] : "") + ".wav";
        }
        // List items become paths as 'smpl' names do: a name leaving the folder is refused.
        if (isPlainFileName(name) && name != ".wav")
        {
            samplePath = name;
            loadSample(name);
        }
    }
    // The flag is cleared before the parameters are read, so a change made during the rebuild
    // leads to another one.
    if (windowDirty.exchange(false, std::memory_order_acq_rel))
        rebuildWindow();
    {
        // Runs on every idle, not just after a load, since voices let go of retired samples at
        // their own time.
        std::lock_guard<std::mutex> lock(contentMutex);
        releaseRetiredSamples();
    }
    kxDSP::idle();
}

// Called with contentMutex held. A failed load still publishes null, so new notes find no sample,
// and the previous one is retired like any other.
void GranularSynth::loadSample(const std::string& name)
{
    Q7ContentManager* manager = contentManager();
    const std::string path = contentFolder + "/" + name;
    Q7ContentItem* item = content::load(manager, path.c_str(), true, false);
    auto* sample = dynamic_cast<Sample*>(item);
    float peak = 1.0f;
    if (sample == nullptr)
    {
        // The content was found but is not a sample, so the reference obtained by loading it is
        // given back.
        if (item)
            item->release();
    }
    else
    {
        sample->convertToFloat();
        float largest = 0.0f;
        if (sample->bitDepth == 32 && sample->floatData() != nullptr)
        {
            const float* data = sample->floatData();
            const std::int64_t n = static_cast<std::int64_t>(sample->channels) * sample->frames;
            for (std::int64_t i = 0; i < n; ++i)
                largest = std::max(largest, std::fabs(data[i]));
        }
        // A largest value of 0.25 gives a gain of 4. A silent or unreadable sample keeps a gain of
        // 1, which also avoids dividing by zero.
        if (largest != 0.0f)
            peak = 1.0f / largest;
    }
    peakGain.store(peak, std::memory_order_relaxed);
    Sample* previous = currentSample.exchange(sample, std::memory_order_seq_cst);
    // A voice starting during process may have read the old pointer without holding its own
    // reference yet. After the wait that reference is counted; without it, a count of 1 could free
    // a sample that is about to play.
    waitUntilZero(sampleReaders);
    sampleGain.store(value(SampleNormalize) > 0.5f ? peak : 1.0f, std::memory_order_relaxed);
    // The instrument holds one reference per item: a sample loaded again (the content
    // cache shares it) gives back the reference it already holds.
    if (sample != nullptr)
    {
        // Example: A is replaced by B while a voice plays A, then A is loaded again. A now has one
        // reference from the retired list and one from this load, so it leaves the list and one is
        // released.
        const auto again = std::find(retiredSamples.begin(), retiredSamples.end(), sample);
        if (again != retiredSamples.end())
        {
            retiredSamples.erase(again);
            sample->release();
        }
        else if (sample == previous)
        {
            // The same sample was loaded twice in a row. The extra reference goes back, and
            // clearing previous keeps the current sample off the retired list.
            sample->release();
            previous = nullptr;
        }
    }
    // Voices may still play the previous sample: it waits until they have let go.
    if (previous)
        retiredSamples.push_back(previous);
    releaseRetiredSamples();
}

void GranularSynth::releaseRetiredSamples()
{
    // Only the instrument's own reference left: no voice plays the sample any more.
    std::erase_if(retiredSamples, [](Q7ContentItem* item) {
        if (item->getRefCount() != 1)
            return false;
        item->release();
        return true;
    });
}

void GranularSynth::rebuildWindow()
{
    // Attack and decay each take 0.001 to 0.5 of the window, so the divisions below never see zero
    // and the two ramps do not overlap. The exponent runs from 1, a straight ramp, to 6.
    const float a = 0.499f * value(GrainShapeAttack) + 0.001f;
    const float d = 0.499f * value(GrainShapeDecay) + 0.001f;
    const float p = 5.0f * value(GrainShapeCurve) + 1.0f;
    auto* table = new float[GrainScheduler::windowSize];
    for (std::int32_t i = 0; i < GrainScheduler::windowSize; ++i)
    {
        const float w = static_cast<float>(i) / 1023.0f;
        // Rises from 0 to 1 over the attack and falls back to 0 over the decay. In the flat middle
        // the value goes unused.
        const float ramp = w >= a && w > 1.0f - d ? (1.0f - w) / d : w / a;
        // Bends the ramp into an S shape symmetrical about 0.5. With p = 2, a ramp of 0.25 gives
        // 0.125 and one of 0.75 gives 0.875; with p = 1 the ramp is unchanged.
        if (w < a || w > 1.0f - d)
            table[i] = ramp < 0.5f ? 0.5f * std::pow(2.0f * ramp, p) : 1.0f - 0.5f * std::pow(2.0f - 2.0f * ramp, p);
        else
            table[i] = 1.0f;
    }
    // The table is complete before it is published, so process sees either the whole old window or
    // the whole new one. The old one is deleted once the calls that may hold it have returned.
    float* old = windowTable.exchange(table, std::memory_order_seq_cst);
    waitUntilZero(windowReaders);
    delete[] old;
}

} // namespace Fenn::Q7M::Granular
