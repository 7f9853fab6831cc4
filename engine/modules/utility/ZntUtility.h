#pragma once

#include "engine/modules/base/ZntPlugin.h"

namespace Znt {

// The kind base of utilities: modules with no audio or MIDI work of their own,
// there for their parameters, settings, state and script side. They run globally.
class ZntUtility : public ZntPlugin
{
public:
    // The voice of a utility: no channels, nothing to render.
    class UtilityVoice : public ZntPlugin::ZntVoice
    {
    public:
        using ZntPlugin::ZntVoice::ZntVoice;

        int getNumChannels() override { return 0; }
        bool render(float**, float**, int, int) noexcept override { return true; }
    };

    /** The module base at processing level 1. */
    ZntUtility(InstrumentContext* instrument, const std::string& name) : ZntPlugin(instrument, name)
    {
        setProcessingLevel(1);
    }

    int getNumInputs() override { return 0; }
    int getNumOutputs() override { return 0; }
};

} // namespace Znt
