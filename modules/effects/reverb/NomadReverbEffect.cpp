#include "modules/effects/reverb/NomadReverbEffect.h"

#include "engine/modules/registry/ModuleTable.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace Znt {

namespace {

using Biquad = Tamber::Dsp::BiquadFilter<float, float>;

constexpr float decibelToExponent = 0.115129255f;
constexpr float inverseSqrt8 = 0.35355338f;
constexpr float cutQ = 0.70710677f;

// The tap bank's fixed delays (ms) and the spread of the diffuser and tank lengths.
constexpr std::array<float, NomadReverbEffect::numLines> tapDelays{20.0f,       40.0f,      36.7612686f, 27.7128143f,
                                                                   34.1016846f, 24.8862267f, 31.1496773f, 23.0955257f};
constexpr std::array<float, NomadReverbEffect::numLines> spread{0.0f,        1.0f,        0.8380633f, 0.38564074f,
                                                                0.70508415f, 0.24431135f, 0.5574839f, 0.15477626f};

// The rows of the 8 x 8 Hadamard matrix that mixes the diffuser's and the tank's lines.
constexpr float P = 1.0f;
constexpr float M = -1.0f;
constexpr std::array<std::array<float, NomadReverbEffect::numLines>, NomadReverbEffect::numLines> hadamardRows{{
    {P, M, M, P, M, P, P, M},
    {P, P, P, P, M, M, M, M},
    {P, P, M, M, P, P, M, M},
    {P, P, M, M, M, M, P, P},
    {P, M, P, M, M, P, M, P},
    {P, M, P, M, P, M, P, M},
    {P, P, P, P, P, P, P, P},
    {P, M, M, P, P, M, M, P},
}};

// out = H in (unnormalised).
void hadamard(const float* in, float* out) noexcept
{
    for (std::size_t row = 0; row < hadamardRows.size(); ++row)
    {
        float sum = 0.0f;
        for (std::size_t j = 0; j < hadamardRows[row].size(); ++j)
            sum += hadamardRows[row][j] * in[j];
        out[row] = sum;
    }
}

// A parameter value inside the 0..1 its mappings are made for (NaN counts as 0).
float unit(float value) noexcept
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

float noteFrequency(float note) noexcept
{
    return Tamber::TuningScale::defaultScale().noteToFrequency(note);
}

} // namespace

// Settings -------------------------------------------------------------------------------------------

const SettingsFields<NomadReverbEffect::NomadReverbEffectSettings>& NomadReverbEffect::NomadReverbEffectSettings::fields()
{
    using S = NomadReverbEffectSettings;
    static const SettingsFields<S> table{
        field("clearOnTransportStop", &S::clearOnTransportStop, false),
        field("clearOnTransportStart", &S::clearOnTransportStart, false),
    };
    return table;
}

// Delay line -------------------------------------------------------------------------------------------

void NomadReverbEffect::DelayLine::prepare(float rate, float maximum)
{
    sampleRate = rate;
    maximumMs = maximum;
    // One sample more than the longest delay: a delay equal to the maximum reads the
    // sample written that long ago, not the one written now.
    length = static_cast<std::int32_t>(std::ceil(maximum * rate * 0.001f)) + 1;
    ring.samples.assign(static_cast<std::size_t>(length), 0.0f);
    ring.writeIndex = 0;
    updateReadPosition();
}

void NomadReverbEffect::DelayLine::setDelay(float milliseconds) noexcept
{
    delayMs = milliseconds;
    updateReadPosition();
}

void NomadReverbEffect::DelayLine::clear() noexcept
{
    ring.clear();
    ring.writeIndex = 0;
    updateReadPosition();
}

void NomadReverbEffect::DelayLine::updateReadPosition() noexcept
{
    const float samples = delayMs * sampleRate * 0.001f;
    // Within the line whatever the value asks (values outside 0..1, NaN).
    std::int32_t delay = 0;
    if (samples >= 1.0f)
        delay = samples < static_cast<float>(length - 1) ? static_cast<std::int32_t>(samples) : length - 1;
    read = (length + ring.writeIndex - delay) % length;
}

// Decay filter -----------------------------------------------------------------------------------------

