/*
 * Turns held keys and drawbars into a 12 by 8 matrix of wheel amplitudes and plays looped wheel
 * recordings through it. midiEvent and setParameter mostly record changes; process notices them
 * and calls rebuildMatrix once per block at most. generate then adds just enough samples at the
 * recordings' rate to a ring, and readRing takes them out at the output rate, so file rate and
 * bend both act as a reading speed. New wheel data comes in through setData and is picked up by
 * process at the start of a block, which restarts the phases.
 */
#include "dsplib/instruments/tonewheelorgan/TonewheelOrgan.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dspblocks/random/RandomSources.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeInt drawbarType("%d", "", 0, 8, 1);
const kxParameterTypeOnOff onOffType;

const kxParameterInfo organParameters[TonewheelOrgan::NumParameters] = {
    {"Drawbar1", "16'", &drawbarType, nullptr, 0, 0, 0.0f, 0},
    {"Drawbar2", "5 1/3'", &drawbarType, nullptr, 1, 0, 0.0f, 0},
    {"Drawbar3", "8'", &drawbarType, nullptr, 2, 0, 1.0f, 0},
    {"Drawbar4", "4'", &drawbarType, nullptr, 3, 0, 0.0f, 0},
    {"Drawbar5", "2 2/3'", &drawbarType, nullptr, 4, 0, 0.0f, 0},
    {"Drawbar6", "2'", &drawbarType, nullptr, 5, 0, 0.0f, 0},
    {"Drawbar7", "1 3/5'", &drawbarType, nullptr, 6, 0, 0.0f, 0},
    {"Drawbar8", "1 1/3'", &drawbarType, nullptr, 7, 0, 0.0f, 0},
    {"Drawbar9", "1'", &drawbarType, nullptr, 8, 0, 0.0f, 0},
    {"Leakage", "Leakage", &kxParameterTypePercent::shared(), nullptr, 9, 0, 0.0f, 0},
    {"KeyClick", "Key Click", &onOffType, nullptr, 10, 0, 0.0f, 0},
    {"Content", nullptr, nullptr, nullptr, 11, kxGroupText, 0.0f, 0},
};

/** Amplitude per drawbar position, about 3 dB apart. */
constexpr std::int32_t drawbarLevels[9] = {0, 100, 140, 200, 280, 400, 560, 790, 1120};
/** Semitones from the key of each footage, 16' to 1'. */
constexpr std::int32_t footageOffsets[9] = {-12, 7, 0, 12, 19, 24, 28, 31, 36};
constexpr std::int32_t lowestWheelNote = 24;
// 24 + 96 - 1 = 119, the last of the 96 wheels.
constexpr std::int32_t highestWheelNote = lowestWheelNote + 12 * TonewheelOrgan::wheelsPerClass - 1;
constexpr float tonewheelOrganSemitone = 0.0577622652f;
/** Two semitones up: the fastest bend. */
constexpr float largestBend = 1.122462048f;
constexpr std::int32_t headerUnits = 56; ///< 112 bytes of header before any table data

// Built byte by byte, so the result depends neither on the host's byte order nor on the alignment
// of p.
std::int32_t readInt32(const std::uint8_t* p) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

float readFloat(const std::uint8_t* p) noexcept
{
    const auto bits = static_cast<std::uint32_t>(readInt32(p));
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Gives the recorded samples used per output sample: a stored logarithm of 0 means 44100 Hz, which
// is 0.5 at an 88200 Hz output and 2 at 22050 Hz.
float rateOf(const std::uint8_t* bytes, float sampleRate) noexcept
{
    return std::exp(readFloat(bytes + 4)) * 44100.0f / sampleRate;
}

} // namespace

TonewheelOrgan::TonewheelOrgan(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    // Content is counted in the full number but not in the public one, so it stays out of the 11
    // public parameters.
    initParameters(organParameters, NumPublicParameters, NumParameters);
}

TonewheelOrgan::~TonewheelOrgan() = default;

