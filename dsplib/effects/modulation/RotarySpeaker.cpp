/*
 * Turns a stereo block into a mono feed for two simulated rotors and mixes two virtual microphones
 * back over the dry signal. process cuts its block into runs that end at rotor updates:
 * updateRotors moves both angles and derives levels and tap steps from them, then the sample loop
 * applies these through overdrive, crossover, horn filter and delay line. State lives in the
 * members, is copied to locals for a run and written back before the next update reads it.
 * setStreamInfo has to run first, since it allocates the line and derives the rate-dependent
 * constants, then reapplies the parameters that depend on them.
 */
#include "dsplib/effects/modulation/RotarySpeaker.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxText.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString speedType("Slow|Stop|Fast", -1);
const kxParameterTypeFloat slowType("%.1f", "Hz", 0.5f, 1.5f);
const kxParameterTypeFloat fastType("%.1f", "Hz", 3.0f, 9.0f);
const kxParameterTypeExp crossoverType("Hz", nullptr, 400.0f, 1600.0f);
const RotarySpeaker::kxParameterTypeLoHiBal balanceType;
using EffectParameterTypes::percentType;
const kxParameterTypeString modelType("A|B", -1);

// Rows stand in the order of RotarySpeaker::Parameter, because applyParameter and getParameter
// address them by that index. The first numMainParameters rows are the listed ones, so a new
// hidden parameter belongs after them.
const kxParameterInfo rotaryParameters[RotarySpeaker::NumParameters] = {
    {"Speed", "Speed", &speedType, nullptr, 0, 0, 1.0f, 0},
    {"Slow", "Slow Speed", &slowType, nullptr, 1, 0, 0.5f, 0},
    {"Fast", "Fast Speed", &fastType, nullptr, 2, 0, 0.5f, 0},
    {"Xover", "Crossover", &crossoverType, nullptr, 3, 0, 0.5f, 0},
    {"Balance", "Lo/Hi Balance", &balanceType, nullptr, 4, 0, 0.5f, 0},
    {"Drive", "Overdrive", &percentType, nullptr, 5, 0, 0.2f, 0},
    {"Width", "Width", &percentType, nullptr, 6, 0, 1.0f, 0},
    {"Mix", "Mix", &percentType, nullptr, 7, 0, 1.0f, 0},
    {"Model", "Model", &modelType, nullptr, 8, 0, 0.0f, 0},
    {"Chorus", "Chorus", &percentType, nullptr, 9, 0, 0.5f, 0},
    {"FlaDepth", "Fla Mix", &percentType, nullptr, 10, 0, 0.45f, 0},
    {"ChoDepth", "Cho Mix", &percentType, nullptr, 11, 0, 0.5f, 0},
};

// The values are positions in the speedType string, so both must keep the same order.
enum SpeedIndex : std::int32_t
{
    SlowSpeed = 0,
    Stopped,
    FastSpeed
};

// The horn's level towards a microphone over one revolution, 16 steps and the first
// repeated.
constexpr float hornProfile[17] = {0.31f, 0.28f, 0.32f, 0.13f, 0.05f, 0.24f, 0.5f,  0.77f, 0.97f,
                                   0.67f, 0.33f, 0.28f, 0.21f, 0.28f, 0.16f, 0.38f, 0.31f};

// Cabinet reflection coefficients of model "B", measured at 44.1 and at 48 kHz.
constexpr int latticeOrder = 20;
constexpr float cabinet44[latticeOrder] = {
    -0.486413f, 0.418845f, 0.190945f, 0.295647f, 0.014368f, 0.232066f, 0.268487f, 0.156058f, 0.275748f,  0.212702f,
    0.108999f,  0.026464f, 0.236691f, 0.23234f,  -0.0814f,  0.179234f, 0.069965f, 0.258535f, -0.078043f, 0.236505f};
