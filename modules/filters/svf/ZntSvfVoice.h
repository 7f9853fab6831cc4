#pragma once

#include "dspblocks/smoothing/Smoother.h"
#include "engine/modules/base/ZntVoice.h"
#include "modules/filters/ZntSvf.h"
#include "modules/filters/shared/FilterVoice.h"
#include "modules/filters/shared/PendingVoiceReset.h"
#include "modules/filters/svf/CytomicMixSVF.h"

#include <algorithm>
#include <cassert>

namespace Znt::Filter {

// One voice of a state-variable filter module over its core (two poles or the
// four-pole cascade), for one sine accuracy. Cutoff and resonance glide per sample,
// with the coefficients following every sample while they move; Mode, Low, Band and
// High jump. The voice reads the module's settings when it uses them. A settings
// change only marks the voice: it re-applies the weights and resets itself at the
// start of its next block, on the audio thread, never while it renders.
template <class Core, int Accuracy>
class ZntSvf::Voice : public FilterVoice<>
{
public:
    explicit Voice(ZntSvf* module) : FilterVoice<>(module), svf(module) {}

    /** Filters the block (the left channel only in mono mode), mixing with the dry input by the block's "Dry/Wet". */
    bool render(float** inputs, float** outputs, int offset, int frames) noexcept override;
    /** Cutoff and Rez get new glide targets; Mode or Low, Band and High set the weights, by the mode setting. */
    void setParameter(int index, float value, float previous) override;
    /** The weights under the new mode setting and a reset, at the start of the next block. Any thread. */
    void settingsChanged() override { pendingSettings.request(); }
    /** The modulation of a global start, then both glides snap to their targets; the states stay. */
    void applyInitialModulations() override
    {
        ZntPlugin::ZntVoice::applyInitialModulations();
        updateSmoothingCoefficients();
    }
    /** Silence in the core, glide times read again and snapped; the coefficients follow at the next block. */
    void clearState() override
    {
        filter.clear();
        updateSmoothingCoefficients();
        dirty = true;
    }

    const Core& getFilter() const noexcept { return filter; }
    const Tamber::Dsp::Smoother& getCutoff() const noexcept { return cutoff; }
    const Tamber::Dsp::Smoother& getRez() const noexcept { return rez; }
    bool isDirty() const noexcept { return dirty; }
    bool hasPendingSettingsChange() const noexcept { return pendingSettings.isPending(); }

private:
    using Sine = Tamber::Dsp::SvfSine<Accuracy>;

    // One glide step of each moving value, then the coefficients (recomputed only for a new pair).
    void updateCoefficients() noexcept
    {
        const float c = cutoff.isSettled() ? cutoff.getTarget() : cutoff.step();
        const float r = rez.isSettled() ? rez.getTarget() : rez.step();
        filter.template setCutoffAndRez<Sine>(c, r);
    }

    // Glide coefficients from the settings at the module's rate, then both glides on their targets.
    void updateSmoothingCoefficients() noexcept
    {
        const float rate = svf->getSampleRate();
        cutoff.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(svf->getCutoffDezipperTime(), rate));
        rez.setCoefficient(Tamber::Dsp::Smoother::coefficientFor(svf->getRezDezipperTime(), rate));
        cutoff.snap();
        rez.snap();
    }

    // A new target; without a glide the next block starts with one extra update, so the change lands on its first
    // sample.
    void glideTo(Tamber::Dsp::Smoother& glide, float target) noexcept
    {
        glide.setTarget(target);
        if (glide.getCoefficient() == 0.0f)
            dirty = true;
    }

    // What a settings change asks for: Mode, Low, Band, High under the current mode setting, then a reset.
    void applySettingsChange()
    {
        for (int index = Mode; index <= High; ++index)
        {
            const float value = getWorkingValue(index);
            setParameter(index, value, value);
        }
        clearState();
    }

    template <bool Moving, bool Clip, bool Mono>
    void run(const float* in0, const float* in1, float* out0, float* out1, int frames, float dryWet) noexcept
    {
        // The core runs as a local copy for the block (the outputs cannot alias it) and is written back once.
        Core core = filter;
        for (int i = 0; i < frames; ++i)
        {
            if constexpr (Moving)
            {
                const float c = cutoff.isSettled() ? cutoff.getTarget() : cutoff.step();
                const float r = rez.isSettled() ? rez.getTarget() : rez.step();
                core.template setCutoffAndRez<Sine>(c, r);
            }
            if constexpr (Mono)
            {
                const float x = in0[i];
                const float y = Clip ? core.processSampleClipped(x) : core.processSample(x);
                out0[i] = (y - x) * dryWet + x;
            }
            else
            {
                // Both inputs are read before an output is written: they may be the same memory.
                // The channels run as the two lanes of one register.
                using Lanes = typename Core::Lanes;
                const Lanes x(in0[i], in1[i]);
                const Lanes y = Clip ? core.processStereoLanesClipped(x) : core.processStereoLanes(x);
                ((y - x) * Lanes(dryWet) + x).store(out0[i], out1[i]);
            }
        }
        filter = core;
    }

