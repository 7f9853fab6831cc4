#include "dsplib/effects/eq/KillEQ.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dspblocks/filters/BandSplitterPair.h"
#include "dspblocks/simd/VSimd.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeString switchType("Thru|Kill", -1);
const kxParameterTypedB gainType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");
const kxParameterTypeExp lowFreqType("Hz", nullptr, 50.0f, 800.0f);
const kxParameterTypeExp highFreqType("Hz", nullptr, 500.0f, 8000.0f);
const kxParameterTypeCutBoost killEQOutputType(20.0f);

// Output's default lies a hair above the centre, so that the band gains at 0.5 come
// out a touch above unity.
const kxParameterInfo killParameters[KillEQ::NumParameters] = {
    {"Low", "Low", &switchType, "", 0, 0, 0.0f, 0},
    {"Mid", "Mid", &switchType, "", 1, 0, 0.0f, 0},
    {"High", "High", &switchType, "", 2, 0, 0.0f, 0},
    {"LowGain", "Low Gain", &gainType, "", 3, 0, 0.5f, 0},
    {"LowFreq", "Low Freq", &lowFreqType, "", 4, 0, 0.5f, 0},
    {"MidGain", "Mid Gain", &gainType, "", 5, 0, 0.5f, 0},
    {"HighFreq", "High Freq", &highFreqType, "", 6, 0, 0.5f, 0},
    {"HighGain", "High Gain", &gainType, "", 7, 0, 0.5f, 0},
    {"FreqOffset", "Freq Offset", &kxParameterTypeBiPercent::shared(), "", 8, 0, 0.5f, 0},
    {"Output", "Output", &killEQOutputType, "", 9, 0, 0.5001f, 0},
};

constexpr KillEQ::Parameter gainOf[3] = {KillEQ::LowGain, KillEQ::MidGain, KillEQ::HighGain};

using Doubles = VSimd<double, 2>;
using Floats = VSimd<float, 2>;

} // namespace

KillEQ::KillEQ(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(killParameters, NumParameters, NumParameters);
}

bool KillEQ::setStreamInfo(kxStreamInfo* info)
{
    Q7Effect::setStreamInfo(info);
    for (BandSplitter* s : {&lowLeft, &highLeft, &lowRight, &highRight})
        s->reset();
    reapplyParameters(NumParameters);
    applyCrossovers();
    changeCounter = appliedCounter = 0;
    for (auto& g : gains)
        g.jump();
    gliding = false;
    return true;
}

void KillEQ::applyParameter(std::int64_t index, float /*value*/)
{
    switch (index)
    {
    case Low:
    case Mid:
    case High: setParameter(gainOf[index], getParameter(gainOf[index])); break;
    case LowGain: applyGain(0); break;
    case MidGain: applyGain(1); break;
    case HighGain: applyGain(2); break;
    case LowFreq: applyCrossover(0); break;
    case HighFreq: applyCrossover(1); break;
    case FreqOffset:
        setParameter(LowFreq, getParameter(LowFreq));
        setParameter(HighFreq, getParameter(HighFreq));
        break;
    case Output:
        output = 0.4f * std::exp(4.60517f * getParameter(Output));
        for (const Parameter g : gainOf)
            setParameter(g, getParameter(g));
        break;
    default: break;
    }
    gliding = true;
}

void KillEQ::applyGain(int band) noexcept
{
    // The switch reads "Kill" from 0.5 on, but only mutes above it.
    const float x = getParameter(gainOf[band]);
    gains[band].target = getParameter(band) > 0.5f ? 0.0f : output * x * x;
}

void KillEQ::applyCrossover(int which) noexcept
{
    // The offset may carry the position past either end of the range: up to 256 times
    // the frequency either way, then held below 0.9 of Nyquist here and above the
    // splitter's own floor.
    const float position = getParameter(FreqOffset) * 4.0f - 2.0f + getParameter(which == 0 ? LowFreq : HighFreq);
    const float hz = (which == 0 ? lowFreqType : highFreqType).normalisedToValue(position);
    crossover[which] = std::min(0.9f, 2.0f * hz / sampleRate);
    ++changeCounter;
}

void KillEQ::applyCrossovers() noexcept
{
    lowLeft.setCutoff(crossover[0]);
    lowRight.setCutoff(crossover[0]);
    highLeft.setCutoff(crossover[1]);
    highRight.setCutoff(crossover[1]);
}

void KillEQ::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                     std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(flags, numSamples))
    {
        // Changes made in silence are heard at once when sound returns.
        for (auto& g : gains)
            g.jump();
        gliding = false;
        return;
    }
    // Crossover moves take effect at block starts, without a glide.
    if (changeCounter != appliedCounter)
    {
        appliedCounter = changeCounter;
        applyCrossovers();
    }
    if (gliding)
    {
        gliding = false;
        for (auto& g : gains)
            gliding = g.startBlock(smoothingStep) || gliding;
    }

    // Both channels in one register per history: the left and right splitters of a
    // crossover share their cutoff, and every lane does the scalar splitter's arithmetic.
    const auto [inL, inR, outL, outR] = io.stereo();
    BandSplitterPair high(highLeft, highRight);
    BandSplitterPair low(lowLeft, lowRight);
    BlockSmoothedValue glides[3] = {gains[0], gains[1], gains[2]};
    for (std::int64_t i = 0; i < numSamples; ++i)
    {
        for (auto& g : glides)
            g.advance();
        // A broken sample would ring in the crossovers for good.
        const Doubles input =
            Doubles(static_cast<double>(finiteOrZero(inL[i])), static_cast<double>(finiteOrZero(inR[i]))) +
            Doubles(1e-8);
        const BandSplitterPair::Bands a = high.process(input);
        const BandSplitterPair::Bands b = low.process(widen(narrow(a.low)));
        const Floats y = narrow(a.high) * Floats(glides[2].current) + narrow(b.high) * Floats(glides[1].current) +
                         narrow(b.low) * Floats(glides[0].current);
        outR[i] = y[1];
        outL[i] = y[0];
    }
    high.store(highLeft, highRight);
    low.store(lowLeft, lowRight);
    for (int band = 0; band < 3; ++band)
        gains[band] = glides[band];
}

} // namespace Fenn::Q7M
