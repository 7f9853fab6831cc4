/*
 * Runs the left and right channels through the same cascade of biquads, whose coefficients come
 * from one row of a constant table and a depth. Parameter changes store targets; process picks
 * them up, gliding the depth at the control rate and taking a new row through a fade to the dry
 * input and back. updateProfile does all the filter design for both channels and also ends any
 * fade in progress, so its callers must choose when it runs. A level of exactly 0 means that no
 * fade is running.
 */
#include "dsplib/effects/drive/ProfiledEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/filters/HeldBelowNyquist.h"
#include "dspblocks/random/RandomSources.h"

namespace Fenn::Q7M {

namespace {

// The position of a name is the row index into profiledEQProfiles, so names and rows must be added
// or moved together.
const kxParameterTypeString profileMenu(
    "Neutral|Amp Bass 1|Amp Bass 2|Amp Guitar 1|Amp Guitar 2|Dance Mix|Earbuds New|"
    "Earbuds Old|Boom Box 1|Boom Box 2|Gramophone 1|Gramophone 2|Headphones 1|"
    "Headphones 2|Into The Pale|Low & Soft|Megaphone 1|Megaphone 2|Phone Handset|"
    "Phone Mobile|Radio Transistor 1|Radio Transistor 2|Radio Tube 1|Radio Tube 2|"
    "Speaker Old 1|Speaker Old 2|Speaker Old 3|Studio Large|Studio Medium|"
    "Studio Old|Studio Small|Studio Tiny",
    -1);

const kxParameterInfo eqParameters[ProfiledEQ::NumParameters] = {
    {"EQDepth", "Timbre Depth", &kxParameterTypePercent::shared(), nullptr, 0, 0, 0.0f, 0},
    {"EQVary", "Timbre Vary", &kxParameterTypePercent::shared(), nullptr, 1, 0, 0.0f, 0},
    {"EQProfile", "Timbre Profile", &profileMenu, nullptr, 2, 0, 0.0f, 0},
    {"EQDepthOffset", "Timbre Depth Offset", &kxParameterTypePercent::shared(), nullptr, 3, 0, 1.0f, 0},
};

struct Band
{
    float frequency; ///< 0: the profile does not use the band
    float gainDb;
    float q;
};

// updateProfile enables highpass1 by row index, not by its value: a row other than 0 needs at
// least 10 Hz here, or its blend would turn negative. The low-passes have no off state; 20000 is
// their position at zero depth.
struct Profile
{
    float highpass1; ///< 0: not used (only "Neutral")
    float highpass2; ///< 0: not used
    Band bands[4];
    float lowpass1;
    float lowpass2;
    float outputDb;
};

constexpr Band off{0.0f, 0.0f, 1.0f};

// The devices and rooms, measured: every band is a peak but band 4 of "Dance Mix", a shelf.
constexpr Profile profiledEQProfiles[ProfiledEQ::numProfiles] = {
    {0, 0, {off, off, off, off}, 20000, 20000, 0},
    {20, 20, {{383, -2.2f, 1.94f}, {141, 16.6f, 1}, {2400, 9.2f, 0.7f}, {4830, -4.5f, 8.1f}}, 16300, 16300, -10.4f},
    {49, 49, {{315, -2.7f, 0.94f}, {331, 6.3f, 4.5f}, {1000, -7, 7.1f}, {1900, -5.9f, 7.6f}}, 4650, 4650, 1},
    {80, 80, {off, {368, -3.1f, 2.9f}, {460, -8.1f, 0.6f}, {4000, 3.1f, 3.5f}}, 4500, 20000, 4.4f},
    {87, 87, {{169, -3.8f, 0.4f}, {609, 1.3f, 2.6f}, {1200, -5.9f, 8.5f}, {3500, 1.6f, 1.6f}}, 5860, 5860, 1.2f},
    {90, 200, {off, off, {8500, 6, 1}, {8500, 7, 0.9f}}, 14000, 14000, -2},
    {153, 0, {off, {1600, 6.5f, 9.5f}, {2550, -10.8f, 10}, {8500, -8.6f, 8.6f}}, 7380, 20000, 0},
    {1000, 1000, {off, off, {1550, 6.3f, 4.2f}, {2800, 16, 4.3f}}, 1550, 1550, 2.2f},
    {160, 160, {{431, 0.9f, 3.14f}, {955, -6.8f, 3.7f}, {8900, 3.6f, 2}, {1200, -7.6f, 0.4f}}, 7380, 20000, 9.6f},
    {140, 140, {{391, 12.6f, 3.14f}, {955, 9.2f, 3.7f}, {2100, -7.7f, 1.2f}, {5000, 12, 6.8f}}, 10600, 10600, -4.4f},
    {370, 370, {{415, 6.7f, 6.91f}, {860, -11, 1.2f}, {5200, -12.1f, 7.4f}, {6500, 7.6f, 7.7f}}, 4100, 4100, 6.8f},
    {200, 200, {off, {2000, 6, 2}, off, off}, 2800, 2800, 2.5f},
    {144, 0, {{507, -18, 2.49f}, {5600, -10.3f, 0.4f}, {7140, 5.6f, 6.5f}, {9600, -8.1f, 4.9f}}, 9770, 20000, 11.2f},
    {380, 0, {{507, -7.7f, 0.55f}, {5600, -12.4f, 0.4f}, {7140, 7.4f, 10}, {11500, 9, 10}}, 7760, 20000, 14},
    {77, 0, {{317, 7.4f, 0.94f}, {400, -11.3f, 5.3f}, {734, 9.9f, 8.5f}, {1500, -9, 4.3f}}, 3420, 20000, -0.2f},
    {100, 200, {off, off, off, off}, 800, 800, 0},
    {248, 0, {off, {430, 7.9f, 3.2f}, {1320, 11.3f, 8}, {3000, 14.2f, 7.6f}}, 3700, 20000, -4.2f},
    {490, 490, {off, {595, -3.6f, 0.9f}, {4940, -12.4f, 5.5f}, {7900, -18, 8.5f}}, 2860, 20000, 4.4f},
    {1500, 0, {off, {800, 5, 7.9f}, off, off}, 2270, 2270, 8.4f},
    {700, 0, {{811, 2.8f, 1.82f}, {770, -4, 5.3f}, {1950, -1.6f, 10}, {4630, -11, 8.8f}}, 2720, 2720, 3.6f},
    {600, 600, {{535, -15.8f, 6.17f}, {1500, -7, 2.1f}, {2260, 2.9f, 6.5f}, off}, 2580, 20000, 7.6f},
    {980, 980, {off, off, {2260, -4.9f, 1.1f}, {6000, -6.3f, 1.2f}}, 6170, 6170, 7},
    {80, 80, {{124, -9.4f, 0.4f}, {610, -9.9f, 4.1f}, {1460, 10.1f, 6.5f}, {1800, -13.7f, 2.3f}}, 3010, 20000, 9.2f},
    {50, 50, {{205, -8.5f, 3.14f}, {200, 7.4f, 1.5f}, {600, 8.1f, 6.8f}, {2200, 3.1f, 2.9f}}, 7010, 20000, -1.6f},
    {90, 90, {{193, -2.7f, 3.14f}, {300, 15.5f, 7.7f}, {682, 9, 4.3f}, {3800, -16.6f, 6.7f}}, 3890, 20000, -3.2f},
    {100, 100, {{249, 12.2f, 3.14f}, off, {1200, 9.2f, 10}, {1800, -5, 5.7f}}, 6010, 20000, -2.8f},
    {100, 100, {{153, 4.1f, 1}, {240, -18, 7.7f}, {700, 7.9f, 5.6f}, {1650, 7.2f, 3.1f}}, 5860, 20000, -3},
    {65, 65, {{139, -9.2f, 3.93f}, {560, -7.6f, 9.2f}, {4000, 4, 10}, {6900, 4.7f, 5.6f}}, 16700, 20000, 0},
    {90, 90, {{341, 1.3f, 3.9f}, {490, -6.5f, 8.1f}, {3340, 7.7f, 9.4f}, {4900, 4.5f, 7.9f}}, 15100, 20000, 0.2f},
    {50, 0, {{362, 3.6f, 7.9f}, {610, 7.6f, 7.9f}, {890, -6.1f, 9.5f}, off}, 7570, 20000, -0.4f},
    {140, 140, {{431, -10.6f, 7.1f}, {625, -13, 7.9f}, {2500, -6.3f, 0.5f}, {2800, -5.2f, 4.7f}}, 13300, 13300, 7.4f},
    {480, 0, {{535, -6.5f, 2.59f}, {880, 6.5f, 7.9f}, {940, -8.6f, 0.4f}, {8840, 4, 7.7f}}, 14700, 20000, 9},
};

// Row index of "Dance Mix" in both the menu and the table; updateProfile compares against it to
// design the fourth band as a shelf, so it must follow if the rows move.
constexpr std::int32_t danceMix = 5;

// Amplitude decibels to a linear factor: 0 dB gives 1, 20 dB gives 10, -20 dB gives 0.1.
float decibelsToGain(float db) noexcept
{
    return std::pow(10.0f, db / 20.0f);
}

} // namespace

ProfiledEQ::ProfiledEQ(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(eqParameters, numMainParameters, NumParameters);
}

ProfiledEQ::~ProfiledEQ() = default;

bool ProfiledEQ::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    // At 48 kHz this is 35 samples between control updates. The lower bound of 1 keeps the
    // interval a valid count at very low rates.
    interval = std::max(1, static_cast<std::int32_t>(0.00073f * sampleRate));
    randomInterval = std::max(1, static_cast<std::int32_t>(0.3f * sampleRate));
    // Counters of 1 expire on the first sample processed, so both updates run there at once.
    countdown = randomCountdown = 1;
    // The glide is applied once per control step, not per sample, so its coefficient is computed
    // from the length of a step in seconds.
    depthGlide = onePoleCoefficient(0.5f * static_cast<float>(interval) * invSampleRate);
    reapplyParameters(NumParameters);
    // The depth jumps to its target instead of gliding. This has to follow the reapplied
    // parameters, which set depthTarget, and precede the design, which reads depthCurrent.
    depthVaried = depthCurrent = depthTarget;
    level = step = 0.0f;
    updateProfile(true);
    return true;
}

