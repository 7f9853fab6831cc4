/*
 * Turns MIDI events into voices, renders them in chunks and publishes what a display reads. Events
 * run through midiEvent, which starts, retargets or releases voices on the linked list that begins
 * at head; process then renders that list, directly at the host rate or at a lower internal rate
 * followed by interpolation. A voice leaves the list when its render call answers false, or when
 * it is stolen and its last output fades as a residual. setStreamInfo resets the playing state and
 * derives the rates, so it has to run before process. Requests through setData and answers through
 * getData cross threads in atomics, apart from the sequencer values, which are plain members.
 */
#include "dsplib/instruments/deverozorozaz2/DeveroZorozaZ2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/core/Q7Effect.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/midi/StepSequencerV2.h"
#include "dsplib/patch/patch/Q7Patch.h"

namespace Fenn::Q7M {

namespace {

// The natural log of 2 divided by 12: pitch offsets are kept as logarithms, so semitones become a
// sum. Twelve semitones give 0.6931, which is ln 2, a doubling of frequency.
constexpr float deveroZorozaZ2Semitone = 0.057762265f;

// The cast is unchecked. It holds because createVoiceIn builds this one voice type for the
// instrument.
inline DeveroZorozaZ2Voice& deveroZorozaZ2VoiceOf(Q7Voice* v) noexcept
{
    return *static_cast<DeveroZorozaZ2Voice*>(v);
}

// Takes the payload only if its size matches T exactly; otherwise out keeps its earlier value. The
// memcpy lets data sit at any alignment.
template <class T>
bool readValue(const void* data, std::size_t size, T& out) noexcept
{
    if (data == nullptr || size != sizeof(T))
        return false;
    std::memcpy(&out, data, sizeof(T));
    return true;
}

} // namespace

DeveroZorozaZ2::DeveroZorozaZ2(kxDSP_Parent* parent_, kxStreamInfo* info) : DeveroZorozaZ2Parameters(parent_, info)
{
    // The voice manager has to be attached and the buffers sized before setStreamInfo, which
    // releases voices and writes the first entries of the internal buffers.
    attachVoiceManager(Q7Patch::getPatch(parent_));
    for (auto& buffer : internal)
        buffer.assign(internalBufferLength, 0.0f);
    for (auto& buffer : randomBuffers)
        buffer.assign(chunkLength, 0.0f);
    setStreamInfo(info);
}

DeveroZorozaZ2::~DeveroZorozaZ2()
{
    // Gives the voices back while the instrument they were started with still exists.
    releaseAllVoices();
}

Q7Voice* DeveroZorozaZ2::createVoiceIn(void* storage) noexcept
{
    // Placement new: the caller supplies storage large enough and aligned for this voice type and
    // keeps owning it, so starting a note allocates nothing here.
    return new (storage) DeveroZorozaZ2Voice();
}

bool DeveroZorozaZ2::setStreamInfo(kxStreamInfo* info)
{
    // The reset comes before the null test, so a null info still silences the instrument while the
    // earlier rates stay as they were.
    readFraction = 0.0;
    releaseAllVoices();
    notes.clear();
    pedalDown = false;
    cc64 = 0.0f;
    clearDisplay();
    target = Controllers{};
    smoothed = Controllers{};
    bendSemitones = bendOffset = 0.0f;
    seqControlTarget.fill(0.0f);
    seqControl.fill(0.0f);
    seqLegato = false;
    // The resampler's history lies in entries 0 to 3; cleared, it can't leak samples from before
    // the reset into the first output.
    for (auto& buffer : internal)
        std::fill(buffer.begin(), buffer.begin() + 6, 0.0f);
    // All 128 keys start at the neutral pressure.
    polyPressure.fill(0.5f);
    residuals.fill(Residual{});
    // Both pointers refer to voices released above and would dangle.
    lastAllocated = displayed = nullptr;
    publishVoices();
    if (info == nullptr)
        return true;

    hostRate = info->sampleRate > 0.0f ? info->sampleRate : 44100.0f;
    const float r = hostRate;
    resampling = true;
    // These host rates render at half or a quarter of the host rate and are interpolated up by
    // renderResampled. A rate that matches none of them renders directly.
    if (std::fabs(r - 88200.0f) < 0.1f || std::fabs(r - 176400.0f) < 0.1f)
        rate = 44100.0f;
    else if (std::fabs(r - 96000.0f) < 0.1f)
        rate = 48000.0f;
    else
    {
        rate = r;
        resampling = false;
    }
    kxDSP::setStreamInfo(info);
    setInternalRate(rate);
    // The log of a frequency per internal sample, the scale on which deveroZorozaZ2Semitone steps
    // add. At 44100 it is about -4.43.
    lnBase = std::log(523.25116f / rate);
    // With 1 here, the first rendered sample already runs a control tick, so the modulators
    // advance before any voice reads them.
    controlCountdown = 1;
    // The cap at 0.49 decides here: at 48000 the quotient would be 6.67. The sequencer controls
    // therefore start with the fastest smoothing this formula allows, until a smoothing key sets
    // another.
    for (std::size_t i = 0; i < 2; ++i)
        seqCoefficient[i] = Q7Effect::onePoleCoefficient(std::min(0.49f, 32.0f * 10000.0f / rate));
    tempo = info->tempo;
    beatsPerSample = info->beatsPerSample;
    // An internal sample lasts hostRate / rate host samples. With a host at 96000 and an internal
    // rate of 48000 it covers twice the beats.
    internalBeatsPerSample = beatsPerSample * static_cast<double>(hostRate) / static_cast<double>(rate);

    const float controlRate = rate / DeveroZorozaZ2Voice::controlPeriod;
    for (EnvelopeParams& e : envelopeParams)
    {
        e.setControlRate(controlRate);
        e.setParameter(EnvelopeParams::VelSens, 0.0f);
    }
    applyAllParameters();
    // These modulators belong to the instrument, not to a voice, and run on whether or not notes
    // sound. The 120 is a starting tempo; renderInternal passes the current one at each tick.
    for (std::size_t l = 0; l < 2; ++l)
    {
        lfos[l].start(&lfoParams[l], false, false, controlRate, 120.0f, 0.0f);
        modLfos[l].start(&modParams[l], false, false, controlRate, 120.0f, 0.0);
        randoms[l].start(&randomParams[l], false, false, controlRate, 120.0f, 0.0f);
    }
    vibrato.start(&vibratoParams, false, false, controlRate, 120.0f, 0.0f);
    // A click asked for before the reset is dropped with the rest of the playing state.
    click.trigger.store(false);
    click.amplitude = click.target = 0.0f;
    click.increment = 1000.0f / rate;
    click.length = static_cast<std::int32_t>(0.05f * rate);
    return true;
}

void DeveroZorozaZ2::tempoChanged(std::uint64_t flags, double value)
{
    kxDSP::tempoChanged(flags, value);
    if (streamInfo == nullptr)
        return;
    if ((flags & 0x20) != 0 && rate > 0.0f)
        for (EnvelopeParams& e : envelopeParams)
            e.setTempoFactor(static_cast<float>(2.0 * streamInfo->samplesPerBeat / rate));
    // The tempo is read back from streamInfo, not taken from value, so this must follow the base
    // class call. The scaling of the beats has to match the one in setStreamInfo.
    tempo = streamInfo->tempo;
    beatsPerSample = streamInfo->beatsPerSample;
    internalBeatsPerSample = beatsPerSample * static_cast<double>(hostRate) / static_cast<double>(rate);
}

void DeveroZorozaZ2::matrixParameterChanged(std::int32_t index, float value, std::int32_t item)
{
    const Settings& s = settings();
    const bool e1 = s.shape[0] == electricShape;
    const bool e2 = s.shape[1] == electricShape;
    if (index >= MMOn1to5 && index < MWOn)
    {
        // Quotient and remainder split a flat index: offset 2 * rowsPerMatrix + 3 passes 2 and 3.
        // The parameters from MMOn1to5 up to MWOn must therefore stay in consecutive runs of
        // rowsPerMatrix.
        const std::int32_t offset = index - MMOn1to5;
        matrixState.setRow(offset / DeveroZorozaZ2Matrix::rowsPerMatrix, offset % DeveroZorozaZ2Matrix::rowsPerMatrix,
                           value, item, e1, e2);
        return;
    }
    // Four fixed routes sit beside the matrix rows: 0 for MW, 1 for AT, 2 and 3 for the two MPE
    // sources. Depths map 0..1 onto -1..1, so 0.5 is no modulation and 0.75 is a depth of 0.5.
    auto& routes = matrixState.routes;
    switch (index)
    {
    case MWOn: routes[0].on = value > 0.5f; break;
    case ATOn: routes[1].on = value > 0.5f; break;
    case MWTarget: routes[0].index = item + 2; break;
    case ATTarget: routes[1].index = item + 2; break;
    case MWDepth: routes[0].depth = 2.0f * value - 1.0f; break;
    case ATDepth: routes[1].depth = 2.0f * value - 1.0f; break;
    case MPEPressOn: routes[2].on = value > 0.5f; break;
    case MPECCOn: routes[3].on = value > 0.5f; break;
    // Items 0 and 1 keep their number and later ones move up by one, so item 2 selects index 3 and
    // index 2 can't be chosen from this list.
    case MPEPressDest: routes[2].index = item > 1 ? item + 1 : item; break;
    case MPECCDest: routes[3].index = item > 1 ? item + 1 : item; break;
    case MPEPressDepth: routes[2].depth = 2.0f * value - 1.0f; break;
    case MPECCDepth: routes[3].depth = 2.0f * value - 1.0f; break;
    default: break;
    }
}

// Gives a unison voice its random delay factor; index 1 and indices outside 2..10 get 0. Voice 2
// must ask first, because it draws the scale that the later ones multiply by. With r2 = 0.5 the
// scale is 1; r3 = 0.4 then gives voice 3 a factor of 0.5 and voice 5 a factor of 0.375, two
// values that move in opposite directions as r3 changes.
float DeveroZorozaZ2::unisonRandomDelay(std::int32_t u) noexcept
{
    if (u <= 1 || u > 10)
        return 0.0f;
    // Draws kept between calls: voices of one note start in order, reusing lower draws.
    float& r2 = unisonDraws[0];
    float& r3 = unisonDraws[1];
    float& r4 = unisonDraws[2];
    float& r7 = unisonDraws[3];
    float& r8 = unisonDraws[4];
    switch (u)
    {
    case 2:
        r2 = randomUnipolar();
        unisonScale = 0.75f + 0.5f * r2;
        return unisonScale;
    case 3: r3 = randomUnipolar(); return unisonScale * (0.75f - 0.625f * r3);
    case 4: r4 = randomUnipolar(); return unisonScale * (0.25f + 0.125f * r4);
    case 5: return unisonScale * (0.125f + 0.625f * r3);
    case 6: return unisonScale * (0.375f - 0.125f * r4);
    case 7: r7 = randomUnipolar(); return unisonScale * (0.875f - 0.8125f * r7);
    case 8: r8 = randomUnipolar(); return unisonScale * (0.625f - 0.4375f * r8);
    case 9: return unisonScale * (0.0625f + 0.8125f * r4);
    // Only index 10 arrives here, since the test at the top turned away everything larger.
    default: return unisonScale * (0.1875f + 0.4375f * r8);
    }
}

// --- Keyed data

bool DeveroZorozaZ2::setData(std::uint32_t key, const void* data, std::size_t size)
{
    // The value keys answer false even when they take the data, so the result doesn't tell a
    // caller whether a payload was accepted.
    switch (key)
    {
    // A counter rather than a flag: two requests before the next process call end two voices.
    case KillVoiceKey:
        // Another thread may ask while process walks the voice list: the next process carries it out.
        killRequests.fetch_add(1, std::memory_order_release);
        return false;
    case ClickKey:
    {
        float values[2];
        if (data == nullptr || size != sizeof values)
            return false;
        std::memcpy(values, data, sizeof values);
        click.doubleFrequency.store(values[0] > 0.5f, std::memory_order_relaxed);
        // Squared for a finer range at low settings: 1 gives 0.25 and 0.5 gives 0.0625.
        click.level.store(0.25f * values[1] * values[1], std::memory_order_relaxed);
        // Stored last with release order, so that renderClick, which takes the trigger with
        // acquire, also sees the two values above.
        click.trigger.store(true, std::memory_order_release);
        return false;
    }
    case SeqCtrl1Key: readValue(data, size, seqControlTarget[0]); return false;
    case SeqCtrl2Key: readValue(data, size, seqControlTarget[1]); return false;
    case SeqNoteKey: readValue(data, size, seqNote); return false;
    case SeqVelocityKey: readValue(data, size, seqVelocity); return false;
    case SeqGateKey: readValue(data, size, seqGate); return false;
    case SeqLegatoKey:
        if (data != nullptr && size == 1)
            seqLegato = *static_cast<const std::uint8_t*>(data) != 0;
        return false;
    case SeqSmoothing1Key:
    case SeqSmoothing2Key:
    {
        // The frequency is scaled to cycles per 32 samples. At 48000, 10 Hz gives 0.0067, and
        // everything from 735 Hz up meets the cap of 0.49.
        float hz = 0.0f;
        if (readValue(data, size, hz))
            seqCoefficient[key == SeqSmoothing1Key ? 0 : 1] =
                Q7Effect::onePoleCoefficient(std::min(0.49f, 32.0f * hz / rate));
        return false;
    }
    // The data pointer itself is kept, not a copy, and size is not looked at. The sequencer must
    // stay alive until another pointer or null replaces it; null returns the song position to the
    // host.
    case SequencerKey:
        // The patch's step sequencer hands itself over; its position drives the song position.
        sequencer.store(static_cast<const StepSequencerV2*>(data), std::memory_order_release);
        return false;
    case BulkStartKey: setBulkUpdate(true); return true;
    case BulkEndKey: setBulkUpdate(false); return true;
    default: return DeveroZorozaZ2Parameters::setData(key, data, size);
    }
}

void* DeveroZorozaZ2::getData(std::uint32_t key, std::size_t* size)
{
    // Answers point into members of this object: the caller doesn't own them, and a later call for
    // the same kind of value overwrites them.
    const auto answer = [size](void* p, std::size_t n) {
        if (size)
            *size = n;
        return p;
    };
    // The stored display values outlive the last voice, so without a voice the answers are zero or
    // null instead of the last note's leftovers.
    const bool voices = publishedVoices.load(std::memory_order_acquire) > 0;
    if (key == AccountKey)
        return answer(&answerOne, 4);
    if (key == CountVoicesKey)
    {
        answerInt = publishedVoices.load(std::memory_order_acquire);
        return answer(&answerInt, 4);
    }
    if (key == StepIndexKey1 || key == StepIndexKey1 + 1)
    {
        answerInt = voices ? stepIndices[key - StepIndexKey1].load(std::memory_order_relaxed) : 0;
        return answer(&answerInt, 4);
    }
    if (key >= FirstDisplayKey && key <= LastDisplayKey)
    {
        answerFloat = voices ? displayOffsets[key - FirstDisplayKey].load(std::memory_order_relaxed) : 0.0f;
        return answer(&answerFloat, 4);
    }
    if (key == ScopeKey1 || key == ScopeKey2)
    {
        if (!voices)
            return answer(nullptr, 0);
        // The key difference is the array index, which requires ScopeKey2 to follow ScopeKey1
        // directly.
        const std::size_t k = key - ScopeKey1;
        Scope& scope = scopes[k];
        auto& copy = scopeAnswers[k];
        // A new capture replaces the answer; otherwise the last one stands.
        if (scope.newData.exchange(false, std::memory_order_acquire))
        {
            // ready names the buffer being written, so the finished one is the one before it in a
            // ring of three: ready 0 gives 2, ready 1 gives 0. The writer has to complete two more
            // captures before it returns to that buffer.
            const std::int32_t finished = (scope.ready.load(std::memory_order_acquire) + 2) % 3;
            const auto& buffer = scope.buffers[static_cast<std::size_t>(finished)];
            for (std::size_t i = 0; i < copy.size(); ++i)
                copy[i] = buffer[i].load(std::memory_order_relaxed);
        }
        return answer(copy.data(), sizeof copy);
    }
    return answer(nullptr, 0);
}

double DeveroZorozaZ2::currentSongPosition() const noexcept
{
    // A running sequencer takes precedence over the host's position; a stopped or absent one
    // leaves the host in charge, and 0 stands in when there is no stream.
    if (const StepSequencerV2* s = sequencer.load(std::memory_order_acquire); s != nullptr && s->isRunning())
        return static_cast<double>(s->getPosition());
    return streamInfo ? streamInfo->songPosition : 0.0;
}

void DeveroZorozaZ2::captureScope(std::int32_t k, float x, float frequency) noexcept
{
    Scope& scope = scopes[static_cast<std::size_t>(k)];
    // An input of -2..2 fills the picture; beyond that, dividing by the magnitude leaves just the
    // sign, which limits the point to -1 or 1.
    x *= 0.5f;
    if (std::fabs(x) > 1.0f)
        x /= std::fabs(x);
    auto& buffer = scope.buffers[static_cast<std::size_t>(scope.ready.load(std::memory_order_relaxed))];
    const std::int32_t e = std::clamp(static_cast<std::int32_t>(std::lround(scope.position)), 0, scopeLength - 1);
    // A capture's first point, or one that hasn't moved on, is written alone. Otherwise the gap is
    // filled: from index 4 at 0 to index 8 at 1, entries 5 to 8 become 0.25, 0.5, 0.75 and 1.
    if (scope.lastIndex < 0 || e <= scope.lastIndex)
        buffer[static_cast<std::size_t>(e)].store(x, std::memory_order_relaxed);
    else
    {
        // The points since the last one written lie on the line toward x.
        const float span = static_cast<float>(e - scope.lastIndex);
        for (std::int32_t i = scope.lastIndex + 1; i <= e; ++i)
            buffer[static_cast<std::size_t>(i)].store(
                scope.lastValue + (x - scope.lastValue) * static_cast<float>(i - scope.lastIndex) / span,
                std::memory_order_relaxed);
    }
    scope.lastIndex = e;
    scope.lastValue = x;
    // A tenth of a hertz below the oscillator, so that the picture drifts slowly.
    scope.position = std::max(0.0f, scope.position + (frequency - 0.1f) * (1.0f / rate) * scopeLength);
    // The wrap comes half a point early, because lround would already round to scopeLength there.
    // It can leave the position slightly below zero, which the clamp of the next call turns into
    // index 0.
    if (scope.position >= scopeLength - 0.5f)
    {
        scope.position -= scopeLength;
        scope.lastIndex = -1;
        if (scope.ready.load(std::memory_order_relaxed) == 2)
            scope.ready.exchange(0, std::memory_order_acq_rel);
        else
            scope.ready.fetch_add(1, std::memory_order_acq_rel);
        // Raised after ready has moved on, so a reader that sees the flag also finds the new index
        // and the finished points.
        scope.newData.store(true, std::memory_order_release);
    }
}

void DeveroZorozaZ2::publishDisplay(const std::array<float, numDisplayValues>& offsets, std::int32_t step1,
                                    std::int32_t step2) noexcept
{
    // Each value is atomic by itself but the set is not: a reader may see offsets from two
    // successive calls mixed.
    for (std::size_t i = 0; i < offsets.size(); ++i)
        displayOffsets[i].store(offsets[i], std::memory_order_relaxed);
    stepIndices[0].store(step1, std::memory_order_relaxed);
    stepIndices[1].store(step2, std::memory_order_relaxed);
}

void DeveroZorozaZ2::clearDisplay() noexcept
{
    for (auto& value : displayOffsets)
        value.store(0.0f, std::memory_order_relaxed);
    for (auto& step : stepIndices)
        step.store(0, std::memory_order_relaxed);
    for (Scope& scope : scopes)
    {
        for (auto& buffer : scope.buffers)
            for (auto& point : buffer)
                point.store(0.0f, std::memory_order_relaxed);
        scope.position = 0.0f;
        scope.lastValue = 0.0f;
        // Marks the start of a capture, so captureScope draws no line from the value before the
        // reset.
        scope.lastIndex = -1;
        scope.ready.store(0, std::memory_order_release);
        scope.newData.store(false, std::memory_order_release);
    }
}

// --- MIDI

bool DeveroZorozaZ2::midiEvent(const void* event)
{
    // Publishing after each event lets getData count new voices without waiting for the next
    // process call.
    const bool handled = dispatchEvent(event);
    publishVoices();
    return handled;
}

bool DeveroZorozaZ2::dispatchEvent(const void* event) noexcept
{
    if (event == nullptr)
        return false;
    std::uint8_t status = 0;
    std::memcpy(&status, event, 1);
    Q7MidiRecord record = readMidiRecord(event);
    // Most messages come in two forms that share a handler: a low type value and the raw MIDI
    // status, such as 0x40 and 0xB0 for controllers. 0xC0 and 0xF0 don't have their MIDI meaning
    // here; they carry a bend and an expression value for a single key.
    switch (record.type)
    {
    case 0x10:
        // Velocity 0 would give a velocity value of -1/126: it is a note-off.
        if (record.data2 == 0)
            noteOff(record, false);
        else
            noteOn(record);
        return true;
    case 0x90:
        if (record.data2 == 0)
        {
            noteOff(record, false);
            return true;
        }
        // A note-on of its own, untransposed, with the per-note value 1 that raw notes carry;
        // the caller's bytes are never written.
        record.type = Q7MidiRecord::NoteOn;
        record.payload = {};
        record.payload.noteOn.zoneGain = 1.0f;
        noteOn(record);
        return true;
    case 0x20: noteOff(record, false); return true;
    // The value 0x80 lies outside the 0..127 of a MIDI data byte, so it can mark a forced release
    // without clashing with a real velocity.
    case 0x80: noteOff(record, record.data2 == 0x80); return true;
    case 0x30:
    {
        const float b = record.payload.pitchBend.bend;
        target.bend = b;
        // Upward and downward bends have ranges of their own, in semitones. A bend of -0.5 with
        // data2 = 12 gives -6 semitones, an offset of about -0.347.
        bendSemitones = b * static_cast<float>(b > 0.0f ? record.data1 : record.data2);
        bendOffset = bendSemitones * deveroZorozaZ2Semitone;
        smoothing = true;
        return true;
    }
    case 0x40:
    case 0xB0: controller(record.data1, static_cast<float>(record.data2) / 127.0f); return true;
    case 0x50:
    case 0xD0:
        target.pressure = static_cast<float>(record.data1) / 127.0f;
        smoothing = true;
        return true;
    case 0x60:
    // The mask keeps the key inside the 128 entries, whatever the byte holds.
    case 0xA0: polyPressure[record.data1 & 0x7F] = static_cast<float>(record.data2) / 127.0f; return true;
    case 0xC0:
    {
        const float b = record.payload.notePitch.bend;
        const float range =
            static_cast<float>(b > 0.0f ? record.payload.notePitch.rangeUp : record.payload.notePitch.rangeDown);
        // Reaches each voice that plays the key, unison copies included. The bend isn't stored
        // here, so a voice started afterwards doesn't pick it up.
        for (Q7Voice* v = head; v; v = v->nextInUser)
            if (deveroZorozaZ2VoiceOf(v).note() == record.data1)
                deveroZorozaZ2VoiceOf(v).setNoteBend(range * b * deveroZorozaZ2Semitone);
        return true;
    }
    case 0xF0:
        // In this message data2 is the key and data1 the expression's type. Types above 1 are
        // ignored but still count as handled.
        for (Q7Voice* v = head; v; v = v->nextInUser)
            if (deveroZorozaZ2VoiceOf(v).note() == record.data2 && record.data1 <= 1)
                deveroZorozaZ2VoiceOf(v).setExpression(record.data1, record.payload.expression.value);
        return true;
    default: (void)status; return false;
    }
}

void DeveroZorozaZ2::controller(std::int32_t number, float c) noexcept
{
    switch (number)
    {
    case 1:
        target.wheel = c;
        smoothing = true;
        break;
    case 11:
        // Squared, so half the controller's travel gives a quarter of the expression.
        target.expression = c * c;
        smoothing = true;
        break;
    case 64:
    {
        cc64 = c;
        // From a raw controller, 63 / 127 is up and 64 / 127 is down. Only the change from down to
        // up releases the voices that noteOff left in state 2; repeated low values do nothing.
        const bool down = c >= 0.5f;
        if (pedalDown && !down)
            for (Q7Voice* v = head; v; v = v->nextInUser)
                if (v->state == 2)
                    deveroZorozaZ2VoiceOf(v).release(false);
        pedalDown = down;
        break;
    }
    case 65: cc65 = c; break;
    case 67:
        target.soft = c;
        smoothing = true;
        break;
    case 120: releaseAll(true); break;
    case 121:
        target.wheel = target.pressure = target.bend = target.soft = 0.0f;
        bendSemitones = bendOffset = 0.0f;
        target.expression = 1.0f;
        // Going through the pedal's own branch also releases the notes it was holding, which
        // clearing pedalDown alone would not.
        controller(64, 0.0f);
        smoothing = true;
        break;
    case 123: releaseAll(false); break;
    default: break;
    }
}

void DeveroZorozaZ2::releaseAll(bool force) noexcept
{
    // Voices are told to release but stay in the list; renderInternal unlinks each one once its
    // render call reports the end.
    for (Q7Voice* v = head; v; v = v->nextInUser)
        deveroZorozaZ2VoiceOf(v).release(force);
}

// Starts one voice, or answers null if none can be allocated. u is the unison index, 0 for a
// single voice. What allocateVoice returns in pair goes into the fading residual of the new
// voice's pool slot.
DeveroZorozaZ2Voice* DeveroZorozaZ2::startNewVoice(const Q7MidiRecord& record, bool glide, std::int32_t u,
                                                   std::int32_t marker, std::int32_t mode) noexcept
{
    Q7VoiceResidual pair;
    Q7Voice* v = allocateVoice(0, &pair);
    if (v == nullptr)
        return nullptr;
    auto& voice = deveroZorozaZ2VoiceOf(v);
    voice.key = record.data1;
    lastAllocated = &voice;
    voice.start(record, *this, glide, u, marker, mode);
    displayed = &voice;
    addResidual(v->poolIndex, pair.left, pair.right);
    return &voice;
}

void DeveroZorozaZ2::stealVoice(Q7Voice* voice, Q7VoiceResidual* residual) noexcept
{
    // Both pointers are cleared before the voice is dropped, since its record no longer belongs to
    // this instrument afterwards.
    if (voice == displayed)
        displayed = nullptr;
    if (voice == lastAllocated)
        lastAllocated = nullptr;
    voice->state = 0;
    dropVoice(voice, residual);
}

void DeveroZorozaZ2::addResidual(std::int32_t slot, float left, float right) noexcept
{
    // A zero pair is turned away so that a silent slot stays out of the render loop.
    if (slot < 0 || slot >= numResidualSlots || (left == 0.0f && right == 0.0f))
        return;
    Residual& r = residuals[static_cast<std::size_t>(slot)];
    // Values add up, so a slot reused while still fading keeps the rest of the earlier tail. At a
    // factor of 0.99 per sample, 0.5 falls to about 0.18 after 100 samples.
    r.left += left;
    r.right += right;
    r.factor = 0.99f;
    r.silent = false;
}

// Force-releases up to count voices, quietest first. A voice whose unison mode equals ref counts
// as 10 louder: at level 0.2 it scores 10.2 and loses to one of another mode at 0.9. Each pass
// relies on release(true) taking the picked voice to state 1 or below, or it would be picked
// again.
void DeveroZorozaZ2::stealForSmartUnison(std::int32_t count, std::int32_t reference) noexcept
{
    std::int32_t ref = reference;
    for (std::int32_t k = 0; k < count; ++k)
    {
        DeveroZorozaZ2Voice* picked = nullptr;
        float best = 0.0f;
        for (Q7Voice* v = head; v; v = v->nextInUser)
        {
            auto& voice = deveroZorozaZ2VoiceOf(v);
            if (voice.state <= 1)
                continue;
            const float p = voice.level + (voice.unisonMode() == ref ? 10.0f : 0.0f);
            if (picked == nullptr || p < best)
            {
                picked = &voice;
                best = p;
            }
        }
        if (picked == nullptr)
            return;
        picked->release(true);
        // Taking the mode of the voice just released steers the next pick toward another mode, so
        // the loss is spread between notes.
        if (reference != -1 || notes.size() >= 3)
            ref = picked->unisonMode();
    }
}

void DeveroZorozaZ2::noteOn(const Q7MidiRecord& record) noexcept
{
    const Settings& s = settings();
    // The key is entered first, so below, a size above 1 means that another key is down as well.
    notes.noteOn(record);
    bool glide = false;
    switch (s.glideMode)
    {
    case 3: glide = true; break;
    case 1: glide = notes.size() > 1; break;
    case glideSeqLegato: glide = seqLegato; break;
    default: break;
    }
    // In a unison group only the last voice started carries this marker; the others get 0.
    const std::int32_t marker = s.glideMode == glideSeqLegato ? 2 : 1;
    const std::int32_t limit = std::max(1, s.voiceLimit);
    const std::int32_t key = record.data1;

    if (s.mono)
    {
        // Legato: the sounding voices move to the new key and none is started. With an empty list
        // there is nothing to move, so the note starts normally below.
        if (!s.retrigger && notes.size() > 1 && head != nullptr)
        {
            ++noteSerial;
            for (Q7Voice* v = head; v; v = v->nextInUser)
                if (v->state > 0)
                    deveroZorozaZ2VoiceOf(v).retrigger(record, glide);
            return;
        }
        // Released tails are cut short too: one note sounds in mono.
        for (Q7Voice* v = head; v; v = v->nextInUser)
            deveroZorozaZ2VoiceOf(v).release(true);
    }
    else if (!s.unison || s.unisonVoices <= 10)
    {
        // A repeated key ends its earlier voice whatever its state, a releasing one included.
        for (Q7Voice* v = head; v; v = v->nextInUser)
            if (deveroZorozaZ2VoiceOf(v).note() == key)
            {
                // Unison copies share the key, so with unison the search goes on through the whole
                // list.
                deveroZorozaZ2VoiceOf(v).release(true);
                if (!s.unison)
                    break;
            }
    }

    // Raised once before the group starts, so its voices begin under the same serial number.
    ++noteSerial;
    if (!s.unison)
    {
        startNewVoice(record, glide, 0, marker, -1);
        return;
    }
    std::int32_t n = 0;
    std::int32_t mode = 1;
    if (s.mono)
    {
        n = std::min(s.unisonVoices, limit);
        mode = -1;
    }
    else if (s.unisonVoices <= 10)
        n = std::min(s.unisonVoices, limit);
    else
    {
        // A count above 10 selects a mode where the number of voices follows the number of held
        // keys: a lone key gets as many as the limit and the cap of 10 below allow.
        const std::int32_t h = notes.size();
        if (h == 1)
            n = std::min(11, limit);
        else if ((h == 2 && limit > 3) || (h == 3 && limit > 5))
        {
            // Releasing voices count as occupied too. With a limit of 16, two keys and 10 voices
            // in the list, 6 are free and the share is 8, so 2 are released and the new key starts
            // 8.
            std::int32_t held = 0;
            for (Q7Voice* v = head; v; v = v->nextInUser)
                ++held;
            const std::int32_t free = std::max(0, limit - held);
            const std::int32_t share = limit / h;
            const std::int32_t steal = free < share ? share - free : 0;
            stealForSmartUnison(steal, -1);
            n = free + steal;
            mode = 2;
        }
        else if (h >= 4)
        {
            // From four keys on, a new key replaces about a third of the limit: with 16, 5 voices
            // are released and 5 started.
            const std::int32_t k = std::max(2, limit / 3);
            stealForSmartUnison(k, -1);
            n = k;
            mode = 2;
        }
    }
    // Unison indices run 1..10: an eleventh voice would have no detune, pan or delay of its own.
    n = std::min(n, 10);
    // The order must rise from 1, because unisonRandomDelay reuses the draws made for lower
    // indices.
    for (std::int32_t u = 1; u <= n; ++u)
        startNewVoice(record, glide, u, u == n ? marker : 0, mode);
}

void DeveroZorozaZ2::noteOff(const Q7MidiRecord& record, bool force) noexcept
{
    const Settings& s = settings();
    const std::int32_t key = record.data1;
    // The key leaves the list even while the pedal holds its sound. The answer is the note to fall
    // back to, or null, and it is copied at once so that later steps don't depend on the list's
    // storage.
    const Q7MidiRecord* fallbackEntry = notes.removeKey(key);
    Q7MidiRecord fallback;
    if (fallbackEntry != nullptr)
        fallback = *fallbackEntry;
    const bool glide = s.glideMode != 0;
    for (Q7Voice* v = head; v; v = v->nextInUser)
    {
        auto& voice = deveroZorozaZ2VoiceOf(v);
        // States below 2 are already on their way out and must not be released again.
        if (voice.note() != key || voice.state < 2)
            continue;
        if (pedalDown)
        {
            // Parked until controller 64 goes up.
            voice.state = 2;
            continue;
        }
        if (!s.mono || fallbackEntry == nullptr)
        {
            voice.release(force);
            continue;
        }
        // Mono without retrigger glides back to a key still held: in unison, one pass moves the
        // whole group, so the function is done after the first match.
        if (!s.retrigger)
        {
            if (!s.unison)
                voice.retrigger(fallback, glide);
            else
                for (Q7Voice* w = head; w; w = w->nextInUser)
                    if (w->state > 1)
                        deveroZorozaZ2VoiceOf(w).retrigger(fallback, glide);
            return;
        }
        ++noteSerial;
        const std::int32_t marker = s.glideMode == glideSeqLegato ? 2 : 1;
        if (!s.unison)
        {
            voice.release(true);
            startNewVoice(fallback, glide, 0, marker, -1);
            continue;
        }
        // The fallback note starts as a note-on does: min(unison count, voice limit) voices.
        for (Q7Voice* w = head; w; w = w->nextInUser)
            if (w->state > 1)
                deveroZorozaZ2VoiceOf(w).release(true);
        const std::int32_t n = std::min({s.unisonVoices, std::max(1, s.voiceLimit), 10});
        for (std::int32_t u = 1; u <= n; ++u)
            startNewVoice(fallback, glide, u, u == n ? marker : 0, -1);
        // Leaving here matters: each further copy of the released key would otherwise start
        // another group.
        return;
    }
}

// --- Rendering

void DeveroZorozaZ2::smoothControllers() noexcept
{
    // Each process call closes a tenth of every gap. A wheel jump from 0 to 1 reads 0.1, then
    // 0.19, and snaps to its target on the 45th call, when the summed distance is under 0.01.
    if (!smoothing)
        return;
    // The two arrays pair by position, so a new controller has to go into both at the same place,
    // and the loop's count must grow with them.
    float* t[5] = {&target.wheel, &target.pressure, &target.expression, &target.soft, &target.bend};
    float* c[5] = {&smoothed.wheel, &smoothed.pressure, &smoothed.expression, &smoothed.soft, &smoothed.bend};
    float distance = 0.0f;
    for (std::size_t i = 0; i < 5; ++i)
    {
        distance += std::fabs(*t[i] - *c[i]);
        *c[i] += (*t[i] - *c[i]) * 0.1f;
    }
    if (distance <= 0.01f)
    {
        smoothed = target;
        smoothing = false;
    }
}

void DeveroZorozaZ2::killQuietest() noexcept
{
    // There may be no voice to end; the request is then used up without effect.
    if (Q7Voice* victim = Q7VoiceManager::findQuietestVoice(head, false))
    {
        Q7VoiceResidual pair;
        stealVoice(victim, &pair);
        // Residual slots past those of the voices are used in rotation, so several kills in quick
        // succession each fade on their own.
        addResidual(Q7VoiceManager::maxVoices + nextKillSlot, pair.left, pair.right);
    }
    nextKillSlot = (nextKillSlot + 1) % killSlots;
}

// Adds n internal samples into the pair. The modulators and random buffers are filled for the
// whole block first, since the voices render it in one go afterwards. n must not exceed
// chunkLength, the size of the random buffers, and may be 0 when resampling.
void DeveroZorozaZ2::renderInternal(float* left, float* right, std::int32_t n) noexcept
{
    currentBlock = std::max(1, n);
    // Bounds the factor so that n times it never exceeds 1. At 48000 it is 32 / rate up to 1500
    // samples and 1 / n beyond; n = 0 takes the first form, which avoids a division by zero.
    laneFactorValue = 32.0f * static_cast<float>(n) / rate > 1.0f ? 1.0f / static_cast<float>(n) : 32.0f / rate;
    const auto tempoBpm = static_cast<float>(tempo);
    for (std::int32_t i = 0; i < n; ++i)
    {
        if (--controlCountdown <= 0)
        {
            // The countdown carries over between calls, so ticks stay evenly spaced whatever the
            // block sizes.
            controlCountdown = DeveroZorozaZ2Voice::controlPeriod;
            const auto position = static_cast<float>(songPosition + i * internalBeatsPerSample);
            for (std::size_t l = 0; l < 2; ++l)
            {
                lfos[l].next(0.0f, tempoBpm);
                modLfos[l].next(tempoBpm);
                randoms[l].next(position, tempoBpm);
            }
            vibrato.next(0.0f, tempoBpm);
        }
        randomBuffers[0][static_cast<std::size_t>(i)] = randoms[0].value();
        randomBuffers[1][static_cast<std::size_t>(i)] = randoms[1].value();
    }

    // link points at the pointer that leads to the current voice, so a finished one can be
    // unlinked without tracking its predecessor, at the head as well.
    Q7Voice** link = &head;
    while (Q7Voice* v = *link)
    {
        if (deveroZorozaZ2VoiceOf(v).render(left, right, n))
        {
            link = &v->nextInUser;
            continue;
        }
        *link = v->nextInUser;
        // The link is cleared and both bookkeeping pointers are checked before releaseVoice gives
        // the record back for reuse.
        v->nextInUser = nullptr;
        if (v == displayed)
            displayed = nullptr;
        if (v == lastAllocated)
            lastAllocated = nullptr;
        releaseVoice(v);
    }

    for (Residual& r : residuals)
    {
        if (r.silent)
            continue;
        for (std::int32_t i = 0; i < n; ++i)
        {
            r.left *= r.factor;
            r.right *= r.factor;
            left[i] += r.left;
            right[i] += r.right;
        }
        // An exponential fade never reaches zero by itself; this limit retires the slot so that it
        // costs nothing more.
        if (std::fabs(r.left) < 1e-8f && std::fabs(r.right) < 1e-8f)
        {
            r.left = r.right = 0.0f;
            r.silent = true;
        }
    }

    for (std::int32_t i = 0; i < n; i += DeveroZorozaZ2Voice::controlPeriod)
        for (std::size_t k = 0; k < 2; ++k)
            seqControl[k] += (seqControlTarget[k] - seqControl[k]) * seqCoefficient[k];
    // Moves on for the next chunk of the same process call; process reads the position afresh each
    // time, so no drift builds up.
    songPosition += n * internalBeatsPerSample;
}

void DeveroZorozaZ2::renderClick(float** outputs, std::int32_t channels, std::int64_t n, std::int64_t offset) noexcept
{
    // It runs when triggered or while it sounds (its amplitude only rises once it runs).
    if (!click.trigger.load(std::memory_order_acquire) && click.amplitude <= 0.0f)
        return;
    // The click needs a third output. Without one the function leaves before the trigger is taken,
    // and the request stays pending.
    if (channels < 3 || outputs == nullptr || outputs[2] == nullptr || rate <= 0.0f || hostRate <= 0.0f)
        return;
    // A trigger during a sounding click restarts it from the first sample at the new level.
    if (click.trigger.exchange(false, std::memory_order_acquire))
    {
        click.amplitude = click.target = click.level.load(std::memory_order_relaxed);
        click.phase = 0.0f;
        click.played = 0;
    }
    float* out = outputs[2] + offset;
    const float step = click.doubleFrequency.load(std::memory_order_relaxed) ? 2.0f * click.increment : click.increment;
    for (std::int64_t i = 0; i < n; ++i)
    {
        // The samples are assigned, not added, so whatever this output held in the range is
        // replaced.
        out[i] = click.phase > 0.5f ? click.amplitude : -click.amplitude;
        click.phase += step;
        while (click.phase >= 1.0f)
            click.phase -= 1.0f;
        if (++click.played >= click.length)
            click.target = 0.0f;
        click.amplitude += (click.target - click.amplitude) * 0.01f;
    }
    // The fade closes 1% of its gap per sample and would never end. It is cut at half a percent of
    // the level, about 527 samples after the target drops, tested once per call.
    if (click.amplitude < 0.005f * click.level.load(std::memory_order_relaxed))
        click.amplitude = 0.0f;
}

// Adds h host samples made from m internal ones. With a ratio of 0.5, a fraction of 0 and h = 4, m
// is 2.
void DeveroZorozaZ2::renderResampled(float* left, float* right, std::int32_t h) noexcept
{
    // Entries 0..3 hold the last four internal samples; the output samples read four
    // of them around their fractional position, and the m samples rendered now follow.
    const double ratio = static_cast<double>(rate) / static_cast<double>(hostRate);
    // Counted by the same repeated additions as the output loop below, so rounding can't make the
    // two disagree and j ends exactly at m.
    std::int32_t m = 0;
    double f = readFraction;
    for (std::int32_t i = 0; i < h; ++i)
    {
        f += ratio;
        while (f >= 1.0)
        {
            f -= 1.0;
            ++m;
        }
    }
    // renderInternal adds into its buffers, so the part it will fill has to be zero.
    for (auto& buffer : internal)
        std::fill(buffer.begin() + 4, buffer.begin() + 4 + m, 0.0f);
    renderInternal(internal[0].data() + 4, internal[1].data() + 4, m);
    std::int32_t j = 0;
    f = readFraction;
    for (std::int32_t i = 0; i < h; ++i)
    {
        const auto fr = static_cast<float>(f);
        for (std::size_t c = 0; c < 2; ++c)
        {
            const float* b = internal[c].data() + j;
            const float o = b[0], t = b[1], u = b[2], F = b[3];
            // A Catmull-Rom cubic: fr = 0 gives t and fr = 1 would give u, so neighbouring
            // segments join without a step. Reading between entries 1 and 2 makes the output three
            // internal samples late.
            const float y = t + fr * (0.5f * (u - o) + fr * ((o - 2.5f * t + 2.0f * u - 0.5f * F) +
                                                             fr * (1.5f * (t - u) + 0.5f * (F - o))));
            (c == 0 ? left : right)[i] += y;
        }
        f += ratio;
        while (f >= 1.0)
        {
            f -= 1.0;
            ++j;
        }
    }
    readFraction = f;
    // The last four samples become the history for the next call, which continues at the kept
    // fraction.
    for (auto& buffer : internal)
        std::copy(buffer.begin() + m, buffer.begin() + m + 4, buffer.begin());
}

void DeveroZorozaZ2::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    // Presets and curve refreshes come before any rendering, so the whole block uses one set of
    // values. Taking the flag with exchange keeps a request that arrives during the refresh for
    // the next call.
    applyPendingPresets();
    if (destinationRefresh.exchange(false, std::memory_order_acquire))
    {
        const Settings& s = settings();
        matrixState.refreshCurves(s.shape[0] == electricShape, s.shape[1] == electricShape);
    }
    // Clearing has to come first, because voices and residuals are added to the first two outputs.
    if (flags != nullptr && (*flags & kxProcessClearOutput) != 0 && numSamples > 0)
        for (std::size_t c = 0; c < 2; ++c)
            std::fill(outputs[c] + offset, outputs[c] + offset + numSamples, 0.0f);
    // Takes all requests counted so far in one step; those arriving later wait for the next call.
    for (std::int32_t k = killRequests.exchange(0, std::memory_order_acquire); k > 0; --k)
        killQuietest();
    smoothControllers();
    if (releaseAllRequested)
    {
        releaseAll(true);
        notes.clear();
        releaseAllRequested = false;
    }
    songPosition = currentSongPosition();

