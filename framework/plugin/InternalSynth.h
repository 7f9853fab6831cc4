#pragma once

#include "framework/plugin/IVoiceProvider.h"
#include "framework/plugin/InternalPlugin.h"
#include "framework/voices/VoiceManagerHolder.h"

namespace Tamber {

// A processing object that plays voices, and whose voices a parent voice can
// reach: the direct base of every module. Its voice manager is published
// atomically, so the UI thread can replace it while the audio thread renders.
class InternalSynth : public InternalPlugin, public IVoiceProvider, public VoiceManagerHolder
{
public:
    using InternalPlugin::InternalPlugin;
};

} // namespace Tamber