void ProfiledEQ::applyParameter(std::int64_t index, float value)
{
    switch (index)
    {
    case EQDepth:
        depthTarget = value * depthOffset;
        // A new depth drops the current random deviation; the next draw in process applies one
        // again.
        depthVaried = depthTarget;
        break;
    case EQVary: vary = 0.6f * value; break;
    case EQProfile:
        // Taken up by process, through a fade.
        requested = profileMenu.normalisedToIndex(value);
        break;
    case EQDepthOffset:
        depthOffset = value;
        // Sends the stored depth through EQDepth again so that depthTarget takes in the new
        // offset: depth 0.8 with offset 0.5 gives 0.4.
        setParameter(EQDepth, getParameter(EQDepth));
        break;
    default: break;
    }
}

// Designs the requested profile at depthCurrent. With reset false it serves small depth steps
// while the filters keep running; with reset true it starts a profile afresh.
void ProfiledEQ::updateProfile(bool reset) noexcept
{
    const std::int32_t p = std::clamp(requested, 0, numProfiles - 1);
    const Profile& profile = profiledEQProfiles[p];
    const float r = sampleRate;
    // The depth curve rises quickly at first and flattens towards the top: 0.1 gives 0.19, 0.5
    // gives 0.75, and 0 and 1 stay put.
    const float dd = 1.0f - (1.0f - depthCurrent) * (1.0f - depthCurrent);

    on[Highpass1] = p != 0;
    on[Highpass2] = profile.highpass2 > 0.0f;
    for (int b = 0; b < 4; ++b)
        on[Band1 + b] = profile.bands[b].frequency > 0.0f;
    on[Lowpass1] = on[Lowpass2] = true;

    // Below 40 Hz a high-pass is designed at 40 Hz and blended in: at 10 Hz it is gone.
    const float highpasses[2] = {profile.highpass1, profile.highpass2};
    float* blends[2] = {&blend1, &blend2};
    for (int h = 0; h < 2; ++h)
    {
        SmoothedBiquad& filter = left[Highpass1 + h];
        // The blend of an unused high-pass keeps its old value; process reads it only while the
        // section is on.
        if (!on[Highpass1 + h])
        {
            filter.setSampleRateAndReset(0.0f);
            continue;
        }
        // The corner slides up from 10 Hz. For an 80 Hz profile at depth 0.1, f is 10 + 70 * 0.19
        // = 23.3 Hz, so the filter is designed at 40 Hz with a blend of about 0.44; at depth 0.5,
        // f is 62.5 Hz and the blend is 1.
        const float f = 10.0f + (highpasses[h] - 10.0f) * dd;
        *blends[h] = f < 40.0f ? (f - 10.0f) / 30.0f : 1.0f;
        filter.setHighpass(reset, heldBelowNyquist(std::max(f, 40.0f), r), 1.0f, 1.0f, r);
    }

    // The low-pass corners slide down from 20 kHz: a 4500 Hz profile at depth 0.5 gives 20000 -
    // 15500 * 0.75 = 8375 Hz.
    left[Lowpass1].setLowpass(reset, heldBelowNyquist(20000.0f - (20000.0f - profile.lowpass1) * dd, r), 1.0f, 1.0f, r);
    left[Lowpass2].setLowpass(reset, heldBelowNyquist(20000.0f - (20000.0f - profile.lowpass2) * dd, r), 1.0f, 1.0f, r);

    for (int b = 0; b < 4; ++b)
    {
        SmoothedBiquad& filter = left[Band1 + b];
        const Band& band = profile.bands[b];
        if (!on[Band1 + b])
        {
            filter.setSampleRateAndReset(0.0f);
            continue;
        }
        // A is the gain at the centre (a peak) or of the plateau (the shelf).
        const float A = decibelsToGain(dd * band.gainDb);
        // Unlike the pass filters, a band keeps its frequency and q at all depths and scales its
        // gain in decibels, so at zero depth A is 1 and the band is flat.
        const float f = heldBelowNyquist(band.frequency, r);
        if (p == danceMix && b == 3)
            filter.setHighShelf(reset, f, std::sqrt(A), band.q, 1.0f, r);
        else
            filter.setPeak(reset, f, std::sqrt(A), band.q, 1.0f, r);
    }

    for (int s = 0; s < NumSections; ++s)
        right[s].copyCoefficients(left[s], reset);

    applied = p;
    // Remembered so that the silent path in process can tell whether the design still matches the
    // depth.
    depthDesigned = depthCurrent;
    // Ends any fade. A caller that wants the fade to go on must set level and step after this
    // call.
    level = step = 0.0f;
    outputGain = decibelsToGain(dd * profile.outputDb);
}

void ProfiledEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                         std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // At rest the profile and depth in force are made the requested ones at once.
        // The depth is taken first: a depth changed while silent is then designed too.
        depthVaried = depthCurrent = depthTarget;
        if (applied != requested || depthDesigned != depthCurrent)
            updateProfile(true);
        return;
    }
    // A switch starts at the beginning of a block and only from rest. A request made while fading
    // out is taken up at the midpoint; one made while fading back in waits until level is 0 again.
    if (level == 0.0f && applied != requested)
    {
        level = 0.001f;
        step = 0.001f;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    bool broken = false;
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        if (--countdown <= 0)
        {
            countdown = interval;
            // The depth stands still during a switch: updateProfile would cut the fade short and,
            // on the way out, bring in the new profile too early.
            if (depthCurrent != depthVaried && level == 0.0f)
            {
                depthCurrent += (depthVaried - depthCurrent) * depthGlide;
                // The glide alone would approach its target ever more slowly; snapping to it stops
                // the redesign at each control step.
                if (std::abs(depthVaried - depthCurrent) < 1e-4f)
                    depthCurrent = depthVaried;
                updateProfile(false);
            }
        }
        if (--randomCountdown <= 0)
        {
            randomCountdown = randomInterval;
            // The draw scales the target, and the glide above then follows it. With vary 0.3, a
            // draw of -0.5 and a target of 0.8, the result is 0.85 * 0.8 = 0.68. The cap keeps the
            // depth within the curve's range.
            depthVaried = std::min(1.0f, (randomBipolar() * vary + 1.0f) * depthTarget);
        }
        level += step;
        if (level >= 1.0f)
        {
            // The midpoint of a switch: the new profile with cleared filters, faded back in.
            updateProfile(true);
            // Set after updateProfile, which zeroes both. Starting just below 1 keeps the next
            // sample from triggering the midpoint again.
            level = 0.999f;
            step = -0.001f;
        }
        else if (level <= 0.0f)
        {
            // Pinned to exactly 0, since the tests for a running switch compare with 0 and
            // accumulated steps of 0.001 need not land on it.
            level = step = 0.0f;
        }

        // 1e-18 keeps the sections' states out of subnormal numbers when the input stops.
        float channel[2] = {inL[i] + 1e-18f, inR[i] + 1e-18f};
        SmoothedBiquad* filters[2] = {left, right};
        for (int c = 0; c < 2; ++c)
        {
            SmoothedBiquad* f = filters[c];
            float x = channel[c];
            if (on[Highpass1])
                x = x * (1.0f - blend1) + f[Highpass1].processUnsmoothed(x) * blend1;
            if (on[Highpass2])
                x = x * (1.0f - blend2) + f[Highpass2].processUnsmoothed(x) * blend2;
            for (int b = Band1; b <= Band4; ++b)
                if (on[b])
                    x = f[b].processUnsmoothed(x);
            x = f[Lowpass1].processUnsmoothed(x);
            x = f[Lowpass2].processUnsmoothed(x);
            channel[c] = x;
        }
        // The dry and processed weights add up to 1. At the midpoint the processed signal weighs
        // 0.001, which hides the jump in filters and output gain.
        outL[i] = inL[i] * level + channel[0] * outputGain * (1.0f - level);
        outR[i] = inR[i] * level + channel[1] * outputGain * (1.0f - level);
        // One sum covers both channels, as a NaN or infinity in either makes it non-finite.
        // Because the sections are recursive, such a value would stay in their states, so they are
        // cleared after the loop.
        broken = broken || !std::isfinite(channel[0] + channel[1]);
    }

    // A broken input sample would ring in the sections for good.
    if (broken)
        for (int s = 0; s < NumSections; ++s)
        {
            left[s].reset();
            right[s].reset();
        }
}

} // namespace Fenn::Q7M
