/*
 * Describes the second chain version as data and hands it to SynthMultiChain. A role list built at
 * compile time gives each parameter index its role; descriptor rows made from that list then
 * receive this version's names and defaults. The finished layout goes to the base constructor, and
 * getData answers this version's keys through the base's helpers.
 */
#include "dsplib/effects/multi/SynthMultiV2.h"

#include <array>

namespace Fenn::Q7M {

namespace {

using Role = SynthMultiChain::Role;

constexpr std::int32_t numPlaceholders = 10;

/** Every role in order, the placeholder ten times. */
constexpr auto synthMultiV2Roles = [] {
    std::array<Role, SynthMultiV2::NumParameters> list{};
    std::size_t n = 0;
    // Position in the list is the parameter index, so the roles must come in the order of
    // SynthMultiV2::Parameter. A write past NumParameters would stop compilation, since the list
    // is built in a constant expression.
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(Role::NumRoles); ++r)
        for (std::int32_t k = 0; k < (static_cast<Role>(r) == Role::Placeholder ? numPlaceholders : 1); ++k)
            list[n++] = static_cast<Role>(r);
    return list;
}();
// Spot checks on both sides of the placeholder block: a role or parameter added on one side only
// shifts the later entries and fails here.
static_assert(synthMultiV2Roles[SynthMultiV2::CompMakeUp] == Role::CompMakeUp &&
              synthMultiV2Roles[SynthMultiV2::EQHighCut] == Role::EQHighCut &&
              synthMultiV2Roles[SynthMultiV2::OutLimit] == Role::OutLimit &&
              synthMultiV2Roles[SynthMultiV2::OTT10] == Role::Placeholder &&
              synthMultiV2Roles[SynthMultiV2::FdbkHP] == Role::FdbkHP &&
              synthMultiV2Roles[SynthMultiV2::FdbkComp] == Role::FdbkComp);

constexpr const char* placeholderNames[numPlaceholders] = {"OTT01", "OTT02", "OTT03", "OTT04", "OTT05",
                                                           "OTT06", "OTT07", "OTT08", "OTT09", "OTT10"};

const SynthMultiChain::Layout& synthMultiV2VersionLayout()
{
    // Built once, on the first call, and shared by every instance. It is static because the layout
    // keeps only a pointer to its rows.
    static const auto table = [] {
        auto rows = SynthMultiChain::descriptorsOf(synthMultiV2Roles);
        for (std::int32_t k = 0; k < numPlaceholders; ++k)
        {
            // Relies on OTT01 to OTT10 being consecutive: k = 9 reaches OTT10, index 87.
            kxParameterInfo& row = rows[static_cast<std::size_t>(SynthMultiV2::OTT01 + k)];
            row.name = placeholderNames[k];
            // OTT01 defaults to 0, OTT02 to 1 and the other eight to 0.5.
            row.defaultValue = k == 0 ? 0.0f : k == 1 ? 1.0f : 0.5f;
        }
        // The second version starts with the delay, the reverb and the dynamics out.
        for (std::int32_t off : {SynthMultiV2::PitchOn, SynthMultiV2::DelOn, SynthMultiV2::RevOn,
                                 SynthMultiV2::EnvFdbkOn, SynthMultiV2::WetEQOn, SynthMultiV2::CompOn})
            rows[static_cast<std::size_t>(off)].defaultValue = 0.0f;
        rows[SynthMultiV2::CompDepth].defaultValue = 0.5f;
        rows[SynthMultiV2::FdbkSetup].label = "FdbkSetup";
        return rows;
    }();
    static const SynthMultiChain::Layout layout{.table = table.data(),
                                                .numMain = SynthMultiV2::numMainParameters,
                                                .numParameters = SynthMultiV2::NumParameters,
                                                .roles = synthMultiV2Roles.data(),
                                                .fourBandEQ = true,
                                                .levelMeters = false,
                                                .silenceTestBeforeOutputStages = true,
                                                .clearKey = SynthMultiV2::clearKey};
    return layout;
}

} // namespace

SynthMultiV2::SynthMultiV2(kxDSP_Parent* parent_, kxStreamInfo* info)
    : SynthMultiChain(parent_, info, synthMultiV2VersionLayout())
{
}

void* SynthMultiV2::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("omtl"))
        return answer(envelope(), size);
    // Three keys share one answer, so a display may ask under whichever it knows.
    if (key == kxFourCC("omtr") || key == kxFourCC("trig") || key == triggerKey)
        return answer(readTrigger(), size);
    return meterAnswer(nullptr, size);
}

} // namespace Fenn::Q7M