constexpr float cabinet48[latticeOrder] = {
    -0.470516f, 0.273727f, 0.270388f,  0.210434f, 0.149565f, 0.047009f, 0.272814f,  0.213043f, 0.108029f, 0.314345f,
    0.127739f,  0.153639f, -0.043008f, 0.209059f, 0.216511f, 0.004638f, -0.030756f, 0.149969f, 0.039422f, 0.152509f};
constexpr float cabinetGain44 = 0.3556f;
constexpr float cabinetGain48 = 0.4028f;

// Samples between two rotor updates.
constexpr std::int32_t rotorInterval = 16;

// The state-variable filters hold their coefficients below these: at low sample rates
// the designed values would make them unstable.
constexpr float maxPreFilterCoefficient = 1.0f;
// The crossover coefficient runs from about 6000 / sr to 24000 / sr, so at the top setting this
// limit takes hold below roughly 16 kHz.
constexpr float maxHornCoefficient = 1.5f;

float profileAt(float position) noexcept
{
    while (position >= 16.0f)
        position -= 16.0f;
    while (position < 0.0f)
        position += 16.0f;
    // A tiny negative position plus 16 can round to exactly 16. Holding the index at 15 then
    // yields the repeated last entry and keeps i + 1 inside the table.
    const auto i = std::min(static_cast<int>(position), 15);
    return hornProfile[i] + (hornProfile[i + 1] - hornProfile[i]) * (position - static_cast<float>(i));
}

// Rises from the drum's face to its side and back: 0 .. 0.5 .. 0.
float drumFacing(float x) noexcept
{
    return x <= 0.5f ? x : 1.0f - x;
}

// One step towards the target: at the target the speed steps back and forth by one step.
float stepTowards(float speed, float target, float step) noexcept
{
    return speed < target ? speed + step : speed - step;
}

// A tap read and moved on; the tap is the caller's local copy. Forced inline: the
// rotor loop keeps its state in registers only if this does not become a call.
template <class MovingTap>
__attribute__((always_inline)) inline float readRotorTap(const float* buffer, std::int32_t length,
                                                         MovingTap& tap) noexcept
{
    // The line is written downwards, so p[1] is the older sample and a larger fraction means a
    // longer delay. At index length - 1, p[1] is the wrap copy that process keeps at
    // buffer[length].
    const float* p = buffer + tap.index;
    const float value = p[0] + (p[1] - p[0]) * tap.fraction;
    tap.fraction += tap.step;
    // Steps are zero or negative, so the fraction can leave its range at the bottom alone. From
    // index 10, fraction 0.25, a step of -1 gives -0.75, which becomes index 9, fraction 0.25.
    while (tap.fraction < 0.0f)
    {
        tap.fraction += 1.0f;
        if (--tap.index < 0)
            tap.index = length - 1;
    }
    return value;
}

} // namespace

RotarySpeaker::kxParameterTypeLoHiBal::kxParameterTypeLoHiBal()
    : kxParameterTypeFloat("%.0f:%.0f", nullptr, 0.0f, 100.0f)
{
}

// The value is the horn's share and the drum gets the rest: 30 prints as "70:30".
void RotarySpeaker::kxParameterTypeLoHiBal::valueToText(float value, char* text, std::size_t size) const
{
    const double v = static_cast<double>(normalisedToValue(value));
    kxFormat(text, size, "%.0f:%.0f", 100.0 - v, v);
}

RotarySpeaker::RotarySpeaker(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    startupBlocks = 2;
    initParameters(rotaryParameters, numMainParameters, NumParameters);
}

RotarySpeaker::~RotarySpeaker() = default;

