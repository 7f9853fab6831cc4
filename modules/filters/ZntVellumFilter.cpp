/*
 * Runs the Vellum filters over interchangeable kernels, with a Layout telling which parameter
 * index plays which role. In a voice, setParameter stores cutoff and Q and marks them dirty, while
 * toggle and tap are taken over directly; render then updates the coefficients if needed and
 * filters the block. The impulse response uses a separate kernel set up from the stored values, so
 * drawing it leaves the voices' state alone. Concepts decide at compile time which setters a
 * kernel receives.
 */
#include "modules/filters/ZntVellumFilter.h"

// The filters' headers declare the instances below extern: the declarations must come
// first in whatever unity batch this file lands in (clang refuses them after the
// definitions).
#include "modules/filters/ZntVellumDiodeFilter.h"
#include "modules/filters/ZntVellumKorg35Filter.h"
#include "modules/filters/ZntVellumSVFFilter.h"
#include "modules/filters/ZntVellumTarrowFilter.h"
#include "modules/filters/ZntVellumVa1Filter.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/shared/CutoffNotes.h"
#include "modules/filters/kernels/VellumDiodeKernel.h"
#include "modules/filters/kernels/VellumKorg35Kernel.h"
#include "modules/filters/kernels/VellumLadderKernel.h"
#include "modules/filters/kernels/VellumSvfKernel.h"
#include "modules/filters/kernels/VellumVa1Kernel.h"

#include <cassert>

namespace Znt::Filter {

namespace {

// The switches the kernels of the family take, and how each reads its resonance.
template <class Kernel>
concept TakesBassCompensation = requires(Kernel k)
{
    // Only checked for validity, never run. A kernel whose setter is renamed still compiles, but
    // its toggle then silently does nothing.
    k.setBassCompensation(0.0f);
};
template <class Kernel>
concept TakesSem = requires(Kernel k)
{
    k.setSemEnabled(true);
};
template <class Kernel>
concept TakesResonance = requires(Kernel k)
{
    // Kernels that fail this two-argument test are given the cutoff alone, and Q is ignored.
    k.setParameters(100.0f, 1.0f);
};

/** Q 1 to 10 of a normalised "Rez". */
float qOf(float rez) noexcept
{
    // Rez 0 gives Q 1, 0.5 gives 5.5 and 1 gives 10.
    return 9.0f * rez + 1.0f;
}

} // namespace

// Module -------------------------------------------------------------------------------------------------

ZntVellumFilter::ZntVellumFilter(InstrumentContext* instrument, const std::string& name, const Layout& shape)
    : ZntFilter(instrument, name), layout(shape)
{
    // The Layout was copied above, but its tap span and toggle name still point at the caller's
    // data, which must outlive the module; the modules pass static arrays and literals.
    setDataVersion(1);
}

std::string ZntVellumFilter::getParameterName(int index)
{
    if (index == Cutoff)
        return "Cutoff";
    // A role the module lacks has index -1, which matches no real parameter, so the comparisons
    // here need no extra test.
    if (index == layout.rez)
        return "Rez";
    if (index == layout.toggle)
        return layout.toggleName;
    if (index == layout.output)
        return "Output";
    return ZntFilter::getParameterName(index);
}

float ZntVellumFilter::getParameterDefaultValue(int index)
{
    if (index == Cutoff)
        return 0.5f;
    // The module's own parameters after Cutoff start at 0, which means Q 1 and the first tap.
    if (index > Cutoff && index < layout.numParameters)
        return 0.0f;
    return ZntFilter::getParameterDefaultValue(index);
}

std::string ZntVellumFilter::getParameterDisplay(int index, float value)
{
    if (index == Cutoff)
        return Tamber::formatFrequency(cutoffToFrequency(value));
    // The index is used unchecked: it relies on tapOf staying in range and on the layout naming at
    // least one tap.
    if (index == layout.output)
        return layout.taps[static_cast<std::size_t>(tapOf(value))];
    // A toggle that is no switch, such as Bass Comp, falls through to the base class text.
    if (index == layout.toggle && layout.toggleIsSwitch)
        return Tamber::Dsp::switchIsOn(value) ? "ON" : "OFF";
    return ZntFilter::getParameterDisplay(index, value);
}

float ZntVellumFilter::cutoffToFrequency(float value)
{
    // Display, voices and impulse response all convert here, so they agree on the frequency. A
    // value of 0.5 is note 63.5.
    return cutoffNoteToFrequency(value, 0.0f);
}

std::int64_t ZntVellumFilter::tapOf(float value) const noexcept
{
    // A script may set any value: beyond 0..1 it selects the nearest end, so a voice always has a tap to write.
    return static_cast<std::int64_t>(Tamber::Dsp::selectorIndex(value, layout.taps.size()));
}

template <class Kernel>
void ZntVellumFilter::setUpKernel(Kernel& kernel, float cutoff, float q, float toggle)
{
    // The untaken branch is discarded at compile time, so a kernel need not have the setters it
    // does not support.
    if constexpr (TakesResonance<Kernel>)
        kernel.setParameters(cutoff, q);
    else
        kernel.setParameters(cutoff);
    if constexpr (TakesBassCompensation<Kernel>)
        kernel.setBassCompensation(toggle);
    if constexpr (TakesSem<Kernel>)
        kernel.setSemEnabled(Tamber::Dsp::switchIsOn(toggle));
}

template <class Kernel>
void ZntVellumFilter::fillImpulseResponse(std::vector<float>& buffer)
{
    // The unit sample is written to buffer[0] unconditionally below, so an empty buffer has to
    // leave here.
    if (buffer.empty())
        return;
    Kernel kernel;
    // The rate goes in first, because setUpKernel passes the cutoff in Hz and no sample rate.
    kernel.reset(getSampleRate());
    // A module without a Rez or toggle parameter uses 0, so Q is 1. Output has no such fallback:
    // each layout must supply its index.
    const float rez = layout.rez >= 0 ? getParameter(layout.rez) : 0.0f;
    const float toggle = layout.toggle >= 0 ? getParameter(layout.toggle) : 0.0f;
    setUpKernel(kernel, cutoffToFrequency(getParameter(Cutoff)), qOf(rez), toggle);
    kernel.withTap(tapOf(getParameter(layout.output)), [&](auto step) {
        // Both lanes get the impulse, but only the first is kept. The steps must run in order,
        // since each one advances the kernel's state.
        buffer[0] = step(StereoLanes(1.0f))[0];
        for (std::size_t i = 1; i < buffer.size(); ++i)
            buffer[i] = step(StereoLanes(0.0f))[0];
    });
}

// Voices ---------------------------------------------------------------------------------------------------

template <class Kernel>
bool ZntVellumFilter::Voice<Kernel>::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    // Several cutoff or Rez changes between two blocks cost one recalculation. The flag starts
    // true, so the first block sets the coefficients even if no parameter was changed.
    if (coefficientsDirty)
    {
        applyCoefficients();
        coefficientsDirty = false;
    }
    // Read once, so the mix is constant within a block.
    const float wet = getWorkingValue(DryWet);
    const float* inLeft = inputs[0] + offset;
    const float* inRight = inputs[1] + offset;
    float* outLeft = outputs[0] + offset;
    float* outRight = outputs[1] + offset;
    // One loop per tap: the tap is not looked at per frame. The kernel runs as a local
    // copy written back once, so that its state stays in registers (the outputs cannot
    // alias the copy).
    Kernel local = kernel;
    local.withTap(tap, [&](auto step) {
        for (int i = 0; i < frames; ++i)
        {
            // Inputs may be the output buffers: read both before writing.
            const StereoLanes x(inLeft[i], inRight[i]);
            // Wet 0 returns the input and 1 the filtered signal: input 1.0, filtered 0.2 and wet
            // 0.25 give 0.8. The step runs even at wet 0, so the filter state keeps following the
            // input.
            const StereoLanes out = x + (step(x) - x) * wet;
            out.store(outLeft[i], outRight[i]);
        }
    });
    // This replaces the whole kernel, so a setter called on it while the loop runs would have its
    // change overwritten.
    kernel = local;
    return true;
}

