/*
 * Plays one sample the way a hand scratches a record: a note picks a position curve and a fader
 * curve, and process turns the movement of the first into sample frames and the second into level.
 * Samples, curves and names arrive through setData, and midiEvent points activePosition and
 * activeFader at the curves of the note that starts. One pattern runs at a time, so a new note
 * takes over from the last. Curves the running pattern still reads are parked in retired until a
 * later note-on lets freeRetired drop them. setStreamInfo and tempoChanged supply the time factors
 * process multiplies by.
 */
#include "dsplib/instruments/scratcher/Scratcher.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/patch/patch/Q7MidiRecord.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypedB levelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeExp speedType("%", "%.0f", 10.0f, 1000.0f);
const kxParameterTypeFloat pitchType("%+.2f", "semi", -24.0f, 24.0f);

// The first rows are looked up by parameter index, so their order must follow the index. The last
// three are patterns for the per-note entries and are copied before getParameterInfo rewrites
// them.
const kxParameterInfo scratchParameters[Scratcher::FirstCurve + 3] = {
    {"Level", "Level", &levelType, nullptr, Scratcher::Level, 0, 0.5f, 0},
    {"Start", "Start", &kxParameterTypePercent::shared(), nullptr, Scratcher::Start, 0, 0.0f, 0},
    {"Speed", "Speed", &speedType, nullptr, Scratcher::Speed, 0, 0.5f, 0},
    {"Pitch", "Pitch", &pitchType, nullptr, Scratcher::Pitch, 0, 0.5f, 0},
    {"VelPitch", "Velocity To Pitch", &kxParameterTypePercent::shared(), nullptr, Scratcher::VelPitch, 0, 0.5f, 0},
    {"Content", nullptr, nullptr, nullptr, Scratcher::Content, kxGroupText, 0.0f, 0},
    {"Pos_000", nullptr, nullptr, nullptr, 6, kxGroupText, 0.0f, 0},
    {"Fade000", nullptr, nullptr, nullptr, 7, kxGroupText, 0.0f, 0},
    {"Name000", nullptr, nullptr, nullptr, 8, kxGroupText, 0.0f, 0},
};
// Same order as the key remainders in setData: 0 position, 1 fader, 2 name. Numbers are padded to
// three digits, so note 7 gives "Pos_007".
const char* const templateFormats[3] = {"Pos_%.3d", "Fade%.3d", "Name%.3d"};

// ln(2) / 12, so exp(semitones * scratcherSemitone) is a frequency ratio: 12 semitones give 2.
constexpr float scratcherSemitone = 0.0577622652f;
constexpr std::uint32_t sampleKey = Scratcher::Content;

// The factory patterns: position and fader curves of notes 60, 62 and 64.
const char p60[] =
    "22\n"
    "0.0000, 0.0011, 0.0000\r\n"
    "0.1575, 0.1383, 0.0074\r\n"
    "0.3256, 0.2218, 0.0454\r\n"
    "0.4617, 0.2488, 0.0209\r\n"
    "0.5718, 0.2316, 0.0135\r\n"
    "0.6177, 0.2009, 0.0209\r\n"
    "0.7170, -0.0017, 0.0774\r\n"
    "0.9861, -0.0030, -0.4102\r\n"
    "1.0442, 0.0720, 0.0074\r\n"
    "1.1818, 0.0806, 0.1806\r\n"
    "1.2200, 0.0265, 0.0000\r\n"
    "1.2934, -0.0030, -0.1019\r\n"
    "1.3209, 0.0216, 0.0037\r\n"
    "1.3637, 0.0548, 0.0209\r\n"
    "1.3958, 0.0277, 0.0197\r\n"
    "1.4555, 0.0253, -0.0933\r\n"
    "1.5304, 0.0253, 0.1007\r\n"
    "1.6282, 0.0228, -0.1855\r\n"
    "1.6909, 0.1518, -0.0061\r\n"
    "1.7796, 0.1506, 0.1744\r\n"
    "1.8468, -0.0005, 0.0197\r\n"
    "1.9592, 0.0000, -0.1683";
// Keeps the fader open throughout, ending on the same beat as p60.
const char f60[] =
    "2\n"
    "0.0000, 1.0, 0.0000\r\n"
    "1.9592, 1.0, 0.0000";
