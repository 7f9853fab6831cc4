#pragma once

#include <cassert>
#include <cstdint>

#include "dsplib/core/kxDSP.h"
#include "dsplib/patch/voices/Q7VoiceUser.h"

namespace Fenn::Q7M {

/** The first two output channels of a process call, moved to its offset (none for an empty block). */
struct StereoOutputs
{
    float* left = nullptr;
    float* right = nullptr;

    StereoOutputs(float** outputs, std::int64_t numSamples, std::int64_t offset) noexcept
    {
        assert(numSamples >= 0 && offset >= 0);
        if (numSamples > 0)
        {
            assert(outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr);
            left = outputs[0] + offset;
            right = outputs[1] + offset;
        }
    }
};

/**
    Renders every voice of an instrument's list through render (voice, left, right, n),
    which answers whether the voice still sounds; a voice that has ended is unlinked
    and given back to the pool through the instrument's releaseVoice. Clears the
    silence bit of the flags word when there are voices; without voices it touches
    nothing. For the instruments that take their voices from a patch's pool.
*/
template <class Voice, class Render>
void renderVoiceList(Q7VoiceUser& user, Q7Voice*& head, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                     std::int64_t offset, Render&& render) noexcept
{
    if (head == nullptr)
        return;
    if (flags)
        *flags &= ~kxProcessOutputSilent;
    const StereoOutputs out(outputs, numSamples, offset);
    Q7Voice** link = &head;
    while (Q7Voice* v = *link)
    {
        if (render(*static_cast<Voice*>(v), out.left, out.right, numSamples))
        {
            link = &v->nextInUser;
            continue;
        }
        *link = v->nextInUser;
        v->nextInUser = nullptr;
        user.releaseVoice(v);
    }
}

} // namespace Fenn::Q7M