bool TonewheelOrgan::isValidWheelData(const std::uint8_t* bytes, std::int32_t size) noexcept
{
    // The 112 byte minimum covers both header tables, so the reads below stay inside the data.
    if (bytes == nullptr || size < 2 * headerUnits)
        return false;
    // Starts and lengths count 16-bit units, hence the halving. The sum below is done in 64 bits
    // so that two large int32 values cannot wrap round and pass: start 56 with length 80 needs 136
    // units, or 272 bytes.
    const std::int64_t units = size / 2;
    for (std::int32_t i = 0; i < pitchClasses; ++i)
    {
        const std::int64_t start = readInt32(bytes + 16 + 4 * i);
        const std::int64_t length = readInt32(bytes + 64 + 4 * i);
        // A table that runs past the data, or a length that is no whole number of frames,
        // would have the generator read outside the file.
        if (start < 0 || length <= 0 || length % wheelsPerClass != 0 || start + length > units)
            return false;
    }
    // An infinite or NaN logarithm would spoil the speed and with it every ring position computed
    // from it.
    return std::isfinite(readFloat(bytes + 4));
}

// Expects an item that has passed isValidWheelData, as nothing is checked again here. A null item
// gives empty tables, with which process returns before it generates.
TonewheelOrgan::Tables TonewheelOrgan::readTables(const Q7ContentItem* item) noexcept
{
    Tables t;
    if (item == nullptr)
        return t;
    const std::uint8_t* bytes = item->getData();
    for (std::int32_t i = 0; i < pitchClasses; ++i)
    {
        t.start[i] = reinterpret_cast<const std::int16_t*>(bytes) + readInt32(bytes + 16 + 4 * i);
        t.length[i] = readInt32(bytes + 64 + 4 * i);
    }
    t.logRate = readFloat(bytes + 4);
    return t;
}

bool TonewheelOrgan::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != static_cast<std::uint32_t>(Content))
        return kxDSP::setData(key, data, size);
    Q7ContentItem* item = SwappedContent::loadNamed(parent, data, size);
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    // The order matters: the item must exist and not be a sample before its bytes are examined,
    // and the header must be valid before rateOf reads from it. The speed limit is the one
    // setStreamInfo sizes the ring for.
    const bool valid = item != nullptr && !item->getIsSample() &&
                       isValidWheelData(item->getData(), item->getDataBytes()) &&
                       rateOf(item->getData(), rate) <= largestRateFactor;
    // An item that is refused or cannot be published is released here; after a successful publish
    // wheelData looks after it.
    if (!valid || !wheelData.publish(item))
    {
        if (item)
            item->release();
        reportName = false;
        return false;
    }
    reportName = true;
    return true;
}

void* TonewheelOrgan::getData(std::uint32_t key, std::size_t* size)
{
    if (key != static_cast<std::uint32_t>(Content))
        return kxDSP::getData(key, size);
    const Q7ContentItem* item = reportName ? wheelData.latest() : nullptr;
    const char* name = item ? item->getPath() : nullptr;
    // The size includes the terminating zero, and is 0 when there is no name to report.
    if (size)
        *size = name ? std::strlen(name) + 1 : 0;
    return const_cast<char*>(name);
}

void TonewheelOrgan::idle()
{
    wheelData.releaseRetired(SwappedContent::managerOf(parent));
    kxDSP::idle();
}

void TonewheelOrgan::updateRateFactor() noexcept
{
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    // Without data the factor is a neutral 1. This has to run again when either the stream or the
    // playing data changes, since it depends on both.
    rateFactor = playing ? std::exp(tables.logRate) * 44100.0f / rate : 1.0f;
}

bool TonewheelOrgan::setStreamInfo(kxStreamInfo* info)
{
    kxDSP::setStreamInfo(info);
    const std::int32_t block = streamInfo ? std::max(streamInfo->blockSize, 1) : 4096;
    // Holds ceil(n d) + 2 samples at the fastest speed (one more slot tells full from empty).
    const auto holds =
        static_cast<std::int32_t>(std::ceil(static_cast<double>(block) * largestRateFactor * largestBend)) + 2;
    ring.prepare(holds + 1, 0);
    writeIndex = readIndex = 0;
    fraction = previous = 0.0f;
    heldNotes.clear();
    std::memset(matrix, 0, sizeof matrix);
    std::memset(clickedNotes, 0, sizeof clickedNotes);
    std::memset(phases, 0, sizeof phases);
    updateRateFactor();
    // Applying the drawbars again also sets matrixStale, so the cleared matrix is rebuilt at the
    // next block that generates.
    for (std::int32_t i = 0; i < NumParameters; ++i)
        setParameter(i, values[i]);
    return true;
}