// Values are distances from the start point in beats, not sample fractions: the peak of 0.3422 is
// about 0.17 seconds of sample at 120 BPM. A falling value plays backwards.
const char p62[] =
    "16\n"
    "0.0000, 0.0003, 0.0000\r\n"
    "0.1596, 0.0609, -0.0270\r\n"
    "0.3044, 0.1420, -0.0012\r\n"
    "0.5303, 0.2427, 0.0209\r\n"
    "0.7415, 0.3409, 0.0086\r\n"
    "1.0190, 0.3422, 0.1314\r\n"
    "1.2989, 0.2415, -0.0135\r\n"
    "1.6599, 0.1125, -0.0098\r\n"
    "1.8267, 0.0523, 0.0000\r\n"
    "2.0208, 0.0044, -0.0332\r\n"
    "2.1731, 0.0523, -0.0467\r\n"
    "2.5143, 0.2046, 0.0221\r\n"
    "2.7009, 0.2795, 0.0098\r\n"
    "2.9071, 0.2439, 0.1167\r\n"
    "3.0373, 0.1027, 0.0467\r\n"
    "3.1466, 0.0001, -0.0737";
// Opens and shuts the fader in short ramps while p62 moves. The last value is 0 and is held, so
// the rest of p62 after beat 2.8925 is silent.
const char f62[] =
    "43\n"
    "0.0000, 1.0, 0.0\r\n"
    "0.0860, 1.0, 0.0\r\n"
    "0.1153, 0.0, 0.0\r\n"
    "0.2529, 0.0, 0.0\r\n"
    "0.2775, 1.0, 0.0\r\n"
    "0.3437, 1.0, 0.0\r\n"
    "0.3658, 0.0, 0.0\r\n"
    "0.4861, 0.0, 0.0\r\n"
    "0.5132, 1.0, 0.0\r\n"
    "0.5869, 1.0, 0.0\r\n"
    "0.6065, 0.0, 0.0\r\n"
    "0.7219, 0.0, 0.0\r\n"
    "0.7758, 1.0, 0.0\r\n"
    "0.8471, 1.0, 0.0\r\n"
    "0.8717, 0.0, 0.0\r\n"
    "0.9969, 0.0, 0.0\r\n"
    "1.0141, 1.0, 0.0\r\n"
    "1.0730, 1.0, 0.0\r\n"
    "1.0902, 0.0, 0.0\r\n"
    "1.2400, 0.0, 0.0\r\n"
    "1.2621, 1.0, 0.0\r\n"
    "1.3088, 1.0, 0.0\r\n"
    "1.3357, 0.0, 0.0\r\n"
    "1.4880, 0.0, 0.0\r\n"
    "1.5076, 1.0, 0.0\r\n"
    "1.5960, 1.0, 0.0\r\n"
    "1.6182, 0.0, 0.0\r\n"
    "1.9962, 0.0, 0.0\r\n"
    "2.0085, 1.0, 0.0\r\n"
    "2.0699, 1.0, 0.0\r\n"
    "2.0920, 0.0, 0.0\r\n"
    "2.2541, 0.0, 0.0\r\n"
    "2.2638, 1.0, 0.0\r\n"
    "2.3301, 1.0, 0.0\r\n"
    "2.3522, 0.0, 0.0\r\n"
    "2.5068, 0.0, 0.0\r\n"
    "2.5167, 1.0, 0.0\r\n"
    "2.6199, 1.0, 0.0\r\n"
    "2.6370, 0.0, 0.0\r\n"
    "2.7697, 0.0, 0.0\r\n"
    "2.7819, 1.0, 0.0\r\n"
    "2.8679, 1.0, 0.0\r\n"
    "2.8925, 0.0, 0.0";
const char p64[] =
    "19\n"
    "0.0000, 0.0022, 0.0000\r\n"
    "0.0496, 0.0904, 0.0049\r\n"
    "0.1516, 0.0990, 0.1867\r\n"
    "0.1871, 0.0363, 0.0000\r\n"
    "0.2523, 0.0007, -0.0897\r\n"
    "0.3756, 0.1076, -0.0098\r\n"
    "0.4464, 0.1137, 0.0663\r\n"
    "0.5499, -0.0017, 0.0774\r\n"
    "0.6335, -0.0238, -0.1142\r\n"
    "0.9042, 0.2488, 0.0061\r\n"
    "0.9538, 0.2820, 0.0295\r\n"
    "1.0048, 0.2353, 0.0295\r\n"
    "1.0785, 0.1678, -0.0123\r\n"
    "1.1791, 0.0584, 0.0246\r\n"
    "1.2472, 0.0621, -0.0847\r\n"
    "1.3648, 0.1653, -0.0160\r\n"
    "1.5235, 0.3225, 0.0098\r\n"
    "1.5901, 0.3139, 0.0823\r\n"
    "1.8163, 0.0042, 0.0970";
