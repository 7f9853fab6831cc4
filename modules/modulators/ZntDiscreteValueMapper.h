#pragma once

#include "engine/modules/base/ModuleKit.h"
#include "engine/modules/base/SettingsFields.h"
#include "engine/modules/modulators/ZntModulator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Znt {

// "nValueMapper", "Value Mapper": quantises its "Value" to the entries of a list
// from its settings (integers divided by "nsteps"), taking the nearest entry or
// interpolating between neighbours. Computed whenever the output is read.
class ZntDiscreteValueMapper : public ModuleKit<ZntDiscreteValueMapper, ZntModulator, "nValueMapper">
{
public:
    enum Parameter
    {
        Value = 7, // the value to map, 0..1
        NumParameters = 8
    };

    // "pluginSettings": the list as JSON text, its divisor and whether to interpolate.
    // A list that cannot be used gives way to the default one, silently.
    class ZntDiscreteValueMapperSettings : public TableSettings<ZntDiscreteValueMapperSettings>
    {
    public:
        ZntDiscreteValueMapperSettings() { reset(); }
        static const SettingsFields<ZntDiscreteValueMapperSettings>& fields();

        bool setState(picojson::value& in) override;
        using TableSettings<ZntDiscreteValueMapperSettings>::setState;
        void reset() override;

        /** Rebuilds values from mapping; on any fault the default list without interpolation. */
        void parseMapping();

        /** Divisor of every entry; 0 reads as 4. */
        std::int64_t nsteps;
        /** A JSON array of at least two integers. */
        std::string mapping;
        bool interpolate;
        /** The entries divided by nsteps; not saved. */
        std::vector<float> values;
    };

    class Voice : public ZntModulator::ModulatorVoice
    {
    public:
        explicit Voice(ZntDiscreteValueMapper* module) : ModulatorVoice(module), mapper(module) {}
        /** The mapping of the voice's "Value" for every output. */
        float getOutputValue(unsigned) override { return mapper->mapValue(getWorkingValue(Value)); }

    private:
        ZntDiscreteValueMapper* mapper;
    };

    ZntDiscreteValueMapper(InstrumentContext* instrument, const std::string& name);
    ~ZntDiscreteValueMapper() override;

    std::string getParameterName(int index) override;
    float getParameterDefaultValue(int index) override;
    bool hasCustomOutputNames() override { return true; }

    /** The entry x selects (nearest, or interpolated); x is held within 0..1. */
    float mapValue(float x) const noexcept;

    const ZntDiscreteValueMapperSettings& mapperSettings() const noexcept
    {
        return static_cast<const ZntDiscreteValueMapperSettings&>(*getSettings());
    }
};

} // namespace Znt