void NomadReverbEffect::DecayFilter::setSampleRate(float rate) noexcept
{
    sampleRate = rate;
    inverseSampleRate = 1.0f / rate;
    const float nyquist = 0.499f * rate;
    lowCrossover = std::clamp(lowCrossover, 0.0f, nyquist);
    highCrossover = std::clamp(highCrossover, 0.0f, nyquist);
    filter.clear();
    design(std::tan(3.1415927f * lowCrossover / rate), std::tan(3.1415927f * highCrossover / rate));
}

void NomadReverbEffect::DecayFilter::setAttenuations(float low, float mid, float high, float lowHz, float highHz) noexcept
{
    lowDb = low;
    midDb = mid;
    highDb = high;
    const float nyquist = 0.499f * sampleRate;
    lowCrossover = std::clamp(lowHz, 0.0f, nyquist);
    highCrossover = std::clamp(highHz, 0.0f, nyquist);
    design(Tamber::Dsp::fastPrewarp(lowHz * inverseSampleRate), Tamber::Dsp::fastPrewarp(highHz * inverseSampleRate));
}

void NomadReverbEffect::DecayFilter::design(float lowK, float highK) noexcept
{
    // Low shelf from the low band to the mid band, high shelf from the mid band to the
    // high band: the section is 10^(low/20) at DC, 10^(mid/20) between the crossovers
    // and 10^(high/20) at Nyquist.
    const float t = std::exp((lowDb - midDb) * decibelToExponent);
    const float k1 = lowK / std::sqrt(t);
    const float p1 = (k1 - 1.0f) / (k1 + 1.0f);
    const float q1 = (t * k1 - 1.0f) / (t * k1 + 1.0f);
    const float h1 = (t * k1 + 1.0f) / (k1 + 1.0f);
    const float u = std::exp((midDb - highDb) * decibelToExponent);
    const float k2 = highK / std::sqrt(u);
    const float p2 = (k2 - 1.0f) / (k2 + 1.0f);
    const float q2 = (u * k2 - 1.0f) / (u * k2 + 1.0f);
    const float h2 = (u * k2 + 1.0f) / (k2 + 1.0f);
    const float s = std::exp(highDb * decibelToExponent) * h1 * h2;
    filter.setCoefficients(s, (q1 + q2) * s, q1 * q2 * s, p1 + p2, p1 * p2);
}

// Tank -------------------------------------------------------------------------------------------------

void NomadReverbEffect::Tank::prepare(float rate)
{
    for (DelayLine& line : lines)
        line.prepare(rate, 240.0f);
    for (DecayFilter& filter : filters)
        filter.setSampleRate(rate);
    outputs.fill(0.0f);
}

void NomadReverbEffect::Tank::setLengths(const std::array<float, numLines>& milliseconds) noexcept
{
    lengths = milliseconds;
    for (int i = 0; i < numLines; ++i)
        lines[static_cast<std::size_t>(i)].setDelay(lengths[static_cast<std::size_t>(i)]);
    updateDecay();
}

void NomadReverbEffect::Tank::setDecayTime(float seconds) noexcept
{
    decayTime = seconds;
    updateDecay();
}

void NomadReverbEffect::Tank::setHighRatio(float ratio) noexcept
{
    highRatio = ratio;
    updateDecay();
}

void NomadReverbEffect::Tank::setHighCrossover(float hz) noexcept
{
    highCrossover = hz;
    updateDecay();
}

void NomadReverbEffect::Tank::updateDecay() noexcept
{
    // A line of L ms loses 60 dB in T seconds: -60 L / (1000 T) dB per pass.
    const float perPass = std::pow(10.0f, -0.006f / decayTime);
    float energy = 0.0f;
    for (int i = 0; i < numLines; ++i)
    {
        const float length = lengths[static_cast<std::size_t>(i)];
        const float attenuation = -0.06f * length / decayTime;
        filters[static_cast<std::size_t>(i)].setAttenuations(attenuation / lowRatio, attenuation / midRatio,
                                                             attenuation / highRatio, lowCrossover, highCrossover);
        energy += std::pow(perPass, length);
    }
    inputGain = std::sqrt(8.0f / energy - 1.0f);
}

void NomadReverbEffect::Tank::process(const float* in, float* tankOut) noexcept
{
    float mixed[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        const auto line = static_cast<std::size_t>(i);
        tankOut[i] = filters[line].process(outputs[line]);
        mixed[i] = (inputGain * in[i] + tankOut[i]) * inverseSqrt8;
    }
    float fed[numLines];
    hadamard(mixed, fed);
    for (int i = 0; i < numLines; ++i)
        outputs[static_cast<std::size_t>(i)] = lines[static_cast<std::size_t>(i)].process(fed[i]);
}

