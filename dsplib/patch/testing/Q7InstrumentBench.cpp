/*
 * Plays one instrument in part 0 of a Q7PatchBench and collects its stereo output. The constructor
 * inserts the part, runs a block so that the patch takes it over, then attaches the listener.
 * After that, MIDI records and render calls go directly to the instrument's DSP, bypassing the
 * patch. Both paths add to one allocation count.
 */
#include "dsplib/patch/testing/Q7InstrumentBench.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tests/support/Q7Signals.h"
#include "tests/support/AllocationCounter.h"

namespace TestSupport {

using namespace Fenn::Q7M;

Q7InstrumentBench::Q7InstrumentBench(const std::string& type, const Q7PatchBenchSettings& settings) : host_(settings)
{
    if (!host_.insertPart(0, type))
        throw std::runtime_error("no instrument of type " + type);
    // The patch takes its new part list at its next block.
    host_.run(1);
    dsp_ = host_.partDSP(0);
    if (dsp_ == nullptr)
        throw std::runtime_error("the patch holds no part of type " + type);
    // The bench keeps a plain pointer for the listener() accessor and never deletes the object,
    // which belongs to the instrument.
    listener_ = new VoiceBudgetListener;
    dsp_->setListener(listener_);
    // At least one frame is needed, because render advances by this buffer length and would never
    // finish with empty buffers.
    const auto frames = static_cast<std::size_t>(std::max(settings.blockSize, 1));
    left_.assign(frames, 0.0f);
    right_.assign(frames, 0.0f);
}

// Key and velocity are narrowed to bytes, so values outside 0 to 255 wrap: 300 becomes 44. The
// payload is filled by position, so its order must match the fields of noteOn.
Q7MidiRecord Q7InstrumentBench::noteOnRecord(std::int32_t key, std::int32_t velocity, std::int32_t transposition,
                                             float tuneOffset, float gain)
{
    Q7MidiRecord r = record(Q7MidiRecord::NoteOn, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(velocity));
    r.payload.noteOn = {transposition, tuneOffset, gain};
    return r;
}

Q7MidiRecord Q7InstrumentBench::record(std::uint8_t type, std::uint8_t data1, std::uint8_t data2)
{
    Q7MidiRecord r;
    r.type = type;
    r.data1 = data1;
    r.data2 = data2;
    return r;
}

bool Q7InstrumentBench::send(const Q7MidiRecord& r)
{
    // Armed for midiEvent alone, so building the record beforehand is not counted.
    AllocationCounter counter;
    const bool taken = dsp_->midiEvent(&r);
    allocations_ += counter.allocations();
    return taken;
}

bool Q7InstrumentBench::controller(std::int32_t number, std::int32_t value)
{
    return send(record(Q7MidiRecord::Controller, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(value)));
}

// The two ranges travel in the data bytes, so pass both as non-negative semitone counts. The bend
// itself goes into the payload.
bool Q7InstrumentBench::pitchBend(float bend, std::int32_t rangeUp, std::int32_t rangeDown, float tuningOffset)
{
    Q7MidiRecord r =
        record(Q7MidiRecord::PitchBend, static_cast<std::uint8_t>(rangeUp), static_cast<std::uint8_t>(rangeDown));
    r.payload.pitchBend = {bend, tuningOffset};
    return send(r);
}

// With 512-frame buffers, 1000 frames are rendered as 512 and then 488. A count of zero or less
// returns empty vectors and leaves lastFlags_ as it was.
Q7StereoRun Q7InstrumentBench::render(std::int64_t frames)
{
    Q7StereoRun run;
    // A negative count is raised to 0 first, as the cast would otherwise turn it into a huge
    // reservation.
    run.left.reserve(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)));
    run.right.reserve(run.left.capacity());
    const auto block = static_cast<std::int64_t>(left_.size());
    float* channels[2] = {left_.data(), right_.data()};
    for (std::int64_t done = 0; done < frames;)
    {
        const std::int64_t n = std::min(block, frames - done);
        std::fill(left_.begin(), left_.end(), 0.0f);
        std::fill(right_.begin(), right_.end(), 0.0f);
        std::uint64_t flags = kxProcessOutputSilent;
        {
            // The inner scope ends the counting before the samples are appended to the result, so
            // the bench's own vectors stay out of the figure.
            AllocationCounter counter;
            dsp_->process(channels, channels, n, &flags, 0);
            allocations_ += counter.allocations();
        }
        lastFlags_ = flags;
        run.left.insert(run.left.end(), left_.begin(), left_.begin() + n);
        run.right.insert(run.right.end(), right_.begin(), right_.begin() + n);
        done += n;
    }
    return run;
}

double Q7InstrumentBench::strongestTone(const std::vector<float>& signal, double frequency, double sampleRate,
                                        std::int32_t span)
{
    double best = frequency;
    // Starts below zero so that an amplitude of 0 can still win. On a tie the earlier, lower
    // candidate stays.
    float strongest = -1.0f;
    for (std::int32_t k = -span; k <= span; ++k)
    {
        // For 440 and a span of 2 the candidates run from about 415.3 to 466.2. At k = 0 the
        // factor is exactly 1, so the result can be compared with the given frequency for
        // equality.
        const double f = frequency * std::exp2(static_cast<double>(k) / 24.0);
        const float amplitude = Q7Signals::toneAmplitude(signal, f, sampleRate);
        if (amplitude > strongest)
        {
            strongest = amplitude;
            best = f;
        }
    }
    return best;
}

} // namespace TestSupport
