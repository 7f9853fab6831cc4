#pragma once

#include "engine/modules/base/ZntPlugin.h"

namespace Znt::Filter {

// The voice of a filter module: stereo, deaf to note-offs (a filter keeps filtering
// after its key is released), and reset by clearing its state. Base is the voice base
// it builds on, ZntVoice or one of the effects' voice bases.
template <class Base = ZntPlugin::ZntVoice>
class FilterVoice : public Base
{
public:
    using Base::Base;

    int getNumChannels() override { return 2; }
    void noteOff(int, int, int) override {}
    void reset() override { this->clearState(); }
};

} // namespace Znt::Filter