const char f64[] =
    "52\n"
    "0.0000, 0.0, 0.0\r\n"
    "0.0043, 1.0, 0.0\r\n"
    "0.0397, 1.0, 0.0\r\n"
    "0.0567, 0.0, 0.0\r\n"
    "0.1970, 0.0, 0.0\r\n"
    "0.2168, 1.0, 0.0\r\n"
    "0.3019, 1.0, 0.0\r\n"
    "0.3203, 0.0, 0.0\r\n"
    "0.3586, 0.0, 0.0\r\n"
    "0.3784, 1.0, 0.0\r\n"
    "0.4337, 1.0, 0.0\r\n"
    "0.4478, 0.0, 0.0\r\n"
    "0.5244, 0.0, 0.0\r\n"
    "0.5414, 1.0, 0.0\r\n"
    "0.9028, 1.0, 0.0\r\n"
    "0.9226, 0.0, 0.0\r\n"
    "0.9609, 0.0, 0.0\r\n"
    "0.9722, 0.8, 0.0\r\n"
    "0.9765, 0.9, 0.0\r\n"
    "0.9991, 0.0, 0.0\r\n"
    "1.0587, 0.0, 0.0\r\n"
    "1.0743, 0.9, 0.0\r\n"
    "1.0856, 0.9, 0.0\r\n"
    "1.1139, 0.0, 0.0\r\n"
    "1.1621, 0.0, 0.0\r\n"
    "1.1735, 0.9, 0.0\r\n"
    "1.2613, 0.9, 0.0\r\n"
    "1.2826, 0.0, 0.0\r\n"
    "1.3308, 0.0, 0.0\r\n"
    "1.3435, 0.9, 0.0\r\n"
    "1.3535, 0.9, 0.0\r\n"
    "1.3747, 0.0, 0.0\r\n"
    "1.4158, 0.0, 0.0\r\n"
    "1.4243, 0.7, 0.0\r\n"
    "1.4456, 0.0, 0.0\r\n"
    "1.5037, 0.0, 0.0\r\n"
    "1.5179, 0.9, 0.0\r\n"
    "1.5972, 0.9, 0.0\r\n"
    "1.6171, 0.0, 0.0\r\n"
    "1.6511, 0.0, 0.0\r\n"
    "1.6596, 0.9, 0.0\r\n"
    "1.6738, 0.9, 0.0\r\n"
    "1.6808, 0.8, 0.0\r\n"
    "1.6950, 0.0, 0.0\r\n"
    "1.7319, 0.0, 0.0\r\n"
    "1.7432, 0.9, 0.0\r\n"
    "1.7545, 0.9, 0.0\r\n"
    "1.7659, 0.8, 0.0\r\n"
    "1.7800, 0.0, 0.0\r\n"
    "1.8027, 0.9, 0.0\r\n"
    "1.8163, 0.9, 0.0";

} // namespace

Scratcher::Scratcher(kxDSP_Parent* parent_, kxStreamInfo* info) : kxDSP(parent_, info)
{
    // A writable copy, because getParameterInfo fills in name and index on each request while the
    // table itself is const.
    std::copy(scratchParameters + FirstCurve, scratchParameters + FirstCurve + 3, templates);
    initParameters(scratchParameters, NumPublicParameters, NumParameters);
    const char scratch1[] = "Scratch 1";
    const char scratch2[] = "Scratch 2";
    const struct
    {
        std::int32_t note;
        const char* position;
        const char* fader;
        const char* name;
    } factory[] = {{60, p60, f60, scratch1}, {62, p62, f62, scratch2}, {64, p64, f64, scratch1}};
    // Goes through setData like host data, so the factory texts are parsed into curves the same
    // way. Note 60 uses keys FirstCurve + 180 to FirstCurve + 182.
    for (const auto& pattern : factory)
    {
        setData(static_cast<std::uint32_t>(FirstCurve + 3 * pattern.note), pattern.position,
                std::strlen(pattern.position) + 1);
        setData(static_cast<std::uint32_t>(FirstCurve + 1 + 3 * pattern.note), pattern.fader,
                std::strlen(pattern.fader) + 1);
        // Both names have nine characters, so sizeof scratch1, terminator included, fits either; a
        // name of another length would need its own size.
        setData(static_cast<std::uint32_t>(FirstCurve + 2 + 3 * pattern.note), pattern.name, sizeof scratch1);
    }
    // A virtual call from the base constructor cannot reach this class's override, so the rates
    // are set up here, after initParameters, since setStreamInfo applies the stored values.
    if (info)
        setStreamInfo(info);
}

