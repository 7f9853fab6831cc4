#include "modules/filters/FormantFilterEffect.h"

#include "framework/plugin/IBlockSizeBuffers.h"

#include <algorithm>
#include <cassert>
#include <functional>

namespace Znt {

namespace {

// Whether two channel ranges of frames samples share memory.
bool overlap(const float* a, const float* b, int frames) noexcept
{
    const std::less<const float*> before;
    return before(a, b + frames) && before(b, a + frames);
}

// Whether any output channel shares memory with any input channel: then writing an
// output sample could change an input sample that is still to be read.
bool outputsShareInputs(const float* const* in, float* const* out, int frames) noexcept
{
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i)
            if (overlap(out[o], in[i], frames))
                return true;
    return false;
}

// out = in + (wet - in) × mix on both channels; both inputs of a frame are read
// before either output is written, so crossed or shared channels mix correctly.
void mixInto(const float* const* in, const float* wetLeft, const float* wetRight, float* const* out, int frames,
             float mix) noexcept
{
    for (int i = 0; i < frames; ++i)
    {
        const float left = in[0][i];
        const float right = in[1][i];
        out[0][i] = (wetLeft[i] - left) * mix + left;
        out[1][i] = (wetRight[i] - right) * mix + right;
    }
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<FormantFilterEffect::FormantFilterSettings>& FormantFilterEffect::FormantFilterSettings::fields()
{
    using S = FormantFilterSettings;
    static const SettingsFields<S> table{
        field("accuracy", &S::accuracy, 0),
        field("useTwoStages", &S::useTwoStages, false),
    };
    return table;
}

// Module -------------------------------------------------------------------------------------------------

FormantFilterEffect::FormantFilterEffect(InstrumentContext* instrument, const std::string& name)
    : ModuleKit(instrument, name)
{
    setDataVersion(1);
    setSettings(std::make_unique<FormantFilterSettings>());
}

FormantFilterEffect::~FormantFilterEffect() = default;

std::string FormantFilterEffect::getParameterName(int index)
{
    switch (index)
    {
    case Start: return "Start";
    case End: return "End";
    case Morph: return "Morph";
    default: return ZntFilter::getParameterName(index);
    }
}

float FormantFilterEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Start: return 0.0f;
    case End:
    case Morph: return 1.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

std::string FormantFilterEffect::getParameterDisplay(int index, float value)
{
    if (index == Start || index == End)
        return presetForValue(value).name;
    return ZntFilter::getParameterDisplay(index, value);
}

void FormantFilterEffect::computeImpulseResponse(std::vector<float>& buffer)
{
    // Banks of its own: the voices are not touched, so this may run beside the audio thread.
    BiquadBank first, second;
    first.init(getSampleRate());
    second.init(getSampleRate());
    first.enableAll();
    second.enableAll();
    const bool twoStages = getUseTwoStages();
    updateBands(first, second, getParameter(Start), getParameter(End), getParameter(Morph), twoStages,
                usesApproximateTangent());
    for (std::size_t n = 0; n < buffer.size(); ++n)
    {
        float y = first.processSample(n == 0 ? 1.0f : 0.0f);
        if (twoStages)
            y = second.processSample(y);
        buffer[n] = y;
    }
}

// Voice ----------------------------------------------------------------------------------------------------

FormantFilterEffect::Voice::Voice(FormantFilterEffect* module) : FilterVoice(module), effect(module)
{
    firstBank.init(module->getSampleRate());
    secondBank.init(module->getSampleRate());
    firstBank.enableAll();
    secondBank.enableAll();
}

bool FormantFilterEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr && offset >= 0 && frames >= 0);
    if (dirty)
    {
        updateBands(firstBank, secondBank, getWorkingValue(Start), getWorkingValue(End), getWorkingValue(Morph),
                    twoStages, effect->usesApproximateTangent());
        dirty = false;
    }
    if (frames <= 0)
        return true;
    const float mix = getWorkingValue(DryWet);
    const float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    if (outputsShareInputs(in, out, frames))
        renderThroughScratch(in, out, frames, mix);
    else
        renderIntoOutputs(in, out, frames, mix);
    return true;
}

