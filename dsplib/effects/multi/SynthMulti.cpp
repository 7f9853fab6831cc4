/*
 * Describes one variant of the shared multi-effect chain and answers its meter queries. The list
 * of roles is built at compile time by leaving out the later additions, and it fixes which host
 * index means what. versionLayout bundles it with a descriptor table and a few switches for
 * SynthMultiChain, which handles the parameters.
 */
#include "dsplib/effects/multi/SynthMulti.h"

#include <array>

namespace Fenn::Q7M {

namespace {

using Role = SynthMultiChain::Role;

/** What the second version added: the user make-up, the four-band EQ's extra rows and
    the placeholders. */
constexpr bool addedLater(Role role)
{
    return role == Role::CompMakeUp || role == Role::EQHiMidGain || role == Role::EQHiMidFreq ||
           role == Role::EQHiMidQ || role == Role::EQLowCut || role == Role::EQHighCut || role == Role::Placeholder;
}

/** Every role in order but those added later. */
constexpr auto roles = [] {
    // Too many roles would write past the array and stop the compilation; too few would leave role
    // 0 at the end.
    std::array<Role, SynthMulti::NumParameters> list{};
    std::size_t n = 0;
    for (std::int32_t r = 0; r < static_cast<std::int32_t>(Role::NumRoles); ++r)
        if (!addedLater(static_cast<Role>(r)))
            list[n++] = static_cast<Role>(r);
    return list;
}();
// Checks positions across the list up to the last, so a shifted role shows here.
static_assert(roles[SynthMulti::CompRouting] == Role::CompRouting &&
              roles[SynthMulti::EQHighFreq] == Role::EQHighFreq && roles[SynthMulti::OutLimit] == Role::OutLimit &&
              roles[SynthMulti::FdbkComp] == Role::FdbkComp);

const SynthMultiChain::Layout& versionLayout()
{
    // Static, because the layout holds bare pointers into the table.
    static const auto table = SynthMultiChain::descriptorsOf(roles);
    static const SynthMultiChain::Layout layout{.table = table.data(),
                                                .numMain = SynthMulti::numMainParameters,
                                                .numParameters = SynthMulti::NumParameters,
                                                .roles = roles.data(),
                                                .fourBandEQ = false,
                                                .levelMeters = true,
                                                .silenceTestBeforeOutputStages = false,
                                                .clearKey = SynthMulti::clearKey};
    return layout;
}

} // namespace

SynthMulti::SynthMulti(kxDSP_Parent* parent_, kxStreamInfo* info) : SynthMultiChain(parent_, info, versionLayout()) {}

void* SynthMulti::getData(std::uint32_t key, std::size_t* size)
{
    if (key == kxFourCC("envF"))
        return answer(envelope(), size);
    // Each query uses up one of the pending trigger reads.
    if (key == kxFourCC("trig"))
        return answer(readTrigger(), size);
    if (SharedPeakHold* peak = peaks.find(key))
        return answer(peak->read(), size);
    // An unknown key is answered with a null value.
    return meterAnswer(nullptr, size);
}

} // namespace Fenn::Q7M