    if (numSamples <= 0)
    {
        // A call without samples still applies presets, kills, controllers and releases, but
        // renders nothing.
        publishVoices();
        for (Residual& r : residuals)
            if (!r.silent && std::fabs(r.left) < 1e-8f && std::fabs(r.right) < 1e-8f)
                r.silent = true;
        return;
    }

    // Host blocks go in chunks, so that the internal buffers never overflow at any block size.
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    for (std::int64_t done = 0; done < numSamples;)
    {
        // At most chunkLength samples at a time. A resampled chunk needs no more internal samples
        // than that, because its ratio is below 1.
        const auto h = static_cast<std::int32_t>(std::min<std::int64_t>(chunkLength, numSamples - done));
        if (resampling)
            renderResampled(left + done, right + done, h);
        else
            renderInternal(left + done, right + done, h);
        done += h;
    }

    if (head != nullptr && (displayed == nullptr || displayed->state <= 3))
    {
        // Picks the voice with the highest serial for the display. The strict comparison keeps the
        // first in list order among unison voices that share one.
        Q7Voice* newest = head;
        for (Q7Voice* v = head; v; v = v->nextInUser)
            if (deveroZorozaZ2VoiceOf(v).serial() > deveroZorozaZ2VoiceOf(newest).serial())
                newest = v;
        displayed = &deveroZorozaZ2VoiceOf(newest);
    }

    publishVoices();
    const bool clickSounding = click.amplitude > 0.0f;
    // Without stream information two outputs are assumed, and renderClick then does nothing.
    const std::int32_t channels = streamInfo ? streamInfo->numOutputs : 2;
    renderClick(outputs, channels, numSamples, offset);
    if (flags != nullptr)
    {
        if (head != nullptr)
            *flags &= ~kxProcessOutputSilent;
        if (clickSounding)
            *flags |= 64;
        if (head != nullptr || click.amplitude > 0.0f)
            *flags &= ~(kxProcessInputSilent | kxProcessClearOutput);
    }
}

} // namespace Fenn::Q7M
