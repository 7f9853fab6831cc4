/*
 * Turns the stored values of the state-variable filters into names, display texts, frequencies,
 * resonance and mix weights, and computes the impulse response from them. The static conversions
 * hold the arithmetic, so the cutoff text and the response use one formula. For a response, a
 * fresh core takes cutoff and resonance, then the weights from either Mode or the three manual
 * values, and a single unit sample is run through it. Subclasses supply the core type.
 */
#include "modules/filters/ZntSvf.h"

#include "dspblocks/shaping/WaveShapes.h"
#include "framework/display/ValueTexts.h"
#include "framework/tuning/TuningScale.h"
#include "modules/filters/svf/CytomicMixSVF.h"
#include "modules/filters/svf/SvfResponseProvider.h"

#include <array>

namespace Znt::Filter {

namespace {

const std::array<std::string, ZntSvf::NumModes> svfModeNames = {"LowPass", "HiPass", "BandPass", "Notch", "Peak"};

// Row order follows FilterMode and the names above, since one index serves both tables. Notch adds
// low and high; Peak is high minus low.
constexpr std::array<ZntSvf::MixRow, ZntSvf::NumModes> modeRows = {{
    {1.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.0f},
    {0.0f, 1.0f, 0.0f},
    {1.0f, 0.0f, 1.0f},
    {-1.0f, 0.0f, 1.0f},
}};

} // namespace

// Settings ---------------------------------------------------------------------------------------------

const SettingsFields<ZntSvf::ZntSvfSettings>& ZntSvf::ZntSvfSettings::fields()
{
    using S = ZntSvfSettings;
    static const SettingsFields<S> table{
        field("cutoffDezipperTime", &S::cutoffDezipperTime, 20.0f),
        field("rezDezipperTime", &S::rezDezipperTime, 20.0f),
        field("modeDezipperTime", &S::modeDezipperTime, 100.0f),
        field("internalClipping", &S::internalClipping, true),
        field("manualMode", &S::manualMode, false),
        field("monoInput", &S::monoInput, false),
        field("accuracy", &S::accuracy, 0, oneOf(0, 4, "accuracy")),
    };
    return table;
}

// Module -------------------------------------------------------------------------------------------------

ZntSvf::ZntSvf(InstrumentContext* instrument, const std::string& name) : ZntFilter(instrument, name)
{
    setDataVersion(1);
    // svfSettings() casts to this type without a check, so the object installed here must be a
    // ZntSvfSettings.
    setSettings(std::make_unique<ZntSvfSettings>());
}

ZntSvf::~ZntSvf() = default;

std::string ZntSvf::getParameterName(int index)
{
    switch (index)
    {
    case Cutoff: return "Cutoff";
    case Rez: return "Rez";
    case Mode: return "Mode";
    case Low: return "Low";
    case Band: return "Band";
    case High: return "High";
    default: return ZntFilter::getParameterName(index);
    }
}

float ZntSvf::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Cutoff:
    case Rez: return 0.5f;
    case Mode: return 0.0f;
    case Low: return 1.0f;
    case Band:
    case High: return 0.0f;
    default: return ZntFilter::getParameterDefaultValue(index);
    }
}

std::string ZntSvf::getParameterDisplay(int index, float value)
{
    if (index == Cutoff)
        return Tamber::formatFrequency(cutoffFrequency(value));
    if (index == Mode)
    {
        // A script may store any value: the text names the row nearest to it.
        int mode = modeIndexFor(value);
        // No row matches: 3.0 shows as Peak, while -2.0 and NaN show as LowPass.
        if (mode < 0)
            mode = value > 0.0f ? NumModes - 1 : LowPass;
        return svfModeNames[static_cast<std::size_t>(mode)];
    }
    return ZntFilter::getParameterDisplay(index, value);
}

std::unique_ptr<Tamber::SampleProvider> ZntSvf::getWaveformProvider(int, int, int)
{
    return std::make_unique<SvfResponseProvider>(*this);
}

float ZntSvf::cutoffFrequency(float value) noexcept
{
    // The cubic rises steeply at first and levels off towards 1: 0 gives note 0, 0.5 gives 87.3125
    // and 1 gives 127.
    const float note = (value * value - 3.0f) * value * -0.5f * 127.0f;
    return Tamber::TuningScale::defaultScale().noteToFrequency(note) * 1.75f;
}

float ZntSvf::resonanceFor(float value) noexcept
{
    // For 0..1 the argument stays between 0.04 and 1, so Rez 0 keeps a little resonance, and 0.999
    // holds the top below 1.
    return 0.999f * Tamber::Dsp::cubicQuarterWave(0.96f * value + 0.04f);
}

int ZntSvf::modeIndexFor(float value) noexcept
{
    // Truncated toward zero, as the rows are counted: only exactly 1 reaches Peak.
    const float scaled = value * 4.0f;
    // The negated range also catches NaN, before a cast that is undefined for values int cannot
    // hold. 0.3 gives 1.2 and row 1; -0.2 gives -0.8 and row 0.
    if (!(scaled > -1.0f && scaled < static_cast<float>(NumModes)))
        return -1;
    return static_cast<int>(scaled);
}

const ZntSvf::MixRow& ZntSvf::modeRow(int mode) noexcept
{
    // Clamps instead of failing: -1 becomes LowPass, so a caller that treats "no row" differently
    // must test first, as fillImpulseResponse does.
    return modeRows[static_cast<std::size_t>(mode < 0 ? 0 : (mode >= NumModes ? NumModes - 1 : mode))];
}

float ZntSvf::getCutoffDezipperTime() const noexcept
{
    // A negative time would give a pole above 1 and a glide that runs away.
    const float time = svfSettings().cutoffDezipperTime;
    return time > 0.0f ? time : 0.0f;
}

float ZntSvf::getRezDezipperTime() const noexcept
{
    const float time = svfSettings().rezDezipperTime;
    return time > 0.0f ? time : 0.0f;
}

template <class Core>
void ZntSvf::fillImpulseResponse(std::vector<float>& buffer)
{
    Core core;
    core.template setCutoffAndRez<Tamber::Dsp::SvfSine<4>>(
        cutoffFrequency(getParameter(Cutoff)) * getInverseSampleRate(), resonanceFor(getParameter(Rez)));
    if (isManualMode())
    {
        // Maps 0..1 to -1..1: a stored 0.5 silences an output and 0 inverts it.
        core.setMix(2.0f * getParameter(Low) - 1.0f, 2.0f * getParameter(Band) - 1.0f,
                    2.0f * getParameter(High) - 1.0f);
    }
    else if (const int mode = modeIndexFor(getParameter(Mode)); mode >= 0)
    {
        // When Mode names no row, this branch is skipped and the core keeps the mix it was
        // constructed with.
        const MixRow& row = modeRow(mode);
        core.setMix(row.low, row.band, row.high);
    }
    const bool clip = isInternalClipping();
    for (std::size_t n = 0; n < buffer.size(); ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        buffer[n] = clip ? core.processSampleClipped(x) : core.processSample(x);
    }
}

// The template's body is in this source file, so each core type a subclass uses needs an
// instantiation here to link.
template void ZntSvf::fillImpulseResponse<Tamber::Dsp::CytomicMixSVF<float>>(std::vector<float>&);
template void ZntSvf::fillImpulseResponse<Tamber::Dsp::CytomicMixSVF24<float, Tamber::Dsp::CytomicMixSVF<float>>>(
    std::vector<float>&);

} // namespace Znt::Filter
