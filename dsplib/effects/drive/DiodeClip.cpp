/*
 * Turns the input into a square wave that follows it and blends that with the dry signal.
 * Normalised parameter values become filter designs, square settings and levels in applyParameter,
 * and setStreamInfo sends them through it again once the sample rate is set. A call to process is
 * cut into pieces that fit the scratch buffers; in a piece the signal passes two input
 * high-passes, the squarer and two output filters before the mix. The buffers and their length are
 * made in setStreamInfo, so it must run before process.
 */
#include "dsplib/effects/drive/DiodeClip.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "dsplib/core/kxParameterTypes.h"
#include "dsplib/core/kxStereoBlock.h"
#include "dsplib/effects/kit/BlockChunks.h"
#include "dsplib/effects/kit/EffectParameterTypes.h"

namespace Fenn::Q7M {

namespace {

const kxParameterTypeFloat inHighpassType("%.0f", "Hz", 200.0f, 800.0f);
const kxParameterTypeFloat outHighpassType("%.0f", "Hz", 1000.0f, 4000.0f);
const kxParameterTypeFloat outLowpassType("%.0f", "Hz", 1000.0f, 12000.0f);
using EffectParameterTypes::onOffType;
const kxParameterTypedB diodeClipLevelType("%+.1f", "dB", -100.0f, 12.0f, "-Inf");

const kxParameterInfo diodeParameters[DiodeClip::NumParameters] = {
    {"InHP", "Input HP", &inHighpassType, "", 0, 0, 0.5f, 0},
    {"EnvRate", "Env Speed", &kxParameterTypePercent::shared(), "", 1, 0, 0.5f, 0},
    {"OutHP", "Output HP", &outHighpassType, "", 2, 0, 0.33333f, 0},
    {"OutLP", "Output LP", &outLowpassType, "", 3, 0, 0.4545f, 0},
    {"Wide", "Wide", &onOffType, "", 4, 0, 0.0f, 0},
    {"Solo", "Solo", &onOffType, "", 5, 0, 0.0f, 0},
    {"Oversampling", "Oversampling", &onOffType, "", 6, 0, 1.0f, 0},
    {"Level", "Level", &diodeClipLevelType, "", 7, 0, 0.5f, 0},
};

} // namespace

DiodeClip::DiodeClip(kxDSP_Parent* parent_, kxStreamInfo* info) : DispatchedEffect(parent_, info)
{
    initParameters(diodeParameters, NumParameters, NumParameters);
}

bool DiodeClip::setStreamInfo(kxStreamInfo* info)
{
    // The base goes first, because the tail, the filters and the square below are set from
    // sampleRate.
    Q7Effect::setStreamInfo(info);
    // One second counted in frames: 48000 at 48 kHz.
    tailLength = static_cast<std::int64_t>(sampleRate);
    // One spare value, as the wet path has always had; resized only when the block
    // size changes, so a reset of an unchanged stream allocates nothing.
    const kxStreamInfo* stream = getStreamInfo();
    // At least 1, even without stream info or with a block size of 0, so that a piece has room for
    // a frame.
    pieceLength = std::max(1, stream ? stream->blockSize : 1);
    scratchLeft.resize(static_cast<std::size_t>(pieceLength) + 1);
    scratchRight.resize(static_cast<std::size_t>(pieceLength) + 1);
    // resize initialises only the values it adds, so the old contents are cleared here.
    std::fill(scratchLeft.begin(), scratchLeft.end(), 0.0f);
    std::fill(scratchRight.begin(), scratchRight.end(), 0.0f);
    for (EQBand& band : bands)
    {
        band.setSampleRate(sampleRate);
        // Smoothing is off while the parameters are re-applied, so that the filters start at their
        // new designs; it is switched on again for later changes.
        band.setSmoothing(false);
    }
    // The rate must be set before the parameters: setEnvelopeSpeed divides by it.
    squarer.setSampleRate(sampleRate);
    reapplyParameters(NumParameters);
    for (EQBand& band : bands)
        band.setSmoothing(true);
    squarer.rest();
    // wetTarget now holds the re-applied Level, so the wet signal starts there without a fade-in.
    wetLevel = wetTarget;
    return true;
}

void DiodeClip::applyParameter(std::int64_t index, float value)
{
    const float x = value;
    switch (index)
    {
    case InHP:
    {
        // A fraction of half the sample rate: 480 Hz at 48 kHz gives 0.02. Both input bands take
        // the same corner.
        const float w = normalisedFrequency(inHighpassType.normalisedToValue(x));
        bands[InputA].design(EQBand::FirstOrderHighpass, true, w, 1.414f, 0.0f);
        bands[InputB].design(EQBand::Highpass, true, w, 1.111f, 0.0f);
        break;
    }
    case EnvRate: squarer.setEnvelopeSpeed(x); break;
    case OutHP:
        bands[OutputHighpass].design(EQBand::Highpass, true, normalisedFrequency(outHighpassType.normalisedToValue(x)),
                                     1.414f, 0.0f);
        break;
    case OutLP:
        bands[OutputLowpass].design(EQBand::FirstOrderLowpass, true,
                                    normalisedFrequency(outLowpassType.normalisedToValue(x)), 1.414f, 0.0f);
        break;
    case Wide: wide = x > 0.5f; break;
    case Solo: dryLevel = x > 0.5f ? 0.0f : 1.0f; break;
    case Oversampling: squarer.setOversampling(x > 0.5f); break;
    // A squared taper in linear gain: 0 gives 0, 0.5 gives 2.5 and 1 gives 10. processPiece glides
    // wetLevel towards it.
    case Level: wetTarget = 10.0f * x * x; break;
    default: break;
    }
}

void DiodeClip::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                        std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    assert(!scratchLeft.empty());
    if (!updateSilenceTail(flags, numSamples))
    {
        // The envelopes drop to 1e-8, so returning sound does not begin with the amplitude of the
        // old square.
        squarer.rest();
        return;
    }
    // The scratch buffers hold one block: a longer call is processed in pieces, never
    // past their end.
    forEachPiece(numSamples, pieceLength, [&](std::int64_t first, std::int32_t count) {
        processPiece(io.in(0) + first, io.in(1) + first, io.out(0) + first, io.out(1) + first, count);
    });
}