    template <bool Moving>
    void runBlock(bool clip, bool mono, const float* in0, const float* in1, float* out0, float* out1, int frames,
                  float dryWet) noexcept
    {
        if (mono)
        {
            if (clip)
                run<Moving, true, true>(in0, in1, out0, out1, frames, dryWet);
            else
                run<Moving, false, true>(in0, in1, out0, out1, frames, dryWet);
        }
        else if (clip)
        {
            run<Moving, true, false>(in0, in1, out0, out1, frames, dryWet);
        }
        else
        {
            run<Moving, false, false>(in0, in1, out0, out1, frames, dryWet);
        }
    }

    ZntSvf* svf;
    Core filter;
    bool dirty = false;
    Tamber::Dsp::Smoother cutoff; // normalised frequency, cycles per sample
    Tamber::Dsp::Smoother rez;    // resonance, 0..0.999
    PendingVoiceReset pendingSettings;
};

template <class Core, int Accuracy>
bool ZntSvf::Voice<Core, Accuracy>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    if (pendingSettings.take())
        applySettingsChange();
    const float dryWet = getWorkingValue(DryWet);
    if (dirty)
    {
        dirty = false;
        updateCoefficients();
    }
    // While both glides rest the per-sample update gives the same pair every sample: it
    // runs once here (the pair a glide settled on at the last block end comes in now).
    const bool moving = !cutoff.isSettled() || !rez.isSettled();
    if (!moving)
        updateCoefficients();
    const bool clip = svf->isInternalClipping();
    const bool mono = svf->isMonoInput();
    const float* in0 = inputs[0] + offset;
    const float* in1 = inputs[1] + offset;
    float* out0 = outputs[0] + offset;
    float* out1 = outputs[1] + offset;
    if (moving)
        runBlock<true>(clip, mono, in0, in1, out0, out1, frames, dryWet);
    else
        runBlock<false>(clip, mono, in0, in1, out0, out1, frames, dryWet);
    if (mono)
        std::copy(out0, out0 + frames, out1);

    // Checked once per block, so a glide always covers whole blocks.
    if (moving)
    {
        if (!cutoff.isSettled())
            cutoff.settle();
        if (!rez.isSettled())
            rez.settle();
    }
    return true;
}

template <class Core, int Accuracy>
void ZntSvf::Voice<Core, Accuracy>::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    switch (index)
    {
    case Cutoff: glideTo(cutoff, cutoffFrequency(value) * svf->getInverseSampleRate()); break;
    case Rez: glideTo(rez, resonanceFor(value)); break;
    case Mode:
        if (!svf->isManualMode())
        {
            // A value that names no row keeps the weights.
            if (const int mode = modeIndexFor(value); mode >= 0)
            {
                const MixRow& row = modeRow(mode);
                filter.setMix(row.low, row.band, row.high);
            }
        }
        break;
    case Low:
        if (svf->isManualMode())
            filter.setMixLow(2.0f * value - 1.0f);
        break;
    case Band:
        if (svf->isManualMode())
            filter.setMixBand(2.0f * value - 1.0f);
        break;
    case High:
        if (svf->isManualMode())
            filter.setMixHigh(2.0f * value - 1.0f);
        break;
    default: break;
    }
}

template <class Core>
Tamber::IVoiceManager* ZntSvf::createVoicesOf()
{
    const int outputs = getNumOutputs();
    switch (getAccuracy())
    {
    case 0: return makeVoiceManager<Voice<Core, 0>>(this, outputs);
    case 1: return makeVoiceManager<Voice<Core, 1>>(this, outputs);
    case 2: return makeVoiceManager<Voice<Core, 2>>(this, outputs);
    case 3: return makeVoiceManager<Voice<Core, 3>>(this, outputs);
    case 4: return makeVoiceManager<Voice<Core, 4>>(this, outputs);
    default: return nullptr;
    }
}

} // namespace Znt::Filter
