#include "dsplib/effects/multi/SynthMultiV2.h"

#include <array>

namespace Fenn::Q7M {

namespace {

using Role = SynthMultiChain::Role;

constexpr Role roles[SynthMultiV2::NumParameters] = {
    Role::DriveOn, Role::DistModel, Role::DistMasterDrive, Role::DistMix, Role::DistSplitHP, Role::DistSplitLP,
    Role::DistSmooth, Role::Mod1On, Role::Mod1Mode, Role::Mod1Rate, Role::Mod1Drift, Role::Mod1Stereo,
    Role::Mod1Depth, Role::Mod2On, Role::Mod2Mode, Role::Mod2Rate, Role::Mod2Mix, Role::Mod2Stereo, Role::Mod2Fdbk,
    Role::Mod2Depth, Role::PitchOn, Role::PitchInterval, Role::PitchMode, Role::PitchDepth, Role::PitchPosition,
    Role::DelOn, Role::TapMode, Role::Sync, Role::Time, Role::Time2, Role::TapWidth, Role::Feedback,
    Role::FdbkSetup, Role::FdbkResetOn, Role::FdbkResetThresh, Role::RevOn, Role::SpaceMode, Role::SpaceTime,
    Role::SpaceDamp, Role::SpacePreDel, Role::EnvFdbkOn, Role::EnvFdbk, Role::EnvMixOn, Role::EnvMix,
    Role::WetEQOn, Role::Low, Role::High, Role::HP, Role::LP, Role::Balance, Role::Width, Role::CompOn,
    Role::CompAttack, Role::CompRelease, Role::CompDepth, Role::CompMakeUp, Role::CompRouting, Role::DelOutMix,
    Role::RevOutMix, Role::CombinedMix, Role::EQOn, Role::EQMode, Role::EQDepth, Role::EQLowGain, Role::EQLowFreq,
    Role::EQMidGain, Role::EQMidFreq, Role::EQMidQ, Role::EQHiMidGain, Role::EQHiMidFreq, Role::EQHiMidQ,
    Role::EQHighGain, Role::EQHighFreq, Role::EQLowCut, Role::EQHighCut, Role::OutWidth, Role::OutGain,
    Role::OutLimit, Role::Placeholder, Role::Placeholder, Role::Placeholder, Role::Placeholder, Role::Placeholder,
    Role::Placeholder, Role::Placeholder, Role::Placeholder, Role::Placeholder, Role::Placeholder, Role::FdbkHP,
    Role::FdbkLP, Role::FdbkFilterReso, Role::FdbkResoFreq, Role::FdbkLFO, Role::FdbkLFORate, Role::FdbkDist,
    Role::FdbkComp,
};

constexpr const char* placeholderNames[10] = {"OTT01", "OTT02", "OTT03", "OTT04", "OTT05",
                                              "OTT06", "OTT07", "OTT08", "OTT09", "OTT10"};

const SynthMultiChain::Layout& versionLayout()
{
    static const std::array<kxParameterInfo, SynthMultiV2::NumParameters> table = [] {
        std::array<kxParameterInfo, SynthMultiV2::NumParameters> rows{};
        for (std::int32_t i = 0; i < SynthMultiV2::NumParameters; ++i)
        {
            kxParameterInfo& row = rows[static_cast<std::size_t>(i)];
            row = SynthMultiChain::rowOf(roles[i]);
            row.index = i;
            if (roles[i] == Role::Placeholder)
            {
                const std::int32_t k = i - SynthMultiV2::OTT01;
                row.name = placeholderNames[k];
                row.defaultValue = k == 0 ? 0.0f : k == 1 ? 1.0f : 0.5f;
            }
        }
        // The second version starts with the delay, the reverb and the dynamics out.
        for (std::int32_t off : {SynthMultiV2::PitchOn, SynthMultiV2::DelOn, SynthMultiV2::RevOn,
                                 SynthMultiV2::EnvFdbkOn, SynthMultiV2::WetEQOn, SynthMultiV2::CompOn})
            rows[static_cast<std::size_t>(off)].defaultValue = 0.0f;
        rows[SynthMultiV2::CompDepth].defaultValue = 0.5f;
        rows[SynthMultiV2::FdbkSetup].label = "FdbkSetup";
        return rows;
    }();
    static const SynthMultiChain::Layout layout{table.data(), SynthMultiV2::numMainParameters,
                                                SynthMultiV2::NumParameters,
                                                roles,        true,
                                                false,        true};
    return layout;
}

} // namespace

SynthMultiV2::SynthMultiV2(kxDSP_Parent* parent_, kxStreamInfo* info) : SynthMultiChain(parent_, info, versionLayout()) {}

bool SynthMultiV2::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != clearKey)
        return false;
    requestClear();
    return true;
}

void* SynthMultiV2::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("omtl"))
        return answer(envelope(), size);
    if (key == kxFourCC("omtr") || key == kxFourCC("trig") || key == triggerKey)
        return answer(readTrigger(), size);
    return meterAnswer(nullptr, size);
}

} // namespace Fenn::Q7M