void FormantFilterEffect::Voice::renderThroughScratch(const float* const* in, float* const* out, int frames,
                                                      float mix) noexcept
{
    Tamber::IBlockSizeBuffers* scratch = effect->getRenderBuffers();
    const int length =
        scratch != nullptr && scratch->getNumChannels() >= 4 ? static_cast<int>(scratch->getBlockSize()) : 0;
    if (length == 0)
    {
        // No instrument to lend its scratch (a module made outside one): the input passes unfiltered.
        mixInto(in, in[0], in[1], out, frames, 0.0f);
        return;
    }
    const int used = twoStages ? 4 : 2;
    // The scratch is as long as a control block; a longer block is filtered in pieces.
    for (int done = 0; done < frames; done += length)
    {
        const int n = std::min(length, frames - done);
        for (int c = 0; c < used; ++c)
        {
            scratch->setZeroLength(c, 0);
            scratch->clearChannel(c, static_cast<std::uint32_t>(n));
        }
        float* wetLeft = scratch->getChannel(0);
        float* wetRight = scratch->getChannel(1);
        if (twoStages)
        {
            float* middleLeft = scratch->getChannel(2);
            float* middleRight = scratch->getChannel(3);
            firstBank.processAdd(in[0] + done, in[1] + done, middleLeft, middleRight, n);
            secondBank.processAdd(middleLeft, middleRight, wetLeft, wetRight, n);
        }
        else
        {
            firstBank.processAdd(in[0] + done, in[1] + done, wetLeft, wetRight, n);
        }
        const float* pieceIn[2] = {in[0] + done, in[1] + done};
        float* pieceOut[2] = {out[0] + done, out[1] + done};
        mixInto(pieceIn, wetLeft, wetRight, pieceOut, n, mix);
        for (int c = 0; c < used; ++c)
            scratch->setZeroLength(c, 0);
    }
}

void FormantFilterEffect::Voice::renderIntoOutputs(const float* const* in, float* const* out, int frames,
                                                   float mix) noexcept
{
    std::fill_n(out[0], frames, 0.0f);
    std::fill_n(out[1], frames, 0.0f);
    if (!twoStages)
    {
        firstBank.processAdd(in[0], in[1], out[0], out[1], frames);
    }
    else
    {
        Tamber::IBlockSizeBuffers* scratch = effect->getRenderBuffers();
        const int length =
            scratch != nullptr && scratch->getNumChannels() >= 2 ? static_cast<int>(scratch->getBlockSize()) : 0;
        if (length == 0)
        {
            mixInto(in, in[0], in[1], out, frames, 0.0f);
            return;
        }
        for (int done = 0; done < frames; done += length)
        {
            const int n = std::min(length, frames - done);
            for (int c = 0; c < 2; ++c)
            {
                scratch->setZeroLength(c, 0);
                scratch->clearChannel(c, static_cast<std::uint32_t>(n));
            }
            float* middleLeft = scratch->getChannel(0);
            float* middleRight = scratch->getChannel(1);
            firstBank.processAdd(in[0] + done, in[1] + done, middleLeft, middleRight, n);
            secondBank.processAdd(middleLeft, middleRight, out[0] + done, out[1] + done, n);
            for (int c = 0; c < 2; ++c)
                scratch->setZeroLength(c, 0);
        }
    }
    for (int i = 0; i < frames; ++i)
    {
        out[0][i] = (out[0][i] - in[0][i]) * mix + in[0][i];
        out[1][i] = (out[1][i] - in[1][i]) * mix + in[1][i];
    }
}

void FormantFilterEffect::Voice::setParameter(int index, float value, float previous)
{
    ZntPlugin::ZntVoice::setParameter(index, value, previous);
    if (index >= Start && index <= Morph)
        dirty = true;
}

void FormantFilterEffect::Voice::settingsChanged()
{
    const bool wanted = effect->getUseTwoStages();
    if (wanted != twoStages)
    {
        twoStages = wanted;
        dirty = true;
    }
}

void FormantFilterEffect::Voice::applyAllParameters()
{
    const float rate = effect->getSampleRate();
    firstBank.setSampleRate(rate);
    secondBank.setSampleRate(rate);
    ZntPlugin::ZntVoice::applyAllParameters();
}

void FormantFilterEffect::Voice::clearState()
{
    firstBank.clear();
    secondBank.clear();
    dirty = true;
    twoStages = effect->getUseTwoStages();
}

} // namespace Znt
