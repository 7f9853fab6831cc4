#include "modules/modulators/ZntMidiModulator.h"

#include <algorithm>
#include <cmath>

namespace Znt {

namespace {

/** The cubic e·x + (3 − 2e)·x² + (e − 2)·x³: 0 at 0, 1 at 1, slope e at 0. */
float bend(float e, float x) noexcept
{
    return e * x + (3.0f - 2.0f * e) * x * x + (e - 2.0f) * x * x * x;
}

// The transfer curve for the editor: the module's current range and bend over the window.
class TransferCurveProvider : public Tamber::SampleProvider
{
public:
    TransferCurveProvider(ZntMidiModulator& owner, int points, int range)
        : module(&owner), count(std::max(points, 0)),
          step(points > 0 ? static_cast<float>(range) / static_cast<float>(points) : 0.0f)
    {
        if (const std::int32_t version = owner.getDataVersion(); version != 0)
        {
            setDataVersion(version);
            onDataChanged();
        }
    }

    std::uint64_t getNumSamples() override { return static_cast<std::uint64_t>(count); }
    int getValueKind() override { return ZeroToOne; }

    float getSample(std::uint64_t index) override
    {
        const float y =
            ZntMidiModulator::shapeValue(module->midiSettings(), static_cast<float>(index) * step, bendAmount);
        return low + (high - low) * y;
    }

    void onDataChanged() override
    {
        low = module->getParameter(ZntMidiModulator::Min);
        high = module->getParameter(ZntMidiModulator::Max);
        bendAmount = 2.0f * module->getParameter(ZntMidiModulator::Shape) - 1.0f;
        Tamber::SampleProvider::onDataChanged();
    }

private:
    ZntMidiModulator* module;
    int count;
    float step;
    float low = 0.0f;
    float high = 1.0f;
    float bendAmount = 0.0f;
};

} // namespace

// Settings ----------------------------------------------------------------------------------------------------

const SettingsFields<ZntMidiModulator::MidiModulatorSettings>& ZntMidiModulator::MidiModulatorSettings::fields()
{
    using S = MidiModulatorSettings;
    static const SettingsFields<S> table{
        field("min", &S::min, 0),
        field("max", &S::max, 127),
    };
    return table;
}

void ZntMidiModulator::MidiModulatorSettings::getState(picojson::value& out)
{
    TableSettings<MidiModulatorSettings>::getState(out);
    if (extension != nullptr)
        extension->getState(out);
}

bool ZntMidiModulator::MidiModulatorSettings::setState(picojson::value& in)
{
    TableSettings<MidiModulatorSettings>::setState(in);
    updateWindow();
    if (extension != nullptr)
        extension->setState(in);
    return true;
}

void ZntMidiModulator::MidiModulatorSettings::reset()
{
    TableSettings<MidiModulatorSettings>::reset();
    updateWindow();
    if (extension != nullptr)
        extension->reset();
}

void ZntMidiModulator::MidiModulatorSettings::setExtension(std::unique_ptr<ZntPlugin::Settings> settings)
{
    extension = std::move(settings);
    if (extension != nullptr)
        extension->reset();
}

void ZntMidiModulator::MidiModulatorSettings::updateWindow() noexcept
{
    minNorm = static_cast<float>(min) / 127.0f;
    maxNorm = static_cast<float>(max) / 127.0f;
    windowScale = min == max ? 1.0f : 1.0f / (maxNorm - minNorm);
}

// Module -------------------------------------------------------------------------------------------------------

ZntMidiModulator::ZntMidiModulator(InstrumentContext* instrument, const std::string& name)
    : ZntModulator(instrument, name)
{
    setDataVersion(1);
    setSettings(std::make_unique<MidiModulatorSettings>());
}

ZntMidiModulator::~ZntMidiModulator() = default;

std::string ZntMidiModulator::getParameterName(int index)
{
    switch (index)
    {
    case Min: return "Min";
    case Max: return "Max";
    case Shape: return "Shape";
    default: return ZntModulator::getParameterName(index);
    }
}

float ZntMidiModulator::getParameterDefaultValue(int index)
{
    switch (index)
    {
    case Min: return 0.0f;
    case Max: return 1.0f;
    case Shape: return 0.5f;
    default: return ZntModulator::getParameterDefaultValue(index);
    }
}

void ZntMidiModulator::setParameter(int index, float value)
{
    ZntModulator::setParameter(index, value);
    if (index == Min || index == Max || index == Shape)
        raiseDataVersion();
}

std::unique_ptr<Tamber::SampleProvider> ZntMidiModulator::getWaveformProvider(int, int size, int range)
{
    return std::make_unique<TransferCurveProvider>(*this, size, range);
}

std::string ZntMidiModulator::getWaveformName(int)
{
    return getPluginName();
}

float ZntMidiModulator::shapeValue(const MidiModulatorSettings& settings, float raw, float s) noexcept
{
    float d = 0.0f;
    if (raw <= settings.minNorm)
        d = 0.0f;
    else if (raw >= settings.maxNorm)
        d = 1.0f;
    else
        d = (raw - settings.minNorm) * settings.windowScale;
    float g = d;
    if (s >= 0.0f)
    {
        const float e = 1.0f + 2.0f * s;
        g = bend(e, bend(e, d));
    }
    else
    {
        const float l = 1.0f - 2.0f * s;
        g = 1.0f - bend(l, bend(l, 1.0f - d));
    }
    return d + std::fabs(s) * (g - d);
}

float ZntMidiModulator::mapValue(float raw)
{
    const float low = getParameter(Min);
    const float s = 2.0f * getParameter(Shape) - 1.0f;
    return low + shapeValue(midiSettings(), raw, s) * (getParameter(Max) - low);
}

bool ZntMidiModulator::isInWindow(int value) const noexcept
{
    return midiSettings().min <= value && value <= midiSettings().max;
}

// Voice ----------------------------------------------------------------------------------------------------------

void ZntMidiModulator::Voice::setParameter(int index, float value, float previous)
{
    ModulatorVoice::setParameter(index, value, previous);
    if (index == Min || index == Max || index == Shape)
        output = midiModule->mapValue(raw);
}

void ZntMidiModulator::Voice::start()
{
    ModulatorVoice::start();
    resetMidiValue();
}

void ZntMidiModulator::Voice::resetMidiValue() noexcept
{
    raw = 0.0f;
    output = midiModule->mapValue(raw);
}

void ZntMidiModulator::Voice::setMidiValue(int, int, int value) noexcept
{
    raw = static_cast<float>(value) / 127.0f;
    output = midiModule->mapValue(raw);
}

} // namespace Znt
