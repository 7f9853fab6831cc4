#include "dsplib/effects/multi/SynthMulti.h"

#include <array>

namespace Fenn::Q7M {

namespace {

using Role = SynthMultiChain::Role;

constexpr Role roles[SynthMulti::NumParameters] = {
    Role::DriveOn, Role::DistModel, Role::DistMasterDrive, Role::DistMix, Role::DistSplitHP, Role::DistSplitLP,
    Role::DistSmooth, Role::Mod1On, Role::Mod1Mode, Role::Mod1Rate, Role::Mod1Drift, Role::Mod1Stereo,
    Role::Mod1Depth, Role::Mod2On, Role::Mod2Mode, Role::Mod2Rate, Role::Mod2Mix, Role::Mod2Stereo, Role::Mod2Fdbk,
    Role::Mod2Depth, Role::PitchOn, Role::PitchInterval, Role::PitchMode, Role::PitchDepth, Role::PitchPosition,
    Role::DelOn, Role::TapMode, Role::Sync, Role::Time, Role::Time2, Role::TapWidth, Role::Feedback,
    Role::FdbkSetup, Role::FdbkResetOn, Role::FdbkResetThresh, Role::RevOn, Role::SpaceMode, Role::SpaceTime,
    Role::SpaceDamp, Role::SpacePreDel, Role::EnvFdbkOn, Role::EnvFdbk, Role::EnvMixOn, Role::EnvMix,
    Role::WetEQOn, Role::Low, Role::High, Role::HP, Role::LP, Role::Balance, Role::Width, Role::CompOn,
    Role::CompAttack, Role::CompRelease, Role::CompDepth, Role::CompRouting, Role::DelOutMix, Role::RevOutMix,
    Role::CombinedMix, Role::EQOn, Role::EQMode, Role::EQDepth, Role::EQLowGain, Role::EQLowFreq, Role::EQMidGain,
    Role::EQMidFreq, Role::EQMidQ, Role::EQHighGain, Role::EQHighFreq, Role::OutWidth, Role::OutGain,
    Role::OutLimit, Role::FdbkHP, Role::FdbkLP, Role::FdbkFilterReso, Role::FdbkResoFreq, Role::FdbkLFO,
    Role::FdbkLFORate, Role::FdbkDist, Role::FdbkComp,
};

const SynthMultiChain::Layout& versionLayout()
{
    static const std::array<kxParameterInfo, SynthMulti::NumParameters> table = [] {
        std::array<kxParameterInfo, SynthMulti::NumParameters> rows{};
        for (std::int32_t i = 0; i < SynthMulti::NumParameters; ++i)
        {
            rows[static_cast<std::size_t>(i)] = SynthMultiChain::rowOf(roles[i]);
            rows[static_cast<std::size_t>(i)].index = i;
        }
        return rows;
    }();
    static const SynthMultiChain::Layout layout{table.data(), SynthMulti::numMainParameters, SynthMulti::NumParameters,
                                                roles,        false,
                                                true,         false};
    return layout;
}

} // namespace

SynthMulti::SynthMulti(kxDSP_Parent* parent_, kxStreamInfo* info) : SynthMultiChain(parent_, info, versionLayout()) {}

bool SynthMulti::setData(std::uint32_t key, const void*, std::size_t)
{
    if (key != clearKey)
        return false;
    requestClear();
    return true;
}

void* SynthMulti::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("envF"))
        return answer(envelope(), size);
    if (key == kxFourCC("trig"))
        return answer(readTrigger(), size);
    if (PeakHold* peak = peaks.find(key))
        return answer(peak->read(), size);
    return meterAnswer(nullptr, size);
}

} // namespace Fenn::Q7M
