/*
 * Adds to both outputs a convolution of the input's mono sum with one impulse out of a row, the
 * choice moving on as a rotor position advances. loadImpulses fetches the row during construction
 * and hands it to setImpulses, which copies it, sets the two counts and restarts the history;
 * process only reads that copy. The history ring is as long as one impulse, so a new row has to
 * clear it. Speed is held in impulses per sample and depends on impulse count and sample rate, so
 * code that changes either one sends the parameter through again.
 */
#include "dsplib/effects/modulation/ConvolutionLeslie.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"
#include "dsplib/effects/kit/PatchContent.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

using EffectParameterTypes::percentType;

const kxParameterInfo leslieParameters[ConvolutionLeslie::NumParameters] = {
    {"Speed", "Speed", &percentType, nullptr, 0, 0, 0.5f, 0},
};

// Scale of the non-negative dither each stored sample gets: far below any signal,
// enough to keep the sums out of denormal numbers.
constexpr float ditherScale = 1e-9f;

// The region of the impulse sample the effect plays.
constexpr std::int32_t impulseKey = 60;
constexpr std::int32_t impulseVelocity = 64;

} // namespace

ConvolutionLeslie::ConvolutionLeslie(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(leslieParameters, NumParameters, NumParameters);
    loadImpulses();
}

ConvolutionLeslie::~ConvolutionLeslie()
{
    // A held item implies a content manager: loadImpulses sets impulseItem only after content was
    // found, so content needs no test here.
    if (impulseItem != nullptr)
        content->release(impulseItem);
}

void ConvolutionLeslie::loadImpulses()
{
    content = PatchContent::installed();
    if (content == nullptr)
        return;
    PatchSampleRegion region;
    Q7ContentItem* item = content->loadSampleRegion(parent, impulseFile, impulseKey, impulseVelocity, region);
    if (item == nullptr)
        return;
    // The impulses are one mono row; interleaved channels would be read as garbage.
    bool accepted = false;
    if (region.channels == 1 && region.floatData != nullptr)
    {
        accepted = setImpulses({region.floatData, region.frames, region.loopLength});
    }
    else if (region.channels == 1 && region.int16Data != nullptr && region.frames > 0)
    {
        // setImpulses copies what it is given, so this buffer may go at the end of the branch. The
        // scale maps 16384 to 0.5 and -32768 to -1.
        std::vector<float> converted(static_cast<std::size_t>(region.frames));
        for (std::size_t i = 0; i < converted.size(); ++i)
            converted[i] = static_cast<float>(region.int16Data[i]) * (1.0f / 32768.0f);
        accepted = setImpulses({converted.data(), region.frames, region.loopLength});
    }
    if (accepted)
        impulseItem = item;
    else
        content->release(item);
}

bool ConvolutionLeslie::setImpulses(const ImpulseRecord& record)
{
    impulses.clear();
    impulseLength = 0;
    impulseCount = 0;
    // A loop length of 0 would divide by zero, one above the history would read past it.
    if (record.samples == nullptr || record.loopLength < 1 || record.loopLength > maxImpulseLength ||
        record.frames < record.loopLength)
    {
        setParameter(Speed, getParameter(Speed));
        return false;
    }
    // Whole division drops an incomplete last impulse: 1000 frames with a loop length of 300 give
    // 3 impulses and leave 100 frames out.
    const std::int64_t count = std::min<std::int64_t>(record.frames / record.loopLength, 1 << 20);
    impulses.assign(record.samples, record.samples + count * record.loopLength);
    impulseLength = static_cast<std::int32_t>(record.loopLength);
    impulseCount = static_cast<std::int32_t>(count);
    clearHistory();
    setParameter(Speed, getParameter(Speed));
    return true;
}

void ConvolutionLeslie::clearHistory() noexcept
{
    std::fill(std::begin(history), std::end(history), 0.0f);
    writeIndex = 0;
    position = 0.0f;
}

bool ConvolutionLeslie::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    setParameter(Speed, getParameter(Speed));
    clearHistory();
    return true;
}

void ConvolutionLeslie::applyParameter(std::int64_t index, float value)
{
    // Squaring gives finer control at slow speeds: with 35 impulses, 0.5 means 36 x 10 x 0.25 = 90
    // impulses a second, or 0.001875 per sample at 48 kHz.
    if (index == Speed)
        speed = static_cast<float>(impulseCount + 1) * 10.0f * value * value * invSampleRate;
}

void ConvolutionLeslie::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (impulseCount <= 0)
        return;
    const float m = static_cast<float>(impulseCount);
    if (!updateSilenceTail(flags, numSamples))
    {
        // The rotor keeps turning through skipped blocks; fmod is used because a long block may
        // pass the end of the row more than once.
        position = std::fmod(position + static_cast<float>(numSamples) * speed, m);
        return;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    const std::int32_t r = impulseLength;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        // A NaN or infinity let into the ring would spoil the sums until it is overwritten, one
        // impulse length later.
        history[writeIndex] = finiteOrZero(0.1f * (inL[i] + inR[i])) + randomUnipolar() * ditherScale;
        writeIndex = writeIndex == 0 ? r - 1 : writeIndex - 1;

        position += speed;
        if (position >= m)
            position -= m;
        const std::int32_t current = std::min(static_cast<std::int32_t>(position), impulseCount - 1);
        const float* impulse = impulses.data() + static_cast<std::size_t>(current) * static_cast<std::size_t>(r);

        // Value 0 meets the oldest stored sample (at the write index), value 1 the newest.
        float sum = 0.0f;
        // Two straight runs spare a wrap test per value. With r = 4 and a write index of 1, values
        // 0 to 2 meet history[1..3] and value 3 meets history[0].
        const std::int32_t firstRun = r - writeIndex;
        for (std::int32_t k = 0; k < firstRun; ++k)
            sum += impulse[k] * history[writeIndex + k];
        for (std::int32_t k = firstRun; k < r; ++k)
            sum += impulse[k] * history[k - firstRun];
        outL[i] += sum;
        outR[i] += sum;
    }
}

} // namespace Fenn::Q7M