void TonewheelOrgan::setParameter(std::int64_t index, float value)
{
    kxDSP::setParameter(index, value);
    if (index >= Drawbar1 && index <= Drawbar9)
    {
        // Rounds to the nearest of nine positions: 0.5 becomes 4, whose level is 280.
        drawbars[index] = std::clamp(static_cast<std::int32_t>(8.0f * value + 0.5f), 0, 8);
        matrixStale = true;
    }
    else if (index == Leakage)
    {
        // The 0.95 makes small settings audible: 0.1 gives floor(1.45) = 1, while 0 still gives 0.
        // generate adds leakage to the matrix itself, so no rebuild is needed.
        leakage = static_cast<std::int32_t>(std::floor(50.0f * value * value + 0.95f));
    }
    else if (index == KeyClick)
    {
        keyClick = value;
    }
}

bool TonewheelOrgan::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord r;
    std::memcpy(&r, event, sizeof r);
    switch (r.type)
    {
    case Q7MidiRecord::NoteOn:
    case 0x90:
        // clickedNotes has 128 entries, so higher keys are taken but ignored.
        if (r.data1 >= 128)
            return true;
        if (r.data2 > 0)
        {
            // A key pressed again while held gets no new click. The test must come before noteOn,
            // which marks the key as held.
            if (!heldNotes.isHeld(r.data1))
                clickedNotes[r.data1] = true;
            heldNotes.noteOn(r.data1);
        }
        else
        {
            heldNotes.noteOff(r.data1);
        }
        return true;
    // The library's own note off and controller records act as their raw forms: notes
    // played through a patch must end.
    case Q7MidiRecord::NoteOff:
    case 0x80:
        if (r.data1 < 128)
            heldNotes.noteOff(r.data1);
        return true;
    case Q7MidiRecord::PitchBend:
    {
        const float b = r.payload.pitchBend.bend;
        bendFactor = std::exp((2.0f * b + r.payload.pitchBend.tuningOffset) * tonewheelOrganSemitone);
        // Below centre the speed falls far more than two semitones: a bend of -0.5 gives about
        // 0.944 * 0.505 = 0.477, and -1 gives about 0.009, nearly a standstill. At 0 the extra
        // factor would be 1, so the two halves meet.
        if (b < 0.0f)
            bendFactor *= (b + 1.0f) * 0.99f + 0.01f;
        return true;
    }
    case Q7MidiRecord::Controller:
    case 0xB0:
        if (r.data1 == 120 || r.data1 == 123)
        {
            heldNotes.clear();
            // Zeroed at once rather than at the next rebuild. Leakage is not part of the matrix
            // and goes on sounding.
            std::memset(matrix, 0, sizeof matrix);
        }
        return true;
    default: return false;
    }
}

void TonewheelOrgan::rebuildMatrix() noexcept
{
    std::memset(matrix, 0, sizeof matrix);
    bool clicked = false;
    for (int k = 0; k < heldNotes.count(); ++k)
    {
        const int note = heldNotes.note(k);
        float share = 1.0f;
        if (clickedNotes[note] && keyClick > 0.0f)
        {
            // One draw is shared by all footages of the key, so a click scales the whole note; at
            // full keyClick the factor is 1 plus four times the draw.
            share = 1.0f + 4.0f * keyClick * keyClick * randomUnipolar();
            clicked = true;
        }
        for (std::int32_t d = 0; d < 9; ++d)
        {
            if (drawbars[d] <= 0)
                continue;
            std::int32_t wheel = note + footageOffsets[d];
            // Footages beyond the wheels fold back by octaves. Key 100 with the 1' drawbar asks
            // for 136, which folds to 112: pitch class 4, wheel 7.
            while (wheel < lowestWheelNote)
                wheel += 12;
            while (wheel > highestWheelNote)
                wheel -= 12;
            const std::int32_t i = (wheel - lowestWheelNote) % 12;
            const std::int32_t j = (wheel - lowestWheelNote) / 12;
            // Added, not assigned, because different keys and footages can land on the same wheel.
            matrix[i][j] += static_cast<std::int32_t>(static_cast<float>(drawbarLevels[drawbars[d]]) * share + 0.5f);
        }
    }
    std::memset(clickedNotes, 0, sizeof clickedNotes);
    notesSeen = heldNotes.changeCounter();
    // A click lasts one block: the next block takes the plain levels again.
    matrixStale = clicked;
}