bool RotarySpeaker::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);

    // Above 64 kHz each lattice delay spans more samples, keeping the cabinet's
    // response where it was measured.
    float reduced = sampleRate;
    // The lattice delay doubles with each halving of the rate: 48 kHz keeps 3 lanes, 96 kHz takes
    // 6 and 192 kHz takes 12. The upper bound ends the loop even for an infinite rate.
    std::int64_t lanes = 3;
    while (reduced > 64000.0f && lanes < (std::int64_t{3} << 20))
    {
        reduced *= 0.5f;
        lanes *= 2;
    }
    const bool family48 = reduced > 46000.0f;
    latticeCoefficients = family48 ? cabinet48 : cabinet44;
    latticeGain = family48 ? cabinetGain48 : cabinetGain44;
    lattice.setup(latticeCoefficients, latticeOrder, &latticeGain, lanes);
    lattice.clear();

    // Makes the first processed sample trigger updateRotors, so tap steps and levels are set
    // before a tap is read.
    countdown = 1;
    taps[0] = taps[1] = Tap();
    hornAmp[0] = hornAmp[1] = hornAmpStep[0] = hornAmpStep[1] = 0.0f;
    drumGain[0] = drumGain[1] = drumGainTarget[0] = drumGainTarget[1] = 0.0f;
    driveState = 0.0f;
    preState[0] = preState[1] = preState[2] = 0.0f;
    crossoverBand = crossoverLow = 0.0f;
    hornFilter[0] = hornFilter[1] = 0.0f;
    hornPole = 0.0f;
    hornPos = hornVelocity = drumPos = drumVelocity = 0.0f;
    // Speeds are per update and scale with 1 / sr, while updates per second scale with sr, so the
    // square keeps ramp times independent of the rate. From rest to the middle fast speed the horn
    // takes 1669.12 / 22000 * 16 = 1.2 s, the drum 92.32 / 300 * 16 = 4.9 s.
    hornStep = 22000.0f * invSampleRate * invSampleRate;
    drumStep = 300.0f * invSampleRate * invSampleRate;
    baseDelay = 1.0f + 0.0004f * sampleRate;
    preCoefficient = std::min(20000.0f * invSampleRate, maxPreFilterCoefficient);
    preLowCoefficient = 1200.0f * invSampleRate;

    const float samples = 0.05f * sampleRate;
    // The range test comes before the cast because converting an oversized or NaN float to an
    // integer is undefined. Length 0 makes process pass the input dry.
    const std::int32_t length = samples >= 1.0f && samples < 1.0e8f ? static_cast<std::int32_t>(samples) : 0;
    if (length != lineLength || !line)
    {
        // The old line is released before the new one is allocated, so the two never occupy memory
        // together.
        line.reset();
        line = std::make_unique<float[]>(static_cast<std::size_t>(length + 2));
        lineLength = length;
    }
    std::fill_n(line.get(), lineLength + 2, 0.0f);
    writeIndex = 0;

    // Has to follow the new sample rate, as speeds, crossover, drive and Doppler depth are scaled
    // by it. The smoothed values below then jump to the fresh targets instead of gliding from the
    // old stream's.
    reapplyParameters(NumParameters);
    startupBlocks = 2;
    mix = mixTarget;
    driveGain = driveGainTarget;
    driveAmount = driveAmountTarget;
    balance = balanceTarget;
    return true;
}

void RotarySpeaker::applySpeeds() noexcept
{
    // Both parameters become a factor of 0.5 to 1.5. A horn turn is 16 units and an update 16
    // samples, so 217.6 means 217.6 / 256 = 0.85 Hz at factor 1, and 1669.12 means 6.52 Hz. A drum
    // turn is 1 unit, so its constants are divided by 16: 1.42 and 5.77 Hz.
    const float slow = getParameter(Slow) + 0.5f;
    const float fast = getParameter(Fast) + 0.5f;
    switch (speedType.normalisedToIndex(getParameter(Speed)))
    {
    case SlowSpeed:
        hornTarget = slow * 217.6f * invSampleRate;
        drumTarget = slow * 22.72f * invSampleRate;
        break;
    case FastSpeed:
        hornTarget = fast * 1669.12f * invSampleRate;
        drumTarget = fast * 92.32f * invSampleRate;
        break;
    default: hornTarget = drumTarget = 0.0f; break;
    }
}

