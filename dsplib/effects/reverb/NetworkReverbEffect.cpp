/*
 * Prepares the shared reverb stages for a stream and runs each audio block through them. The base
 * class stores the sample rate, from which setStreamInfo sizes the ring, network and diffuser
 * before it sets the glides and clears the state. process then either rests, passes the block dry
 * or hands it to the derived reverb's runStretches. A derived constructor has to register its
 * glides through holdGlides first, because setStreamInfo and process reach them only through that
 * list.
 */
#include "dsplib/effects/reverb/NetworkReverbEffect.h"

#include <cassert>

#include "dsplib/core/kxStereoBlock.h"

namespace Fenn::Q7M {

NetworkReverbEffect::NetworkReverbEffect(kxDSP_Parent* parent_, kxStreamInfo* info, const Design& design_)
    : DispatchedEffect(parent_, info), design(design_)
{
}

NetworkReverbEffect::~NetworkReverbEffect() = default;

void NetworkReverbEffect::holdGlides(std::initializer_list<Glide*> gains, std::initializer_list<Glide*> times) noexcept
{
    // Registration happens once, into an empty list that must have room for both groups.
    assert(numGlides == 0 && gains.size() + times.size() <= glides.size());
    for (Glide* g : gains)
        glides[static_cast<std::size_t>(numGlides++)] = g;
    // Gains fill the front of the array, so this index alone later tells which time constant a
    // glide gets.
    numGains = numGlides;
    for (Glide* g : times)
        glides[static_cast<std::size_t>(numGlides++)] = g;
}

bool NetworkReverbEffect::setStreamInfo(kxStreamInfo* info)
{
    // Kept before the base class updates sampleRate, so that an unchanged rate skips the sizing
    // and its allocations.
    const float heldRate = sampleRate;
    Q7Effect::setStreamInfo(info);
    prepared = sampleRate > 0.0f;
    if (prepared && (sampleRate != heldRate || !ring.isPrepared()))
    {
        // For example, a reach of 0.5 s at 48 kHz gives 24000 samples, and a ring of 24000 + 64 +
        // 2 = 24066.
        const auto reach = static_cast<std::int32_t>(design.ringSeconds * sampleRate);
        // A stretch is written ahead of its reads, and a read between samples takes one more.
        ring.prepare(reach + stretch + 2);
        ringReach = static_cast<float>(reach);
        network.prepare(sampleRate, design.longestLineSeconds, design.deepestSwingSeconds);
        diffuser.prepare(design.diffusion, design.diffusionStages, sampleRate);
        prepareStages(sampleRate);
    }
    // The network itself keeps the reverb awake while it is audible.
    tailLength = static_cast<std::int64_t>((design.restSeconds + 0.2f) * sampleRate);
    if (prepared)
    {
        const float gains = Glide::coefficientFor(30.0f, sampleRate);
        const float times = Glide::coefficientFor(80.0f, sampleRate);
        for (int k = 0; k < numGlides; ++k)
            glides[static_cast<std::size_t>(k)]->coefficient = k < numGains ? gains : times;
    }
    // Parameters are applied after sizing because their targets can depend on the rate; only then
    // can the glides snap to them.
    reapplyParameters(numParameters);
    for (int k = 0; k < numGlides; ++k)
        glides[static_cast<std::size_t>(k)]->snap();
    glidesMoved();
    clearReverb();
    return true;
}

bool NetworkReverbEffect::anyGliding() const noexcept
{
    for (int k = 0; k < numGlides; ++k)
        if (!glides[static_cast<std::size_t>(k)]->settled)
            return true;
    return false;
}

void NetworkReverbEffect::clearReverb() noexcept
{
    ring.clear();
    network.clear();
    diffuser.clear();
    band.clear();
    clearStages();
    reverbClear = true;
}

void NetworkReverbEffect::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                                  std::int64_t offset) noexcept
{
    kxStereoBlock io(inputs, outputs, numSamples, offset, flags);
    if (!updateSilenceTail(&io.flags(), numSamples))
    {
        if (!reverbClear)
            clearReverb();
        return;
    }
    if (!prepared)
    {
        io.passDry();
        return;
    }
    reverbClear = false;
    const auto [inL, inR, outL, outR] = io.stereo();
    // Read once, so the whole block runs in one mode even if a glide arrives midway.
    const bool gliding = anyGliding();
    runStretches(gliding, inL, inR, outL, outR, numSamples);
    if (gliding)
    {
        for (int k = 0; k < numGlides; ++k)
            if (!glides[static_cast<std::size_t>(k)]->settled)
                glides[static_cast<std::size_t>(k)]->settle();
        glidesMoved();
    }
    // The network rings on after the input: rest only once it is inaudible.
    if (io.inputSilent() && !io.outputSilent())
        tailRemaining = tailLength;
}

} // namespace Fenn::Q7M