bool TonewheelOrgan::generate(float* out, std::int32_t k) noexcept
{
    bool sounded = false;
    for (std::int32_t i = 0; i < pitchClasses; ++i)
    {
        std::int32_t a[wheelsPerClass];
        bool any = false;
        for (std::int32_t j = 0; j < wheelsPerClass; ++j)
        {
            a[j] = matrix[i][j] + leakage;
            any = any || a[j] != 0;
        }
        const std::int32_t length = tables.length[i];
        if (!any)
        {
            // A silent pitch class still turns: its phase moves on by 8 units a sample, just as if
            // it had been rendered, so it comes back in step with the others.
            phases[i] = static_cast<std::int32_t>(
                (static_cast<std::int64_t>(phases[i]) + 8 * static_cast<std::int64_t>(k)) % length);
            continue;
        }
        sounded = true;
        const std::int16_t* table = tables.start[i];
        std::int32_t phase = phases[i];
        for (std::int32_t s = 0; s < k; ++s)
        {
            const std::int16_t* w = table + phase;
            // One wheel at 1120 reaches about 37 million per sample, and keys and clicks multiply
            // that, so the sum is kept in 64 bits.
            std::int64_t sum = 0;
            for (std::int32_t j = 0; j < wheelsPerClass; ++j)
                sum += static_cast<std::int64_t>(a[j]) * w[j];
            // Adding relies on the slot being zero, which readRing sees to when it has used a
            // sample.
            out[s] += static_cast<float>(sum) * 1e-9f;
            // The phase counts int16 units and moves by whole frames. As the length is a multiple
            // of 8, it lands exactly on the end and never splits a frame.
            phase += wheelsPerClass;
            if (phase >= length)
                phase = 0;
        }
        phases[i] = phase;
    }
    return sounded;
}

float TonewheelOrgan::readRing(float step) noexcept
{
    float* r = ring.data();
    const std::int32_t size = ring.length();
    fraction += step;
    // Leaves fraction at 1 or less, between previous and the sample at readIndex. With fraction
    // 0.4 and step 0.8, one sample is used up and the result lies 0.2 of the way to the next.
    while (fraction > 1.0f)
    {
        fraction -= 1.0f;
        previous = r[readIndex];
        r[readIndex] = 0.0f;
        if (++readIndex >= size)
            readIndex = 0;
    }
    return previous + (r[readIndex] - previous) * fraction;
}

void TonewheelOrgan::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                             std::int64_t offset) noexcept
{
    assert(numSamples >= 0 && (streamInfo == nullptr || numSamples <= streamInfo->blockSize));
    const Q7ContentItem* item = wheelData.beginRead();
    if (item != playing)
    {
        playing = item;
        tables = readTables(item);
        // Table lengths can differ between files, so an old phase could lie beyond the end of a
        // new table.
        std::memset(phases, 0, sizeof phases);
        updateRateFactor();
    }
    if (item == nullptr || ring.length() == 0 || numSamples == 0)
    {
        wheelData.endRead();
        return;
    }
    if (matrixStale || notesSeen != heldNotes.changeCounter())
        rebuildMatrix();

    const std::int32_t size = ring.length();
    const float d = rateFactor * bendFactor;
    std::int32_t available = writeIndex - readIndex;
    if (available < 0)
        available += size;
    // Two samples are generated beyond the truncated demand, for interpolation and rounding. With
    // 512 samples at speed 1 and 3 left over, this asks for 511.
    std::int32_t need = static_cast<std::int32_t>(static_cast<float>(numSamples) * d) - available + 2;
    // One slot stays empty, because equal indices mean an empty ring.
    need = std::min(need, size - 1 - available);
    bool sounded = false;
    if (need >= 1)
    {
        const std::int32_t first = std::min(need, size - writeIndex);
        sounded = generate(ring.data() + writeIndex, first);
        // The run wraps to the start of the ring, with the phases carrying on from the first part.
        // generate stands left of the || so that it runs even when the first part sounded.
        if (need > first)
            sounded = generate(ring.data(), need - first) || sounded;
        writeIndex = (writeIndex + need) % size;
    }
    // The wheel data is finished with here; what follows reads only the ring.
    wheelData.endRead();

    const StereoOutputs out(outputs, numSamples, offset);
    const float half = 0.5f * d;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // Each output is the sum of two reads half a step apart, which smooths the signal a little
        // and doubles its level.
        const float first = readRing(half);
        const float second = readRing(half);
        out.left[i] += first + second;
        out.right[i] += first + second;
    }
    if (sounded && flags)
        *flags &= ~kxProcessOutputSilent;
}

} // namespace Fenn::Q7M