void RotarySpeaker::applyParameter(std::int64_t index, float value)
{
    const float v = value;
    // ChoDepth has no case, and FlaDepth sets just the damping here, because updateRotors reads
    // both levels directly at its next update.
    switch (index)
    {
    case Speed:
    case Slow:
    case Fast: applySpeeds(); break;
    case Xover: crossover = std::min(std::exp(1.386f * v + 8.7f) * invSampleRate, maxHornCoefficient); break;
    case Balance: balanceTarget = v + 1e-8f; break;
    case Drive:
        // At zero drive both gain and amount are 0, so the overdrive branch adds nothing. The
        // default 0.2 gives gain 1.6 and amount 0.18; full drive gives 8 and 0.5.
        driveGainTarget = 8.0f * v;
        driveAmountTarget = v - 0.5f * v * v;
        driveCoefficient = (5000.0f * v * v + 3160.0f) * invSampleRate;
        break;
    // At 0 the factor is 0.5 and both outputs become the mean of the two microphones. Near 0.77 it
    // is zero and leaves them as they are; at 1 it is -0.15, which widens: left = 1.15 j - 0.15 e.
    case Width: widthFactor = 0.5f - 0.65f * v; break;
    case Mix: mixTarget = v; break;
    case Model: modelB = v >= 0.5f; break;
    case Chorus: dopplerDepth = 0.00136f * sampleRate * v; break;
    case FlaDepth: hornDamping = 0.6f - 0.35f * v; break;
    default: break;
    }
}

void RotarySpeaker::aimTap(Tap& tap, float delaySamples) noexcept
{
    std::int32_t distance = tap.index - writeIndex;
    if (distance < 0)
        distance += lineLength;
    // -1 per sample keeps the delay; never above 0, so the tap cannot overtake the
    // writer, and the delay grows by at most one sample per sample.
    tap.step = std::min(0.0f, (delaySamples - tap.fraction - static_cast<float>(distance)) / rotorInterval - 1.0f);
}

void RotarySpeaker::updateRotors() noexcept
{
    hornVelocity = stepTowards(hornVelocity, hornTarget, hornStep);
    hornPos += hornVelocity;
    if (hornPos > 16.0f)
        hornPos -= 16.0f;
    else if (hornPos < 0.0f)
        hornPos += 16.0f;

    const float p1 = profileAt(hornPos);
    // Five of 16 steps put the second microphone 112.5 degrees round from the first.
    const float p2 = profileAt(hornPos + 5.0f);
    const float b = 0.333f * balance;
    // The ramp starts from the level actually reached, so rounding errors in the per-sample
    // additions do not build up over updates.
    hornAmpStep[0] = ((1.5f * p1 + 0.2f) * b - hornAmp[0]) / rotorInterval;
    hornAmpStep[1] = ((1.5f * p2 + 0.2f) * b - hornAmp[1]) / rotorInterval;
    aimTap(taps[0], baseDelay + dopplerDepth * p1);
    aimTap(taps[1], 1.25f * baseDelay + dopplerDepth * p2);

    drumVelocity = stepTowards(drumVelocity, drumTarget, drumStep);
    drumPos += drumVelocity;
    if (drumPos > 1.0f)
        drumPos -= 1.0f;
    else if (drumPos < 0.0f)
        drumPos += 1.0f;

    balance += (balanceTarget - balance) * 0.01f;
    const float drumLevel = (1.0f - balance) * 0.7f;
    // A quarter turn ahead of the drum, wrapped into 0..1: 0.8 becomes 0.05. One microphone thus
    // hears the drum's peak while the other is halfway.
    const float q = drumPos > 0.75f ? drumPos - 0.75f : drumPos + 0.25f;
    drumGainTarget[0] = drumFacing(q) * drumLevel + 0.05f;
    drumGainTarget[1] = drumFacing(drumPos) * drumLevel + 0.05f;
    crossLevel = getParameter(FlaDepth) * 0.333f * balance;
    directLevel = getParameter(ChoDepth) * 0.333f * balance;
}