template <class Kernel>
void ZntVellumFilter::Voice<Kernel>::applyCoefficients() noexcept
{
    // Unlike setUpKernel, this leaves the toggle out: setParameter has already handed it to the
    // kernel.
    if constexpr (TakesResonance<Kernel>)
        kernel.setParameters(fc, q);
    else
        kernel.setParameters(fc);
}

template <class Kernel>
void ZntVellumFilter::Voice<Kernel>::setParameter(int index, float value, float previous)
{
    // The base class sees every change, including those with no branch below, such as DryWet,
    // which render reads back as a working value.
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    const Layout& layout = filter->getLayout();
    if (index == Cutoff)
    {
        fc = cutoffToFrequency(value);
        coefficientsDirty = true;
    }
    else if (index == layout.rez)
    {
        q = qOf(value);
        coefficientsDirty = true;
    }
    else if (index == layout.toggle)
    {
        // Goes straight to the kernel without marking the coefficients dirty. For a kernel with
        // neither setter this branch is empty.
        if constexpr (TakesBassCompensation<Kernel>)
            kernel.setBassCompensation(value);
        if constexpr (TakesSem<Kernel>)
            kernel.setSemEnabled(Tamber::Dsp::switchIsOn(value));
    }
    else if (index == layout.output)
    {
        // render picks its loop from the tap once per block, so a new tap is heard from the next
        // block on.
        tap = filter->tapOf(value);
    }
}

// These match the extern declarations in the module headers. A new kernel needs a line both here
// and in the response group below, or its module will not link.
template class ZntVellumFilter::Voice<VellumVa1Kernel>;
template class ZntVellumFilter::Voice<VellumSvfKernel>;
template class ZntVellumFilter::Voice<VellumKorg35Kernel>;
template class ZntVellumFilter::Voice<VellumLadderKernel>;
template class ZntVellumFilter::Voice<VellumDiodeKernel>;
template void ZntVellumFilter::fillImpulseResponse<VellumVa1Kernel>(std::vector<float>&);
template void ZntVellumFilter::fillImpulseResponse<VellumSvfKernel>(std::vector<float>&);
template void ZntVellumFilter::fillImpulseResponse<VellumKorg35Kernel>(std::vector<float>&);
template void ZntVellumFilter::fillImpulseResponse<VellumLadderKernel>(std::vector<float>&);
template void ZntVellumFilter::fillImpulseResponse<VellumDiodeKernel>(std::vector<float>&);

} // namespace Znt::Filter
