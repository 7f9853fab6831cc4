#pragma once

#include "modules/filters/tests/FilterTestRack.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace FilterTests {

/** The voice of type V playing first in module; null when none plays or it is of another type. */
template <class V>
V* firstVoiceAs(Znt::ZntPlugin& module)
{
    Znt::ZntPlugin::Reader manager(&module);
    if (!manager || manager->getNumActiveVoices() == 0)
        return nullptr;
    return dynamic_cast<V*>(manager->getActiveVoice(0));
}

/**
 * The form (sub-steps, approximation) of the core of the module's first voice, for a
 * module whose voice class is Voice<Core<T, N, B>>; (0, false) when it plays no voice.
 */
template <template <class> class Voice, template <class, int, bool> class Core, class T>
std::pair<int, bool> subStepFormOf(Znt::ZntPlugin& module)
{
    std::pair<int, bool> form{0, false};
    const auto probe = [&]<int N, bool B>() {
        if (firstVoiceAs<Voice<Core<T, N, B>>>(module) != nullptr)
            form = {N, B};
    };
    probe.template operator()<1, true>();
    probe.template operator()<1, false>();
    probe.template operator()<2, true>();
    probe.template operator()<2, false>();
    probe.template operator()<4, true>();
    probe.template operator()<4, false>();
    return form;
}

/** Renders blocks of 32 of a constant on both channels through module; answers the last block. */
inline KindTests::Stereo renderConstant(Znt::ZntPlugin& module, float left, float right, int blocks)
{
    KindTests::Stereo io(32);
    for (int b = 0; b < blocks; ++b)
    {
        std::fill(io.left.begin(), io.left.end(), left);
        std::fill(io.right.begin(), io.right.end(), right);
        module.controlBlockTick();
        module.renderReplacing(io.channels(), io.channels(), 0, 32);
    }
    return io;
}

/** The largest |sample| of both channels of a block. */
inline float peakOf(const KindTests::Stereo& io)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < io.left.size(); ++i)
        peak = std::max({peak, std::fabs(io.left[i]), std::fabs(io.right[i])});
    return peak;
}

} // namespace FilterTests