void RotarySpeaker::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                            std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    // The cap holds the glide factors below at 0.1 or less, so a very long block cannot overshoot
    // its target.
    const float blockTime = std::min(0.1f, static_cast<float>(numSamples) * invSampleRate);
    if (!updateSilenceTail(flags, numSamples))
    {
        // The horn keeps turning while nothing is heard; the drum stands.
        hornVelocity += (hornTarget - hornVelocity) * blockTime;
        hornPos = std::fmod(hornPos + static_cast<float>(numSamples) / rotorInterval * hornVelocity, 16.0f);
        mix = mixTarget;
        balance = balanceTarget;
        driveGain = driveGainTarget;
        driveAmount = driveAmountTarget;
        return;
    }

    if (startupBlocks > 0)
    {
        --startupBlocks;
        // After a reset the rotors start at their target speed instead of spinning up audibly.
        hornVelocity = hornTarget;
        drumVelocity = drumTarget;
        if (hornTarget == 0.0f)
        {
            hornPos = 2.2f;
            drumPos = 0.33f;
        }
    }
    if (hornTarget == 0.0f)
    {
        // Stopped: the horn comes to rest at 2.2, moving on through the wrap when it is
        // past it, and the drum at 0.33.
        const float rest = hornPos > 2.3f ? 16.1f : 2.2f;
        hornPos += (rest - hornPos) * blockTime;
        drumPos += (0.33f - drumPos) * blockTime;
    }

    const auto [inL, inR, outL, outR] = io.stereo();
    if (lineLength <= 0)
    {
        // No line (a stream without a usable rate): the input passes dry.
        if (outL != inL)
            std::copy_n(inL, numSamples, outL);
        if (outR != inR)
            std::copy_n(inR, numSamples, outR);
        return;
    }

    const float k = smoothingStep;
    const float c = crossover;
    const float a = 0.33f * c;
    float* buffer = line.get();
    const std::int32_t length = lineLength;
    const bool cabinetB = modelB;
    const float driveC = driveCoefficient;
    const float preC = preCoefficient;
    const float preLowC = preLowCoefficient;
    const float damping = hornDamping;
    const float width = widthFactor;
    std::int64_t i = 0;
    while (i < numSamples)
    {
        if (--countdown <= 0)
        {
            countdown = rotorInterval;
            updateRotors();
        }
        // The samples up to the next rotor update run with the state in locals: the
        // output stores could otherwise alias it and force a reload every sample.
        const std::int64_t run = std::min<std::int64_t>(countdown, numSamples - i);
        // One sample of the run is already counted by the decrement at the loop's top. A 40-sample
        // block starting at countdown 1 runs 16, 16 and 8 samples and leaves 9, so the next block
        // runs 8 more before its update and the spacing stays at 16 across blocks.
        countdown -= static_cast<std::int32_t>(run - 1);

        float gain = driveGain, amount = driveAmount, wet = mix, state = driveState;
        float s0 = preState[0], s1 = preState[1], s2 = preState[2];
        float band = crossoverBand, low = crossoverLow;
        float filter0 = hornFilter[0], filter1 = hornFilter[1], pole = hornPole;
        std::int32_t write = writeIndex;
        Tap tap0 = taps[0], tap1 = taps[1];
        float drum0 = drumGain[0], drum1 = drumGain[1];
        float amp0 = hornAmp[0], amp1 = hornAmp[1];
        const float gainTarget = driveGainTarget, amountTarget = driveAmountTarget, wetTarget = mixTarget;
        const float drumTarget0 = drumGainTarget[0], drumTarget1 = drumGainTarget[1];
        const float ampStep0 = hornAmpStep[0], ampStep1 = hornAmpStep[1];
        const float direct = directLevel, cross = crossLevel;

        for (const std::int64_t end = i + run; i < end; ++i)
        {
            // Both inputs are read before either output is written, which lets the outputs share
            // the input buffers.
            const float left = inL[i];
            const float right = inR[i];

            // Amplifier: a soft cubic overdrive mixed in through a low-pass.
            const float u = finiteOrZero(2.0f * (left + right));
            gain += (gainTarget - gain) * k;
            amount += (amountTarget - amount) * k;
            wet += (wetTarget - wet) * k;
            // The cubic's slope 1 - v * v / 4 reaches zero at 2, so clamping there joins the flat
            // part without a corner; the peak is 2 - 8 / 12 = 1.33.
            const float v = std::clamp(gain * u, -2.0f, 2.0f);
            const float z = v - v * v * v / 12.0f;
            // The filter tracks the difference between shaped and clean signal, so amount fades
            // from clean towards driven. The small constant keeps the state from decaying into
            // slow subnormal numbers.
            state += (z - u - state + 1e-8f) * driveC;
            float w = u + amount * state;

            if (!cabinetB)
            {
                // A steady w settles s1 and s2 at -w, so the lowest frequencies leave this stage
                // inverted and doubled.
                s0 -= (w + s1 + s0 + 1e-8f) * preC;
                s1 += s0 * preC;
                s2 += (s1 - s2) * preLowC;
                w = s2 + s1;
            }

            // Crossover: the low output feeds the drum, the high output the horn.
            const float h = w - low - band;
            // For a steady input, band goes to 0 and low to w, which leaves h at 0: lows go to the
            // drum. band must be updated before low, which uses its new value.
            band += a * h;
            low += a * band;

            float horn;
            if (!cabinetB)
            {
                filter0 -= (h + filter1 + damping * filter0 + 1e-8f) * c;
                filter1 += c * filter0;
                horn = filter0;
            }
            else
            {
                // Summing two successive outputs cancels the signal at half the sample rate and
                // doubles its steady part.
                const float old = pole;
                pole += c * (h + 1e-8f - pole);
                horn = pole + old;
                lattice.processAllPole(&horn, 1, 1);
            }

            buffer[write] = horn;
            if (write == 0)
            {
                // A copy past the end lets the taps interpolate without a wrap test.
                buffer[length] = buffer[0];
                write = length - 1;
            }
            else
            {
                --write;
            }
            const float t1 = readRotorTap(buffer, length, tap0);
            const float t2 = readRotorTap(buffer, length, tap1);

            // Drum targets change in steps of 16 samples; this glide, about 500 samples long,
            // smooths them.
            drum0 += 0.002f * (drumTarget0 - drum0);
            drum1 += 0.002f * (drumTarget1 - drum1);
            const float directHorn = direct * horn;
            // The rotor level scales the direct horn and the microphone's own tap, while the other
            // tap crosses over unmodulated.
            const float j = cross * t2 + (directHorn + t1) * amp0 + drum0 * low;
            const float e = cross * t1 + (directHorn + t2) * amp1 + drum1 * low;
            const float spread = (e - j) * width;
            outL[i] = (j + spread - left) * wet + left;
            outR[i] = (e - spread - right) * wet + right;
            amp0 += ampStep0;
            amp1 += ampStep1;
        }

        // The next pass may call updateRotors, which reads writeIndex, taps and hornAmp, so the
        // locals have to be stored before the loop repeats.
        driveGain = gain;
        driveAmount = amount;
        mix = wet;
        driveState = state;
        preState[0] = s0;
        preState[1] = s1;
        preState[2] = s2;
        crossoverBand = band;
        crossoverLow = low;
        hornFilter[0] = filter0;
        hornFilter[1] = filter1;
        hornPole = pole;
        writeIndex = write;
        taps[0] = tap0;
        taps[1] = tap1;
        drumGain[0] = drum0;
        drumGain[1] = drum1;
        hornAmp[0] = amp0;
        hornAmp[1] = amp1;
    }
}

} // namespace Fenn::Q7M