// n must not exceed pieceLength, the room in the scratch buffers.
void DiodeClip::processPiece(const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    float* wetL = scratchLeft.data();
    float* wetR = scratchRight.data();
    // A broken sample must not reach the filters, where it would stay.
    for (int i = 0; i < n; ++i)
    {
        // The wet path works on copies, which leaves the input untouched for the dry mix below.
        wetL[i] = finiteOrZero(inL[i]);
        wetR[i] = finiteOrZero(inR[i]);
    }
    // Each pair of bands runs as one chain, bit for bit as one band after the other, so
    // that their feedback loops overlap.
    EQBand* const input[] = {&bands[InputA], &bands[InputB]};
    EQBand* const output[] = {&bands[OutputHighpass], &bands[OutputLowpass]};
    EQBand::processChain(input, 2, wetL, wetR, n);
    // Placed between the chains: the input high-passes decide what steers the polarity, and the
    // output filters must see the finished square.
    squarer.processBlock(wetL, wetR, n);
    EQBand::processChain(output, 2, wetL, wetR, n);

    // Inverting the right side widens the image; where both wet channels are equal, they cancel in
    // a mono sum.
    const float side = wide ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i)
    {
        wetLevel += (wetTarget - wetLevel) * smoothingStep;
        // Both input samples are read before the output that could overwrite them is stored, so
        // the mix also works in place.
        const float l = inL[i] * dryLevel + wetL[i] * wetLevel;
        outR[i] = inR[i] * dryLevel + side * wetR[i] * wetLevel;
        outL[i] = l;
    }
    // Settled, the level is exact: a fade to 0 ends in silence, not in denormals.
    if (std::abs(wetTarget - wetLevel) < 1e-9f)
        wetLevel = wetTarget;
    squarer.flushAverages();
}

} // namespace Fenn::Q7M