void NomadReverbEffect::Tank::clear() noexcept
{
    for (DelayLine& line : lines)
        line.clear();
    for (DecayFilter& filter : filters)
        filter.clear();
    outputs.fill(0.0f);
}

// Core -------------------------------------------------------------------------------------------------

NomadReverbEffect::ReverbCore::ReverbCore(float rate) : sampleRate(rate)
{
    for (int i = 0; i < numLines; ++i)
    {
        taps[static_cast<std::size_t>(i)].prepare(rate, 40.0f);
        taps[static_cast<std::size_t>(i)].setDelay(tapDelays[static_cast<std::size_t>(i)]);
        diffuser[static_cast<std::size_t>(i)].prepare(rate, 80.0f);
    }
    tank.prepare(rate);
    preDelay.prepare(rate, 250.0f);
    highCut.setSampleRate(rate);
    lowCut.setSampleRate(rate);

    setSize(0.5f);
    setDensity(0.5f);
    tank.setDecayTime(1.0f);
    tank.setHighRatio(1.0f);
    tank.setHighCrossover(5000.0f);
    setCut(lowCut, Biquad::HighPass, 20.0f);
    setCut(highCut, Biquad::LowPass, 20000.0f);
}

void NomadReverbEffect::ReverbCore::setSampleRate(float rate)
{
    sampleRate = rate;
    for (DelayLine& line : taps)
        line.prepare(rate, 40.0f);
    for (DelayLine& line : diffuser)
        line.prepare(rate, 80.0f);
    tank.prepare(rate);
    preDelay.prepare(rate, 250.0f);
    lowCut.setSampleRate(rate);
    highCut.setSampleRate(rate);
}

void NomadReverbEffect::ReverbCore::clear() noexcept
{
    for (DelayLine& line : taps)
        line.clear();
    for (DelayLine& line : diffuser)
        line.clear();
    tank.clear();
    preDelay.clear();
    lowCut.clear();
    highCut.clear();
}

void NomadReverbEffect::ReverbCore::process(float& left, float& right) noexcept
{
    float m = left + right;
    m = lowCut.process(m, 0);
    m = highCut.process(m, 0);
    const float delayed = preDelay.process(m);

    float a[numLines];
    for (int i = 0; i < numLines; ++i)
        a[i] = taps[static_cast<std::size_t>(i)].process(delayed);

    float scaled[numLines];
    for (int i = 0; i < numLines; ++i)
        scaled[i] = a[i] * inverseSqrt8;
    float spreadOut[numLines];
    hadamard(scaled, spreadOut);
    float b[numLines];
    for (int i = 0; i < numLines; ++i)
        b[i] = diffuser[static_cast<std::size_t>(i)].process(spreadOut[i]);

    float t[numLines];
    tank.process(b, t);

    const float wetLeft = 0.17782794f * (a[0] + a[3] + a[5] + a[6]) + 0.25118864f * (b[0] + b[3] + b[5] + b[6]) +
                          0.25118864f * (t[0] + t[3] + t[5] + t[6]);
    const float wetRight = 0.17782794f * (a[1] + a[2] + a[4] + a[7]) + 0.25118864f * (b[1] + b[2] + b[4] + b[7]) +
                           0.25118864f * (t[1] + t[2] + t[4] + t[7]);
    left = wetGain * wetLeft + dryGain * left;
    right = wetGain * wetRight + dryGain * right;
}

void NomadReverbEffect::ReverbCore::setPreDelay(float value) noexcept
{
    preDelay.setDelay(250.0f * value);
}

void NomadReverbEffect::ReverbCore::setDensity(float value) noexcept
{
    const float longest = (0.7f * value + 0.3f) * 250.0f - 10.0f;
    const float span = longest - 10.0f;
    std::array<float, numLines> lengths{};
    for (int i = 0; i < numLines; ++i)
    {
        const float length = 10.0f + span * spread[static_cast<std::size_t>(i)];
        lengths[static_cast<std::size_t>(i)] = length > 10.0f ? std::min(length, longest) : 10.0f;
    }
    tank.setLengths(lengths);
}

