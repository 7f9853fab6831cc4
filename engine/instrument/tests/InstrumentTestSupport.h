#pragma once

#include "engine/instrument/PluginEvents.h"
#include "engine/instrument/ZntInstrument.h"
#include "engine/modules/testing/TestModules.h"

#include <string>

namespace InstrumentTests {

// An instrument with no parameters and no racks of its own.
class BareInstrument : public Znt::ZntInstrument
{
public:
    BareInstrument(Znt::PluginEvents* hub, Znt::ProjectContext* project, const std::string& name = "Instrument")
        : ZntInstrument(hub, project, name)
    {
    }

    int getNumParameters() override { return 0; }
    std::string getParameterName(int) override { return {}; }
    void parameterChanged(int, float) override {}
    void renderReplacing(float**, float**, int, int) override {}
    void renderAccumulating(float**, float**, int, int) override {}
    Znt::ZntPlugin* addEffect(const std::string&, const std::string&) override { return nullptr; }
    Znt::ZntPlugin* addModulator(const std::string&, const std::string&) override { return nullptr; }
    Znt::ZntPlugin* addMidiPlayer(const std::string&, const std::string&) override { return nullptr; }
    Znt::ZntPlugin* addUtility(const std::string&, const std::string&) override { return nullptr; }
};

} // namespace InstrumentTests