Scratcher::~Scratcher() = default;

// For per-note entries the answer lives in members that are reused: a further request for such an
// entry overwrites templateName, which all three templates share, so callers must copy what they
// want to keep.
const kxParameterInfo* Scratcher::getParameterInfo(std::int64_t index)
{
    if (index < 0 || index >= NumParameters)
        return nullptr;
    if (index < FirstCurve)
        return &scratchParameters[index];
    // Three entries per note: with FirstCurve 6, index 187 gives (187 - 6) / 3 = 60 and remainder
    // 1, hence "Fade060".
    const auto n = static_cast<int>((index - FirstCurve) / 3);
    kxParameterInfo& info = templates[(index - FirstCurve) % 3];
    std::snprintf(templateName, sizeof templateName, templateFormats[(index - FirstCurve) % 3], n);
    info.name = templateName;
    info.index = static_cast<std::int32_t>(index);
    return &info;
}

// Writes the stored values only; gain, speedStep and the other derived factors are recomputed in
// setParameter, which setStreamInfo calls for each public parameter.
void Scratcher::resetToDefaults()
{
    for (std::int32_t i = 0; i < NumParameters; ++i)
        values[i] = i < NumPublicParameters ? scratchParameters[i].defaultValue : 0.0f;
}

// Does nothing while retiredInUse is set, that is, from the replacement of a running curve until a
// note-on selects new curves. Called from idle and before each curve replacement.
void Scratcher::freeRetired() noexcept
{
    if (retiredInUse)
        return;
    retired[0].reset();
    retired[1].reset();
}

// Takes ownership of the curve; an empty one clears the slot, and the note then no longer starts a
// pattern. A curve that is not running is freed at once by the assignment. One retired place per
// kind is enough, because the active pointers change only at a note-on, and a second replacement
// of the same slot no longer finds the active curve in it.
bool Scratcher::setCurve(std::int32_t note, std::int32_t which, std::unique_ptr<ScratchCurve> curve)
{
    freeRetired();
    std::unique_ptr<ScratchCurve>& slot = curves[note][which];
    const ScratchCurve* active = which == 0 ? activePosition : activeFader;
    if (slot && slot.get() == active)
    {
        // The running pattern reads it until the next note-on.
        retired[which] = std::move(slot);
        retiredInUse = true;
    }
    slot = std::move(curve);
    // Mirrors the slot in the plain pointer table that getData hands out under CurveTableKey, so
    // both must change together.
    curvePointers[note][which] = slot.get();
    return true;
}

