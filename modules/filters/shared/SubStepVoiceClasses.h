#pragma once

#include "framework/voices/IVoiceManager.h"

#include <cstdint>
#include <type_traits>

namespace Znt::Filter {

/**
 * The one choice of voice class of the filters whose core runs sub-steps (the driven
 * low-pass, the OTA and the SH-101): "oversample" 0, 1 or 2 runs the core 1, 2 or 4
 * times per sample, "cutoffApproximation" picks its polynomial coefficient law. Answers
 * make(std::type_identity<Core<T, N, B>>{}) for the chosen one of six forms, or null,
 * a module without voices, for any other "oversample". UI thread, where voice managers
 * are built.
 */
template <template <class, int, bool> class Core, class T, class Make>
Tamber::IVoiceManager* makeSubStepVoiceManager(std::int64_t oversample, bool approximate, Make&& make)
{
    const auto withSteps = [&]<int N>() -> Tamber::IVoiceManager* {
        if (approximate)
            return make(std::type_identity<Core<T, N, true>>{});
        return make(std::type_identity<Core<T, N, false>>{});
    };
    switch (oversample)
    {
    case 0: return withSteps.template operator()<1>();
    case 1: return withSteps.template operator()<2>();
    case 2: return withSteps.template operator()<4>();
    default: return nullptr;
    }
}

} // namespace Znt::Filter
