/*
 * Folds the driven input back into -1..1 and blends it with the dry signal. render picks one of
 * four renderFrames instances per block, by "Smooth" and the oversample setting, so the frame loop
 * does not test either. The voice glides the raw Scale value, and each frame derives both the
 * drive and the compensation gain from it, which keeps the two in step. Settings reach a voice
 * through settingsChanged, which recomputes the glide coefficients and ends any glide in progress.
 */
#include "modules/effects/drive/WaveFolderEffect.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "dspblocks/simd/LaneMoves.h"
#include "framework/display/ValueTexts.h"
#include "modules/effects/shared/Decibels.h"

#include <cassert>
#include <cmath>

namespace Znt {

namespace {

// One sample through the triangle and, if asked, the rounding: 1.5 folds to 0.5, which smoothing
// raises to 0.6875.
template <bool Smoothed>
inline float fold(float x) noexcept
{
    const float folded = WaveFolderEffect::triangleFold(x);
    return Smoothed ? WaveFolderEffect::smoothShape(folded) : folded;
}

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<WaveFolderEffect::WaveFolderSettings>& WaveFolderEffect::WaveFolderSettings::fields()
{
    using S = WaveFolderSettings;
    // compensationGain is left out because it is derived; setState and reset must therefore each
    // set it after the table has done its part.
    static const SettingsFields<S> table{
        field("maxFrequency", &S::maxFrequency, 15.0f),
        field("dryWetDezipperTime", &S::dryWetDezipperTime, 50.0f),
        field("scaleDezipperTime", &S::scaleDezipperTime, 50.0f),
        field("dynamicGainCompensationDB", &S::dynamicGainCompensationDB, 0.0f, gainDecibels),
        field("oversample", &S::oversample, false),
    };
    return table;
}

bool WaveFolderEffect::WaveFolderSettings::setState(picojson::value& in)
{
    TableSettings<WaveFolderSettings>::setState(in);
    // Needs the decibel value just read, so it follows the table's setState, whose own result is
    // not passed on.
    compensationGain = decibelsToGain(dynamicGainCompensationDB);
    return true;
}

void WaveFolderEffect::WaveFolderSettings::reset()
{
    TableSettings<WaveFolderSettings>::reset();
    // The linear form of the table's default of 0 dB.
    compensationGain = 1.0f;
}

// Module -----------------------------------------------------------------------------------------------

WaveFolderEffect::WaveFolderEffect(InstrumentContext* instrument, const std::string& name) : ModuleKit(instrument, name)
{
    setSettings(std::make_unique<WaveFolderSettings>());
}

WaveFolderEffect::~WaveFolderEffect() = default;

std::string WaveFolderEffect::getParameterName(int index)
{
    switch (index)
    {
    case Scale: return "Scale";
    case Smooth: return "Smooth";
    default: return ZntEffect::getParameterName(index);
    }
}

float WaveFolderEffect::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Scale: return 0.5f;
    case Smooth: return 0.0f;
    default: return ZntEffect::getParameterDefaultValue(index);
    }
}

std::string WaveFolderEffect::getParameterDisplay(int index, float value)
{
    return index == Smooth ? Tamber::formatOnOff(value) : ZntEffect::getParameterDisplay(index, value);
}

bool WaveFolderEffect::readState(picojson::value& in, bool fullState)
{
    const bool read = CurveEffect::readState(in, fullState);
    // Raised whatever the read returned; the result is kept first and handed back unchanged.
    raiseDataVersion();
    return read;
}

void WaveFolderEffect::drawCurve(std::vector<float>& points)
{
    // Taken from the stored parameters, not from a voice's glides: the defaults give 1 + 0.5 x 15
    // = 8.5. The compensation gain is not part of the drawing.
    const float drive = 1.0f + getParameter(Scale) * folderSettings().maxFrequency;
    const bool smoothed = Tamber::Dsp::switchIsOn(getParameter(Smooth));
    const float count = static_cast<float>(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        // The phase runs from 0 up to, but not including, 4: with 8 points, point 3 lies at 1.5.
        const float phase = static_cast<float>(i * 4) / count;
        const float folded = triangleFold(Tamber::Dsp::foldQuarterWave(Tamber::Dsp::cubicQuarterWave, phase) * drive);
        points[i] = smoothed ? smoothShape(folded) : folded;
    }
}