bool Scratcher::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key == sampleKey)
    {
        const auto* text = static_cast<const char*>(data);
        // An empty path is accepted and leaves the current sample in place.
        if (text == nullptr || size == 0 || text[0] == '\0')
            return true;
        Q7ContentItem* item = SwappedContent::loadNamed(parent, data, size);
        auto* s = dynamic_cast<Sample*>(item);
        // frameAt reads 16-bit integers or else 32-bit floats, and divides frames by the channel
        // count, so other formats are turned away here.
        const bool loaded =
            s != nullptr && s->frames > 0 && s->channels > 0 && (s->bitDepth == 16 || s->bitDepth == 32);
        if (!loaded || !sample.publish(item))
        {
            // A content item that is unsuitable or that publish refuses was still loaded with a
            // reference, which is given back here. The answer stays true even then.
            if (item)
                item->release();
        }
        return true;
    }
    if (key == CurveHandOverKey)
    {
        if (data == nullptr || size < sizeof(CurveHandOver))
            return false;
        CurveHandOver record;
        std::memcpy(&record, data, sizeof record);
        // Ownership passes here, before the range check, so a record with a bad note or kind still
        // has its curve freed. A record that is too short is refused earlier and its curve stays
        // with the sender.
        std::unique_ptr<ScratchCurve> curve(record.curve);
        if (record.note < 0 || record.note >= 128 || record.which < 0 || record.which > 1)
            return false;
        return setCurve(record.note, record.which, std::move(curve));
    }
    if (key < static_cast<std::uint32_t>(FirstCurve) || key >= static_cast<std::uint32_t>(NumParameters))
        return kxDSP::setData(key, data, size);
    const auto note = static_cast<std::int32_t>((key - FirstCurve) / 3);
    const auto which = static_cast<std::int32_t>((key - FirstCurve) % 3);
    // The size is capped before the conversion because the name store takes a signed 32-bit size.
    if (which == 2)
        return names[note].set(data, static_cast<std::int32_t>(std::min<std::size_t>(size, 0x7fffffff)));
    std::unique_ptr<ScratchCurve> curve = ScratchCurve::parse(static_cast<const char*>(data), size);
    if (!curve)
        return false;
    return setCurve(note, which, std::move(curve));
}

// Content and names are answered from their stores, but a curve is formatted anew on each request.
// An entry that is not set answers null with size 0.
void* Scratcher::getData(std::uint32_t key, std::size_t* size)
{
    std::size_t answer = 0;
    void* result = nullptr;
    if (key == sampleKey)
    {
        const Q7ContentItem* item = sample.latest();
        if (item && item->getPath())
        {
            result = const_cast<char*>(item->getPath());
            answer = std::strlen(item->getPath()) + 1;
        }
    }
    else if (key == CurveTableKey)
    {
        result = curvePointers;
        answer = sizeof curvePointers;
    }
    else if (key >= static_cast<std::uint32_t>(FirstCurve) && key < static_cast<std::uint32_t>(NumParameters))
    {
        const auto note = static_cast<std::int32_t>((key - FirstCurve) / 3);
        const auto which = static_cast<std::int32_t>((key - FirstCurve) % 3);
        if (which == 2)
        {
            std::int32_t bytes = 0;
            result = const_cast<void*>(names[note].get(&bytes));
            answer = result ? static_cast<std::size_t>(bytes) : 0;
        }
        else if (const ScratchCurve* curve = curves[note][which].get())
        {
            // The text is kept in a member so that the returned pointer outlives the call; the
            // next curve request replaces it. The size leaves out the terminator, while the
            // Content path counts it.
            curveText = curve->format();
            result = curveText.data();
            answer = curveText.size();
        }
    }
    else
    {
        return kxDSP::getData(key, size);
    }
    if (size)
        *size = answer;
    return result;
}

void Scratcher::idle()
{
    freeRetired();
    sample.releaseRetired(SwappedContent::managerOf(parent));
    kxDSP::idle();
}

// Starts from silence: the gate closes, the filters empty and the pitch bend returns to neutral.
bool Scratcher::setStreamInfo(kxStreamInfo* info)
{
    kxDSP::setStreamInfo(info);
    tempoChanged(0);
    const float rate = streamInfo && streamInfo->sampleRate > 0.0f ? streamInfo->sampleRate : 44100.0f;
    sampleTime = 1.0f / rate;
    // Coefficient of a one-pole smoother with a time constant of 10 ms, used for the level and the
    // high-pass; about 0.00227 at 44100 Hz.
    smoothing = 100.0f * sampleTime;
    smoothedLevel = 0.0f;
    std::fill(smootherLeft, smootherLeft + 2, 0.0f);
    std::fill(smootherRight, smootherRight + 2, 0.0f);
    std::fill(highpass, highpass + 2, 0.0f);
    gate = 0.0f;
    bendFactor = 1.0f;
    // Must follow sampleTime, which goes into speedStep.
    for (std::int32_t i = 0; i < NumPublicParameters; ++i)
        setParameter(i, values[i]);
    return true;
}

// Ignores its arguments and reads the tempo from the stream info, with 120 BPM when there is none;
// that gives 2 beats per second and 0.5 seconds per beat.
void Scratcher::tempoChanged(std::uint64_t /*flags*/, double /*value*/)
{
    const double tempo = streamInfo && streamInfo->tempo > 0.0 ? streamInfo->tempo : 120.0;
    beatsPerSecond = static_cast<float>(tempo / 60.0);
    secondsPerBeat = 1.0f / beatsPerSecond;
}

