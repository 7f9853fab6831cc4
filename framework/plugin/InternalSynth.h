#pragma once

#include "framework/plugin/IVoiceProvider.h"
#include "framework/plugin/InternalPlugin.h"

namespace Tamber {

// A processing object whose voices a parent voice can reach: the direct base of
// every module.
class InternalSynth
    : public InternalPlugin
    , public IVoiceProvider
{
public:
    using InternalPlugin::InternalPlugin;
};

} // namespace Tamber