void NomadReverbEffect::ReverbCore::setSize(float value) noexcept
{
    const float longest = 70.0f * value + 10.0f;
    for (int i = 0; i < numLines; ++i)
    {
        const float length = longest * spread[static_cast<std::size_t>(i)];
        diffuser[static_cast<std::size_t>(i)].setDelay(length > 0.0f ? std::min(length, longest) : 0.0f);
    }
}

void NomadReverbEffect::ReverbCore::setLowCut(float value) noexcept
{
    setCut(lowCut, Biquad::HighPass, lowCutFrequency(value));
}

void NomadReverbEffect::ReverbCore::setHighCut(float value) noexcept
{
    setCut(highCut, Biquad::LowPass, highCutFrequency(value));
}

void NomadReverbEffect::ReverbCore::setCut(Biquad& filter, int type, float hz) noexcept
{
    filter.setDesignFast(type, std::clamp(hz, 0.0f, 0.499f * sampleRate), cutQ, 0.0f);
}

// Module -----------------------------------------------------------------------------------------------

NomadReverbEffect::NomadReverbEffect(InstrumentContext* instrument, const std::string& name)
    : ZntEffect(instrument, name)
{
    setSettings(std::make_unique<NomadReverbEffectSettings>());
}

NomadReverbEffect::~NomadReverbEffect() = default;

const ZntPluginInfo& NomadReverbEffect::getPluginInfo()
{
    static const ZntPluginInfo& info = *findModuleInfo("@NMDVB");
    return info;
}

Tamber::IVoiceManager* NomadReverbEffect::createVoiceManager()
{
    return makeVoiceManager<Voice>(this, getNumOutputs());
}

std::string NomadReverbEffect::getParameterName(int index)
{
    switch (index)
    {
        case PreDelay: return "PreDelay";
        case Density: return "Density";
        case Size: return "Size";
        case DecayTime: return "DecayTime";
        case Damping: return "Damping";
        case LowCut: return "LowCut";
        case HiCut: return "HiCut";
        default: return ZntEffect::getParameterName(index);
    }
}

float NomadReverbEffect::getParameterDefaultValue(int index)
{
    return index >= PreDelay ? 0.5f : ZntEffect::getParameterDefaultValue(index);
}

std::string NomadReverbEffect::getParameterDisplay(int index, float value)
{
    switch (index)
    {
        case PreDelay: return Tamber::formatTime(0.25f * value);
        case DecayTime: return Tamber::formatTime(9.9f * value + 0.1f);
        case LowCut: return Tamber::formatFrequency(lowCutFrequency(value));
        case HiCut: return Tamber::formatFrequency(highCutFrequency(value));
        default: return ZntEffect::getParameterDisplay(index, value);
    }
}

float NomadReverbEffect::lowCutFrequency(float value) noexcept
{
    return noteFrequency(64.0f * value);
}

float NomadReverbEffect::highCutFrequency(float value) noexcept
{
    return noteFrequency(63.0f * value + 64.0f);
}

// Voice ------------------------------------------------------------------------------------------------

bool NomadReverbEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    if (frames <= 0)
        return true;
    for (int channel = 0; channel < 2; ++channel)
        if (outputs[channel] != inputs[channel])
            std::memcpy(outputs[channel] + offset, inputs[channel] + offset, sizeof(float) * static_cast<std::size_t>(frames));
    const float w = getWorkingValue(DryWet);
    core.setMix(1.0f - w, w);
    float* left = outputs[0] + offset;
    float* right = outputs[1] + offset;
    for (int i = 0; i < frames; ++i)
        core.process(left[i], right[i]);
    return true;
}

void NomadReverbEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    value = unit(value);
    switch (index)
    {
        case PreDelay: core.setPreDelay(value); break;
        case Density: core.setDensity(value); break;
        case Size: core.setSize(value); break;
        case DecayTime: core.setDecayTime(value); break;
        case Damping: core.setDamping(value); break;
        case LowCut: core.setLowCut(value); break;
        case HiCut: core.setHighCut(value); break;
        default: break;
    }
}

void NomadReverbEffect::Voice::applyAllParameters()
{
    core.setSampleRate(module->getSampleRate());
    ZntPlugin::ZntVoice::applyAllParameters();
}

void NomadReverbEffect::Voice::reset()
{
    core.clear();
    for (int index = PreDelay; index <= Damping; ++index)
        setParameter(index, getWorkingValue(index), -1.0f);
}

} // namespace Znt
