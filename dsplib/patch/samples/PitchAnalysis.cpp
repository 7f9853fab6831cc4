#include "dsplib/patch/samples/PitchAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsplib/core/kxDSP_Parent.h"
#include "dspblocks/filters/BandSplitter.h"
#include "dspblocks/pitch/PeriodDetector.h"

namespace Fenn::Q7M {

namespace {

constexpr std::uint32_t pitchKind = kxFourCC("PitA");

std::uint32_t reversed(std::uint32_t w) noexcept
{
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

} // namespace

PitchAnalysis::PitchAnalysis(const void* payload, std::int32_t size, bool swap, std::unique_ptr<SampleMetadata> next,
                             std::int32_t frames)
    : SampleMetadata(pitchKind, std::move(next))
{
    const std::int32_t count = size / 8;
    if (payload == nullptr || size < 0 || frames < 0 || count != frames / framesPerEntry + 2)
        return;
    intervalCount = count - 1;
    entries = std::make_unique<Entry[]>(static_cast<std::size_t>(count));
    auto* words = reinterpret_cast<std::uint32_t*>(entries.get());
    std::memcpy(words, payload, static_cast<std::size_t>(count) * sizeof(Entry));
    if (swap)
        for (std::int32_t i = 0; i < 2 * count; ++i)
            words[i] = reversed(words[i]);
}

PitchAnalysis::PitchAnalysis(const float* samples, std::int32_t frames, std::unique_ptr<SampleMetadata> next,
                             float sampleRate)
    : SampleMetadata(pitchKind, std::move(next))
{
    compute(samples, frames, sampleRate);
}

PitchAnalysis::~PitchAnalysis() = default;

const void* PitchAnalysis::getData(std::int32_t* kind, std::int32_t* size) const
{
    if (kind)
        *kind = static_cast<std::int32_t>(pitchKind);
    if (size)
        *size = entries ? 8 * intervalCount + 8 : 0;
    return entries.get();
}

float PitchAnalysis::periodAt(double position) const noexcept
{
    if (!entries)
        return 0.0f;
    const double scaled = position / framesPerEntry;
    std::int32_t i = 0;
    double fraction = 0.0;
    if (scaled >= 0.0 && scaled < static_cast<double>(intervalCount))
    {
        i = static_cast<std::int32_t>(scaled);
        fraction = scaled - i;
    }
    const Entry& e = entries[static_cast<std::size_t>(i)];
    if (std::signbit(e.confidence))
        return e.period;
    const float next = entries[static_cast<std::size_t>(i) + 1].period;
    return e.period + static_cast<float>(fraction) * (next - e.period);
}

float PitchAnalysis::confidenceAt(double position) const noexcept
{
    if (!entries)
        return 0.0f;
    std::int32_t i = 0;
    if (position >= 0.0 && position < static_cast<double>(framesPerEntry) * intervalCount)
        i = static_cast<std::int32_t>(position) / framesPerEntry;
    return std::fabs(entries[static_cast<std::size_t>(i)].confidence);
}

void PitchAnalysis::markJump(std::int32_t i) noexcept
{
    const float prev = entries[i - 1].period;
    const float cur = entries[i].period;
    if (cur > 1.25f * prev || 0.8f * prev > cur)
        entries[i - 1].confidence = -entries[i - 1].confidence;
}

bool PitchAnalysis::standsOut(std::int32_t i, float ratio) const noexcept
{
    const float middle = entries[i].period;
    const float before = entries[i - 1].period;
    const float after = entries[i + 1].period;
    return (0.55f * after > middle && 0.55f * before > middle) || (middle > ratio * after && middle > ratio * before);
}

void PitchAnalysis::compute(const float* samples, std::int32_t frames, float sampleRate)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate) || frames < 0 || (frames > 0 && samples == nullptr))
        return;
    intervalCount = frames / framesPerEntry + 1;
    entries = std::make_unique<Entry[]>(static_cast<std::size_t>(intervalCount) + 1);
    const std::int32_t last = sampleRate <= 15000.0f ? computeLowRate(samples, frames, sampleRate)
                                                     : computeNormalRate(samples, frames, sampleRate);
    for (std::int32_t i = last + 1; i <= intervalCount; ++i)
        entries[i] = entries[last];
}