void Scratcher::setParameter(std::int64_t index, float value)
{
    // The base stores the value first; the Speed and Pitch case reads both from values.
    kxDSP::setParameter(index, value);
    switch (index)
    {
    // Square law: 0.5 gives a gain of 1 (0 dB), 1 gives 4 (about +12 dB).
    case Level: gain = 4.0f * value * value; break;
    case Start: start = value; break;
    case Speed:
    case Pitch:
    {
        const float s = std::exp((values[Speed] - 0.5f) * 2.0794415f);
        const float p = std::exp((values[Pitch] - 0.5f) * 2.7725887f);
        // A faster curve also makes larger steps per sample, which would raise the pitch. Dividing
        // by the speed cancels that, so Speed changes the duration alone. The pitch factor spans
        // 0.25 to 4, two octaves either way.
        pitchToSpeed = p / s;
        speedStep = s * sampleTime;
        break;
    }
    // ln(4) / 64 per velocity step, counted from velocity 64. At the default 0.5, velocity 127
    // plays about 1.98 times as fast and velocity 64 is unchanged.
    case VelPitch: velocityToPitch = value * 0.021660849f; break;
    default: break;
    }
}

// The event must hold a whole Q7MidiRecord. The low four bits of the type are dropped, and kinds
// 0x10, 0x20, 0x30 and 0x40 are handled beside their MIDI counterparts. Answers true for kinds it
// knows, even if a note starts nothing.
bool Scratcher::midiEvent(const void* event)
{
    if (event == nullptr)
        return false;
    Q7MidiRecord r;
    std::memcpy(&r, event, sizeof r);
    const std::uint8_t kind = r.type & 0xF0;
    switch (kind)
    {
    case 0x10:
    case 0x90:
    {
        // A note-on with velocity 0 counts as a note-off, as in MIDI.
        if (r.data2 == 0)
        {
            gate = 0.0f;
            return true;
        }
        const Sample* s = static_cast<const Sample*>(sample.beginRead());
        // A note lacking either curve is ignored, and a pattern already running goes on.
        if (s != nullptr && r.data1 < 128 && curves[r.data1][0] && curves[r.data1][1])
        {
            // The pattern now reads the note's own curves: replaced ones may go.
            retiredInUse = false;
            // Zero makes the first step equal the curve's first value, so values count from the
            // Start point. The indices go back as well, because valueAt only moves them forward.
            lastPosition = 0.0f;
            positionIndex = faderIndex = 0;
            activePosition = curves[r.data1][0].get();
            activeFader = curves[r.data1][1].get();
            float offset = 0.0f;
            float level = 1.0f;
            if (kind == 0x10)
            {
                offset = (static_cast<float>(r.payload.noteOn.transposition) + r.payload.noteOn.tuneOffset) *
                         scratcherSemitone;
                level = r.payload.noteOn.zoneGain;
            }
            // Frames per second at neutral pitch and bend: velocity 64 with no offset gives the
            // sample's own rate, an offset of 12 semitones doubles it.
            playbackRate = std::exp(static_cast<float>(r.data2 - 64) * velocityToPitch + offset) * s->sampleRate;
            t = 0.0f;
            position = static_cast<double>(s->frames) * start;
            gate = 0.5f * level;
        }
        sample.endRead();
        return true;
    }
    case 0x20:
    // The note number is not compared: a note-off of whichever key closes the one gate, and
    // smoothedLevel then fades the sound out.
    case 0x80: gate = 0.0f; return true;
    case 0x30:
        // A bend of 1 is an octave: exp(12 * scratcherSemitone) = 2.
        bendFactor =
            std::exp((r.payload.pitchBend.bend * 12.0f + r.payload.pitchBend.tuningOffset) * scratcherSemitone);
        return true;
    case 0xB0:
    case 0x40:
        // Controllers 120 (all sound off) and 123 (all notes off) both end in the same short fade.
        if (r.data1 == 120 || r.data1 == 123)
            gate = 0.0f;
        return true;
    default: return false;
    }
}

