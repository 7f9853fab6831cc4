#pragma once

#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/ZntVoice.h"
#include "modules/filters/XPanderFilterEffect.h"
#include "modules/filters/shared/FilterVoice.h"
#include "modules/filters/shared/PendingVoiceReset.h"

#include <cassert>

namespace Znt {

// One voice of the XPander filter over one form of its core. Cutoff, resonance, morph
// and Dry/Wet glide per host sample; each block runs the one loop that steps only what
// still moves, so a resting voice costs the ladder alone. Changed mode rows are mixed
// again at the next block (or per sample while the morph moves). A settings change only
// marks the voice: new glide times reach it at the start of its next block, on the
// audio thread, never while it renders.
template <class Core>
class XPanderFilterEffect::Voice : public Filter::FilterVoice<ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>>
{
    using Base = Filter::FilterVoice<ZntEffect::VoiceWithDryWetDezipper<ZntPlugin::ZntVoice>>;
    using Row = Tamber::Dsp::XPanderRow;

public:
    explicit Voice(XPanderFilterEffect* module) : Base(module), effect(module) { updateSmoothingCoefficients(); }

    /** Filters the block, mixing with the dry input by the gliding "Dry/Wet". */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Dry/Wet, Cutoff, Rez and Morph get new glide targets; Mode and SecondMode pick rows. */
    void setParameter(int index, float value, float previous) override;
    /** New glide times and Dry/Wet snapped, at the start of the next block; the filter keeps ringing. Any thread. */
    void settingsChanged() override { pendingSettings.request(); }
    /** The modulation of a global start, then every glide on its target and silence in the core. */
    void applyInitialModulations() override
    {
        ZntPlugin::ZntVoice::applyInitialModulations();
        snapSmoothers();
        filter.clearState();
    }
    /** Silence in the core, every glide on its target, the coefficients of the targets. */
    void clearState() override
    {
        filter.clearState();
        snapSmoothers();
    }

    const Core& getFilter() const noexcept { return filter; }
    const Tamber::Dsp::Smoother& getCutoff() const noexcept { return cutoff; }
    const Tamber::Dsp::Smoother& getRez() const noexcept { return rez; }
    const Tamber::Dsp::Smoother& getMorph() const noexcept { return morph; }
    const Row& getMixedRow() const noexcept { return mixedRow; }
    const Row& getRowA() const noexcept { return *rowA; }
    const Row& getRowB() const noexcept { return *rowB; }
    bool areRowsChanged() const noexcept { return rowsChanged; }

private:
    static float valueOf(Tamber::Dsp::Smoother& glide) noexcept
    {
        return glide.isSettled() ? glide.getTarget() : glide.step();
    }

    // Glide coefficients from the settings at the module's rate; Dry/Wet snaps to the voice's value.
    void updateSmoothingCoefficients() noexcept
    {
        const float rate = effect->getSampleRate();
        morph.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(effect->getMorphSmoothingTimeMs(), rate));
        cutoff.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(effect->getCutoffSmoothingTimeMs(), rate));
        rez.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(effect->getRezSmoothingTimeMs(), rate));
        snapDryWet();
    }

    void snapDryWet() noexcept
    {
        this->mixCoefficient =
            Tamber::Dsp::Smoother::coefficientFor(effect->getDryWetSmoothingTimeMs(), effect->getSampleRate());
        this->mix = this->mixTarget = this->getWorkingValue(DryWet);
        this->settled = true;
    }

    // Every glide on its target, the core's coefficients from the targets.
    void snapSmoothers() noexcept
    {
        cutoff.snap();
        rez.snap();
        morph.snap();
        filter.updateCoefficients(cutoff.getTarget(), rez.getTarget());
        snapDryWet();
    }

    void mixModeRows(float position) noexcept
    {
        for (std::size_t i = 0; i < mixedRow.size(); ++i)
            mixedRow[i] = (*rowA)[i] + ((*rowB)[i] - (*rowA)[i]) * position;
    }

    template <bool RampCutoffRez, bool RampMorph, bool RampDryWet>
    void processBlock(const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count) noexcept;
    void processBlockSettled(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                             int count) noexcept;

    XPanderFilterEffect* effect;
    Core filter;
    bool rowsChanged = true;
    Row mixedRow{};
    const Row* rowA = &modeTable[0];
    const Row* rowB = &modeTable[0];
    Tamber::Dsp::Smoother cutoff; // normalised frequency, cycles per host sample, at most 0.49
    Tamber::Dsp::Smoother rez;    // 0..1
    Tamber::Dsp::Smoother morph;  // 0 the first row, 1 the second
    Filter::PendingVoiceReset pendingSettings;
};