std::int32_t PitchAnalysis::computeLowRate(const float* x, std::int32_t frames, float sampleRate)
{
    constexpr int length = 512;
    const int minLag = static_cast<int>(sampleRate / 1100.0f);
    const int maxLag = static_cast<int>(sampleRate / 70.0f);

    // A raised cosine of twice the Hann's height; its phase steps before each sample.
    std::vector<float> window(length);
    float theta = 0.0f;
    for (float& w : window)
    {
        theta += 0.012224096f;
        w = 1.0f - std::cos(theta);
    }
    std::vector<float> windowed(length);
    std::vector<float> r(static_cast<std::size_t>(std::max(maxLag, 0)) + 1, 0.0f);

    std::int32_t last = -1;
    for (std::int32_t i = 0; static_cast<std::int64_t>(framesPerEntry) * i + maxLag + length < frames; ++i)
    {
        const float* frame = x + static_cast<std::ptrdiff_t>(framesPerEntry) * i;
        float energy = 0.0f;
        for (int j = 0; j < length; ++j)
        {
            windowed[static_cast<std::size_t>(j)] = window[static_cast<std::size_t>(j)] * frame[j];
            energy += windowed[static_cast<std::size_t>(j)] * frame[j];
        }
        // Lags after the first negative correlation are scored, the longer ones a little
        // lower, so that the first strong peak wins over its multiples.
        bool scoring = false;
        int winner = -1;
        float bestScore = 0.0f;
        for (int k = minLag; k < maxLag; ++k)
        {
            float sum = 0.0f;
            for (int j = 0; j < length; ++j)
                sum += windowed[static_cast<std::size_t>(j)] * frame[k + j];
            r[static_cast<std::size_t>(k)] = sum;
            if (scoring)
            {
                const float score = sum / static_cast<float>(k + 2000);
                if (winner < 0 || score > bestScore)
                {
                    winner = k;
                    bestScore = score;
                }
            }
            else if (sum < 0.0f)
            {
                scoring = true;
            }
        }
        r[static_cast<std::size_t>(maxLag)] = 0.0f;

        Entry& e = entries[i];
        if (winner >= 0)
        {
            const float before = r[static_cast<std::size_t>(winner - 1)];
            const float at = r[static_cast<std::size_t>(winner)];
            const float after = r[static_cast<std::size_t>(winner + 1)];
            const float offset = (before - after) * 0.5f / (before - 2.0f * at + after);
            e.period = static_cast<float>(winner) + (std::isfinite(offset) ? offset : 0.0f);
            e.confidence = energy > 0.0f ? at / energy : 0.0f;
        }
        else
        {
            e.period = i > 0 ? entries[i - 1].period : static_cast<float>(minLag);
            e.confidence = 0.0f;
        }

        if (i >= 1)
            markJump(i);
        // A lone entry off its neighbours is taken for a detection error.
        if (i >= 2 && standsOut(i - 1, 0.95f))
            entries[i - 1].period = (entries[i].period + entries[i - 2].period) * 0.5f;
        last = i;
    }
    if (last < 0)
    {
        entries[0] = {static_cast<float>(maxLag), 0.0f};
        last = 0;
    }
    return last;
}

std::int32_t PitchAnalysis::computeNormalRate(const float* x, std::int32_t frames, float sampleRate)
{
    // Decimated to about 7.2 kHz: voices and instruments keep their fundamentals.
    const int factor = static_cast<int>(sampleRate / 7200.0f);
    BandSplitter splitter;
    splitter.reset();
    splitter.setCutoff(1.0 / factor);
    std::vector<float> kept;
    kept.reserve(static_cast<std::size_t>(frames / factor + 1));
    for (std::int32_t n = 0; n < frames; ++n)
    {
        const float low = static_cast<float>(splitter.process(x[n]).low);
        if (n % factor == 0)
            kept.push_back(low);
    }
    const auto keptCount = static_cast<std::int64_t>(kept.size());

    PeriodDetector longDetector;
    longDetector.setup(270, 240);
    PeriodDetector shortDetector;
    shortDetector.setup(85, 75);
    const float scale = static_cast<float>(factor);
    const float defaultPeriod = 75.0f * scale;

    bool longMode = true;
    std::int32_t last = -1;
    for (std::int32_t j = 0; j < intervalCount; ++j)
    {
        const std::int64_t q = static_cast<std::int64_t>(framesPerEntry) * j / factor;
        Entry& e = entries[j];
        bool useShort = !longMode;
        if (longMode || j % 8 == 0)
        {
            if (q + 510 >= keptCount)
                break;
            e.period = longDetector.detectPeriod(kept.data() + q, 3, 240, &e.confidence) * scale;
            // Every eighth entry decides whether the long window is still needed: high
            // voices are followed more closely by the short one.
            if (j % 8 == 0)
                longMode = e.period > 0.5f * defaultPeriod;
            useShort = !longMode;
        }
        if (useShort)
        {
            if (q + 160 >= keptCount)
                break;
            e.period = shortDetector.detectPeriod(kept.data() + q, 3, 75, &e.confidence) * scale;
        }
        if (e.confidence < 0.01f)
        {
            e.period = j > 0 ? entries[j - 1].period : 3.0f;
            e.confidence = 0.0f;
        }
        if (j >= 1)
            markJump(j);
        // An entry an octave off both neighbours is taken for an octave error.
        if (j >= 2 && standsOut(j - 1, 1.82f) && std::fabs(entries[j - 1].confidence) > 0.25f)
            entries[j - 1].period = entries[j - 2].period;
        last = j;
    }
    if (last < 0)
    {
        entries[0] = {defaultPeriod, 0.0f};
        last = 0;
    }
    return last;
}

} // namespace Fenn::Q7M