// Voice ------------------------------------------------------------------------------------------------

bool WaveFolderEffect::Voice::render(float** inputs, float** outputs, int offset, int frames) noexcept
{
    assert(inputs != nullptr && outputs != nullptr);
    const bool smoothed = Tamber::Dsp::switchIsOn(getWorkingValue(Smooth));
    if (folder->folderSettings().oversample)
    {
        if (smoothed)
            renderFrames<true, true>(inputs, outputs, offset, frames);
        else
            renderFrames<false, true>(inputs, outputs, offset, frames);
    }
    else if (smoothed)
        renderFrames<true, false>(inputs, outputs, offset, frames);
    else
        renderFrames<false, false>(inputs, outputs, offset, frames);
    // A glide still running gets its chance to settle once per block. Once its flag is set,
    // renderFrames reads the target directly instead of stepping.
    if (!scale.settled)
        scale.settle();
    if (!settled)
        settleMix();
    return true;
}

template <bool Smoothed, bool Oversampled>
void WaveFolderEffect::Voice::renderFrames(float** inputs, float** outputs, int offset, int frames) noexcept
{
    const WaveFolderSettings& settings = folder->folderSettings();
    const float compensation = settings.compensationGain;
    for (int i = offset; i < offset + frames; ++i)
    {
        // Both glides step once per frame, before either channel is computed, so left and right
        // share the same mix and drive.
        const float m = settled ? mixTarget : nextMix();
        const float s = scale.settled ? scale.target : scale.next();
        const float drive = 1.0f + s * settings.maxFrequency;
        // Moves linearly from 1 at Scale 0 to the full compensation at Scale 1: a compensation of
        // 0.5 gives 0.75 halfway.
        const float gain = 1.0f + s * (compensation - 1.0f);
        const float left = inputs[0][i];
        const float right = inputs[1][i];
        float wetLeft, wetRight;
        if constexpr (Oversampled)
        {
            // Drive and gain stay fixed for all the oversampled values of one frame; they change
            // only at the base rate.
            const Lanes d(drive);
            const Lanes g(gain);
            const auto shaper = [d, g](Lanes v) {
                const Lanes driven = v * d;
                // The fold takes single floats, so the two lanes are taken apart and joined again.
                return Lanes(fold<Smoothed>(lane<0>(driven)), fold<Smoothed>(lane<1>(driven))) * g;
            };
            oversampler.process(Lanes(left, right), shaper).store(wetLeft, wetRight);
        }
        else
        {
            wetLeft = fold<Smoothed>(left * drive) * gain;
            wetRight = fold<Smoothed>(right * drive) * gain;
        }
        outputs[0][i] = left + (wetLeft - left) * m;
        outputs[1][i] = right + (wetRight - right) * m;
    }
}

void WaveFolderEffect::Voice::setParameter(int index, float value, float previous)
{
    VoiceWithDryWetDezipper::setParameter(index, value, previous);
    // The raw value is the target. The drive is worked out from maxFrequency in each frame, so a
    // new setting needs no new target.
    if (index == Scale)
        scale.setTarget(value);
}

void WaveFolderEffect::Voice::settingsChanged()
{
    const WaveFolderSettings& settings = folder->folderSettings();
    const float rate = folder->getSampleRate();
    mixCoefficient = Dezipper::coefficientFor(settings.dryWetDezipperTime, rate);
    scale.coefficient = Dezipper::coefficientFor(settings.scaleDezipperTime, rate);
    scale.snap();
    // The mix takes the current "Dry/Wet" at once, with target and flag set together so that the
    // next frame does not resume an old glide.
    mix = mixTarget = getWorkingValue(DryWet);
    settled = true;
}

void WaveFolderEffect::Voice::reset()
{
    // Cleared so that sound from the voice's last use does not ring into the next.
    oversampler.reset();
    settingsChanged();
}

} // namespace Znt