template <class Core>
template <bool RampCutoffRez, bool RampMorph, bool RampDryWet>
void XPanderFilterEffect::Voice<Core>::processBlock(const float* inLeft, const float* inRight, float* outLeft,
                                                    float* outRight, int count) noexcept
{
    using T = VSimd<float, 2>;
    // Rows changed while the morph rests are mixed once; a moving morph mixes them per sample.
    if constexpr (!RampMorph)
    {
        if (rowsChanged)
        {
            mixModeRows(morph.getTarget());
            rowsChanged = false;
        }
    }
    const float fixedMix = this->mixTarget;
    for (int i = 0; i < count; ++i)
    {
        if constexpr (RampCutoffRez)
        {
            const float c = valueOf(cutoff);
            const float r = valueOf(rez);
            filter.updateCoefficients(c, r);
        }
        if constexpr (RampMorph)
            mixModeRows(valueOf(morph));
        // Read before written: the input and output may be the same buffers.
        const T x(inLeft[i], inRight[i]);
        const T y = filter.processSample(mixedRow, x);
        const float m = RampDryWet ? this->nextMix() : fixedMix;
        const T out = x + (y - x) * T(m);
        outLeft[i] = out[0];
        outRight[i] = out[1];
    }
}

template <class Core>
void XPanderFilterEffect::Voice<Core>::processBlockSettled(const float* inLeft, const float* inRight, float* outLeft,
                                                           float* outRight, int count) noexcept
{
    using T = VSimd<float, 2>;
    // The state and the row (folded into the block's coefficients) stay in local copies
    // for the whole block (the outputs cannot alias them) and the state is written back once.
    Core local = filter;
    const Tamber::Dsp::XPanderMix mix = local.mixFor(mixedRow);
    const bool dryWetSettled = this->settled;
    const float fixedMix = this->mixTarget;
    for (int i = 0; i < count; ++i)
    {
        const T x(inLeft[i], inRight[i]);
        const T y = local.processSample(mix, x);
        const float m = dryWetSettled ? fixedMix : this->nextMix();
        const T out = x + (y - x) * T(m);
        outLeft[i] = out[0];
        outRight[i] = out[1];
    }
    filter = local;
}

template <class Core>
bool XPanderFilterEffect::Voice<Core>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    if (pendingSettings.take())
        updateSmoothingCoefficients();
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    const bool coefficientsMove = !cutoff.isSettled() || !rez.isSettled();
    const bool morphMoves = !morph.isSettled();
    const bool dryWetMoves = !this->settled;
    if (coefficientsMove)
    {
        if (morphMoves)
        {
            if (dryWetMoves)
                processBlock<true, true, true>(inLeft, inRight, outLeft, outRight, frames);
            else
                processBlock<true, true, false>(inLeft, inRight, outLeft, outRight, frames);
        }
        else if (dryWetMoves)
        {
            processBlock<true, false, true>(inLeft, inRight, outLeft, outRight, frames);
        }
        else
        {
            processBlock<true, false, false>(inLeft, inRight, outLeft, outRight, frames);
        }
    }
    else if (morphMoves)
    {
        if (dryWetMoves)
            processBlock<false, true, true>(inLeft, inRight, outLeft, outRight, frames);
        else
            processBlock<false, true, false>(inLeft, inRight, outLeft, outRight, frames);
    }
    else
    {
        if (rowsChanged)
        {
            mixModeRows(morph.getTarget());
            rowsChanged = false;
        }
        processBlockSettled(inLeft, inRight, outLeft, outRight, frames);
    }

    // Checked once per block, so a glide always covers whole blocks.
    if (!this->settled)
        this->settleMix();
    if (!morph.isSettled())
        morph.settle();
    if (!cutoff.isSettled())
        cutoff.settle();
    if (!rez.isSettled())
        rez.settle();
    return true;
}

template <class Core>
void XPanderFilterEffect::Voice<Core>::setParameter(int index, float value, float previous)
{
    Base::setParameter(index, value, previous);
    switch (index)
    {
    case Cutoff:
    {
        float n = cutoffFrequency(value) * effect->getInverseSampleRate();
        if (n > 0.49f)
            n = 0.49f;
        cutoff.setTarget(n);
        break;
    }
    case Rez: rez.setTarget(value); break;
    case Mode:
        rowA = &modeTable[static_cast<std::size_t>(modeIndexFor(value))];
        rowsChanged = true;
        break;
    case SecondMode:
        rowB = &modeTable[static_cast<std::size_t>(modeIndexFor(value))];
        rowsChanged = true;
        break;
    case Morph: morph.setTarget(value); break;
    default: break;
    }
}

} // namespace Znt