// Linear interpolation between interleaved frames. The caller must keep pos at 0 or above and
// below frames - 1, since frame i + 1 is read too. For a stereo sample, pos 10.25 on channel 1
// blends items 21 and 23 as 0.75 and 0.25.
float Scratcher::frameAt(const Sample& s, double pos, std::int32_t channel) const noexcept
{
    const auto i = static_cast<std::int64_t>(pos);
    const auto frac = static_cast<float>(pos - static_cast<double>(i));
    const std::int64_t stride = s.channels;
    // A mono sample feeds both outputs from its one channel.
    const std::int64_t c = channel < s.channels ? channel : 0;
    float a = 0.0f;
    float b = 0.0f;
    if (s.bitDepth == 16)
    {
        a = s.int16Data()[i * stride + c] * 0x1p-15f;
        b = s.int16Data()[(i + 1) * stride + c] * 0x1p-15f;
    }
    else
    {
        a = s.floatData()[i * stride + c];
        b = s.floatData()[(i + 1) * stride + c];
    }
    return a + (b - a) * frac;
}

void Scratcher::process(float** /*inputs*/, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    assert(numSamples >= 0);
    const auto* s = static_cast<const Sample*>(sample.beginRead());
    // The sum keeps rendering in two cases: a new note whose level has not risen yet, and a closed
    // gate whose level is still fading. Each way out of the function pairs beginRead with endRead.
    if (gate + smoothedLevel < 1e-6f || s == nullptr || activePosition == nullptr || activeFader == nullptr)
    {
        if (flags && (*flags & 1u) == 0)
            *flags |= kxProcessOutputSilent;
        sample.endRead();
        return;
    }
    if (flags)
        *flags &= ~kxProcessOutputSilent;
    const StereoOutputs out(outputs, numSamples, offset);
    const float rateRatio = s->sampleRate * sampleTime;
    // Exclusive limit for frameAt: with 100 frames the position stays below 99, so the neighbour
    // read is at most frame 99.
    const double lastFrame = static_cast<double>(s->frames) - 1.0;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // Curve time is in beats: at 120 BPM, 44100 Hz and neutral Speed, one beat takes 22050
        // samples.
        t += speedStep * beatsPerSecond;
        // valueAt leaves this untouched past the last point, so the fader holds its final value.
        float fader = activeFader->point(activeFader->size() - 1).v;
        float step = 0.0f;
        float value = 0.0f;
        // Once the position curve has ended, step stays 0 and the sample stands still.
        if (activePosition->valueAt(t, positionIndex, value))
        {
            step = value - lastPosition;
            lastPosition = value;
        }
        activeFader->valueAt(t, faderIndex, fader);
        // Turns a curve step in beats into frames: with a 44100 Hz sample at 120 BPM and neutral
        // pitch, a step of 0.25 moves 0.25 * 0.5 * 44100 = 5512.5 frames.
        const double change = static_cast<double>(playbackRate * pitchToSpeed * bendFactor * step * secondsPerBeat);
        position += change;
        // The low-pass opens with the speed of movement, in either direction. At original speed e
        // is 1 and the two stages below pass x straight through; at a standstill e is 0 and they
        // freeze.
        const float e = std::min(1.0f, static_cast<float>(std::fabs(change)) * rateRatio);
        float x[2] = {0.0f, 0.0f};
        // Outside the sample the input is silence, but position keeps moving and may come back in.
        if (position >= 0.0 && position < lastFrame)
        {
            x[0] = frameAt(*s, position, 0);
            x[1] = frameAt(*s, position, 1);
        }
        float* states[2] = {smootherLeft, smootherRight};
        float y[2];
        for (int c = 0; c < 2; ++c)
        {
            float* sm = states[c];
            // The tiny constant keeps the decaying states out of the denormal range, where
            // arithmetic can be slow.
            sm[0] += (x[c] + 1e-8f - sm[0] - sm[1]) * e;
            sm[1] += sm[0] * e;
            // Subtracting the slow average removes DC, so the value frozen in the low-pass at a
            // standstill fades out instead of staying as an offset.
            y[c] = sm[1] - highpass[c];
            highpass[c] += y[c] * smoothing;
        }
        // Smooths gain, gate and fader together, so note ends and steep fader cuts do not click.
        smoothedLevel += (gain * gate * fader - smoothedLevel) * smoothing;
        out.left[i] += smoothedLevel * y[0];
        out.right[i] += smoothedLevel * y[1];
    }
    sample.endRead();
}

} // namespace Fenn::Q7M
