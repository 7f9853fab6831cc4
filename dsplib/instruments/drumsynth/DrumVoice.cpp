/*
 * Plays one drum hit by mixing its sound modules, recording the mix into a cache, or replaying
 * such a recording. trigger() sets up each module's level, hold and decay, and render() is then
 * called per block until it returns false. Within render(), renderModules() adds the samples and
 * lowers the levels, and finishBlock() silences what has faded. The mode decides whether samples
 * go to the outputs, the cache or both. choke(), release() and cut() only change fade factors, so
 * the sound ends in later render() calls.
 */
#include "dsplib/instruments/drumsynth/DrumVoice.h"

#include <algorithm>
#include <cassert>

namespace Fenn::Q7M {

namespace {

// A module at or below its threshold is skipped by renderModules() and not counted by
// isSounding(), so the tests must use the same values or a voice could stay alive in silence.
constexpr float kickThreshold = 1e-4f;
constexpr float moduleThreshold = 5e-5f;
constexpr float metallicThreshold = 1e-4f;
/** Below this a module's decay becomes the instrument's tail fade (sample 1 and 3 much later). */
constexpr float tailThreshold = 0.002f;

bool isKick(std::int32_t m) noexcept
{
    return m == DrumSound::Kick || m == DrumSound::Kick909;
}

bool isTonal(std::int32_t m) noexcept
{
    return m == DrumSound::Tonal1 || m == DrumSound::Tonal2;
}

} // namespace

/** Where one module's samples go: the outputs with the voice gain, the record without. */
struct DrumVoice::Targets
{
    float* left;
    float* right;
    float* recordLeft;
    float* recordRight;
    float gain;

    // Only the left pointer of each pair is tested, so both pointers of a pair must be null or
    // valid together. The record leaves out the gain because playback applies the gain of its own
    // hit.
    void add(std::int32_t i, float l, float r) const noexcept
    {
        if (left)
        {
            left[i] += l * gain;
            right[i] += r * gain;
        }
        if (recordLeft)
        {
            recordLeft[i] += l;
            recordRight[i] += r;
        }
    }
};

void DrumVoice::trigger(const DrumHitSetup& setup, std::int32_t offset, DrumHitCache& cache) noexcept
{
    assert(setup.sound != nullptr);
    started = true;
    startDelay = std::max(offset, 0);
    // A glide still waiting from an earlier hit is dropped here.
    glideCountdown = 0;
    mode = setup.mode;
    gain = setup.gain;
    // Playback needs only the cache, so the modules are switched off and their levels cleared.
    // playDecay stays at 1 until a choke, release or cut lowers it.
    if (mode == Playback)
    {
        playDecay = 1.0f;
        playPosition = 0;
        playGain = 1.0f;
        for (std::int32_t m = 0; m < numModules; ++m)
        {
            on[m] = false;
            level[m] = 0.0f;
        }
        applyEarlyFade();
        return;
    }
    // Only this mode rewinds the cache; RecordOnly goes on writing from whatever position the
    // cache holds.
    if (mode == LiveAndRecord)
        cache.position = 0;
    time = 0.0f;

    const DrumSound& s = *setup.sound;
    const DrumNoiseContent* content = setup.content;
    for (std::int32_t m = 0; m < numModules; ++m)
    {
        // Every module but the tonal ones plays recorded content.
        on[m] = s.moduleOn[m] && (content != nullptr || isTonal(m));
        level[m] = on[m] ? 1.0f : 0.0f;
        tailCut[m] = false;
        hold[m] = 0.0f;
        decay[m] = 0.0f;
    }
    metallicEnvelope = on[DrumSound::Metallic] ? 1.0f : 0.0f;
    metallicStep = on[DrumSound::Metallic] ? s.metallic.envelopeStep : 0.0f;

    auto setDecay = [&](std::int32_t m, float d) { decay[m] = on[m] ? d : 0.0f; };
    setDecay(DrumSound::Kick, s.kick.decay);
    setDecay(DrumSound::Kick909, s.kick909.decay);
    setDecay(DrumSound::Tonal1, s.tonal[0].decay);
    setDecay(DrumSound::Tonal2, s.tonal[1].decay);
    setDecay(DrumSound::Noise1, s.noise[0].decay);
    setDecay(DrumSound::Noise2, s.noise[1].decay);
    // The metallic module fades through metallicEnvelope, so its own factor stays at 1 until a
    // tail cut, choke or release replaces it.
    setDecay(DrumSound::Metallic, 1.0f);
    for (std::int32_t j = 0; j < 3; ++j)
    {
        setDecay(DrumSound::Sample1 + j, s.samples[j].decay);
        sampleDecay2[j] = on[DrumSound::Sample1 + j] ? s.samples[j].decay2 : 0.0f;
        sampleLinearStep[j] = s.samples[j].linearStep;
        sampleLinearDecay[j] = s.samples[j].linearDecay;
        hold[DrumSound::Sample1 + j] = s.samples[j].hold;
    }

    hold[DrumSound::Kick] = s.kick.hold;
    // A full 909 hold lasts while the key does (released by the note off) unless one-shot.
    hold[DrumSound::Kick909] = !setup.oneShot && s.kick909.holdLatch ? 9e7f : s.kick909.hold;
    hold[DrumSound::Tonal1] = s.tonal[0].hold;
    hold[DrumSound::Tonal2] = s.tonal[1].hold;
    hold[DrumSound::Noise1] = s.noise[0].hold;
    hold[DrumSound::Noise2] = s.noise[1].hold;

    const float rate = setup.sampleRate;
    // Dereferencing content is valid here because on[] is true for a non-tonal module only when
    // content is not null.
    if (on[DrumSound::Kick])
        kick.start(s.kick, &content->rumble(), setup.pitch, rate);
    if (on[DrumSound::Kick909])
        kick909.start(s.kick909, &content->bandSet(0)[DrumNoiseContent::bandsPerSet - 1], content->setLength(0),
                      setup.pitch, rate);
    for (std::int32_t j = 0; j < 2; ++j)
    {
        if (on[j == 0 ? DrumSound::Tonal1 : DrumSound::Tonal2])
            tonal[j].start(s.tonal[j], setup.pitch, rate);
        if (on[j == 0 ? DrumSound::Noise1 : DrumSound::Noise2])
            noise[j].start(s.noise[j], *content, rate);
    }
    for (std::int32_t j = 0; j < 3; ++j)
        if (on[DrumSound::Sample1 + j])
            samples[j].start(s.samples[j], *content, rate);
    if (on[DrumSound::Metallic])
        metallic.start(s.metallic, &content->rumble(), setup.pitch, rate);
    // This comes last because it overwrites the decays and holds set above; done earlier, the fade
    // would be lost.
    applyEarlyFade();
}

void DrumVoice::applyEarlyFade() noexcept
{
    // A choke or release that came before the hit started still ends it.
    const EarlyFade fade = earlyFade;
    // Cleared first so that it applies to one hit only. As trigger() has already set started, the
    // calls below act at once instead of storing the fade again.
    earlyFade = EarlyFade::None;
    if (fade == EarlyFade::Choke)
        choke(earlyChokeFade);
    else if (fade == EarlyFade::Release)
        release(earlyReleaseFade, earlyChokeFade);
}

void DrumVoice::renderModules(DrumHitCache& cache, float* left, float* right, std::int32_t n,
                              float invSampleRate) noexcept
{
    const bool live = mode == LiveAndRecord || mode == Live;
    const bool recording = mode == LiveAndRecord || mode == RecordOnly;
    // The targets are fixed for the whole chunk, so a mode change inside the loop below takes
    // effect on them only at the next call.
    const Targets out{live ? left : nullptr, live ? right : nullptr, recording ? cache.scratchLeft : nullptr,
                      recording ? cache.scratchRight : nullptr, gain};
    // The time at the end of sample i, so a hold of 0 lets the level fall from the very first
    // sample.
    auto timeAt = [&](std::int32_t i) { return time + static_cast<float>(i + 1) * invSampleRate; };
    // A stereo module at level v, which falls by its decay once the hold has passed.
    auto addStereo = [&](auto& module, std::int32_t m, float& v) {
        for (std::int32_t i = 0; i < n; ++i)
        {
            if (timeAt(i) > hold[m])
                v *= decay[m];
            float l = 0.0f, r = 0.0f;
            module.next(l, r);
            out.add(i, l * v, r * v);
        }
    };
    // A mono module, falling the same way; after runs once each sample has been added.
    auto addMono = [&](auto& module, std::int32_t m, float& v, auto after) {
        // This helper begins the module's block itself, whereas addStereo does not; the tonal case
        // below has to do it around the call.
        module.beginBlock();
        for (std::int32_t i = 0; i < n; ++i)
        {
            if (timeAt(i) > hold[m])
                v *= decay[m];
            const float y = module.next() * v;
            out.add(i, y, y);
            after();
        }
    };

    for (std::int32_t m = 0; m < numModules; ++m)
    {
        if (!on[m])
            continue;
        float& v = level[m];
        if (m == DrumSound::Metallic)
        {
            // The negated comparison also skips a level that is NaN, which a plain "less than"
            // test would let through.
            if (!(v * metallicEnvelope > metallicThreshold))
                continue;
            metallic.beginBlock();
            for (std::int32_t i = 0; i < n; ++i)
            {
                const float x = metallic.next();
                v *= decay[m];
                if (metallic.isStepping())
                {
                    metallicEnvelope += metallicStep;
                    // Clearing the step along with the envelope keeps it at exactly zero from then
                    // on.
                    if (metallicEnvelope < 1e-4f)
                        metallicEnvelope = metallicStep = 0.0f;
                }
                const float y = x * v * metallicEnvelope;
                out.add(i, y, y);
            }
            continue;
        }
        if (!(v > (isKick(m) ? kickThreshold : moduleThreshold)))
            continue;
        switch (m)
        {
        case DrumSound::Kick: addMono(kick, m, v, [] {}); break;
        case DrumSound::Kick909:
            addMono(kick909, m, v, [&] {
                // The countdown runs after each sample is added: a value of 3 gives three samples
                // at the old pitch and starts the glide on the fourth. It advances only while the
                // 909 module is being rendered, since this code runs in that module's loop.
                if (glideCountdown > 0 && --glideCountdown == 0)
                {
                    mode = Live;
                    glidedKey = pendingGlideKey;
                    kick909.glideTo(pendingGlidePitch, pendingGlideCoefficient);
                }
            });
            break;
        case DrumSound::Tonal1:
        case DrumSound::Tonal2:
        {
            DrumTonal& module = tonal[m == DrumSound::Tonal1 ? 0 : 1];
            // The order is required: phases are reduced before the samples, and a change to a
            // cheaper form waits until the chunk is complete.
            module.beginBlock();
            addStereo(module, m, v);
            module.endBlock();
            break;
        }
        case DrumSound::Noise1:
        case DrumSound::Noise2:
        {
            DrumNoiseBand& module = noise[m == DrumSound::Noise1 ? 0 : 1];
            addStereo(module, m, v);
            // Zeroing the level is how a finished noise band stops counting as sounding.
            if (module.isFinished())
                v = 0.0f;
            break;
        }
        default:
        {
            const std::int32_t j = m - DrumSound::Sample1;
            DrumSampleModule& module = samples[j];
            for (std::int32_t i = 0; i < n; ++i)
            {
                float l = 0.0f, r = 0.0f;
                // The level is passed into the module, so the result is added without a further
                // factor. Unlike the other modules, this one lowers its level after the sample.
                module.next(v, l, r);
                out.add(i, l, r);
                // The main decay needs both the hold to be over and the fade-in to be done; until
                // then decay2 applies. A choke clears the hold but still waits for the fade-in.
                // The linear step is clamped at 0 so the level cannot turn negative and invert the
                // sound.
                if (timeAt(i) > hold[m] && module.isFadedIn())
                {
                    v *= decay[m];
                    if (sampleLinearDecay[j])
                        v = std::max(0.0f, v - sampleLinearStep[j]);
                }
                else
                {
                    v *= sampleDecay2[j];
                }
            }
            break;
        }
        }
    }
}

bool DrumVoice::isSounding() const noexcept
{
    for (std::int32_t m = 0; m < numModules; ++m)
    {
        if (m == DrumSound::Metallic)
        {
            if (level[m] * metallicEnvelope > metallicThreshold)
                return true;
        }
        else if (level[m] > (isKick(m) ? kickThreshold : moduleThreshold))
        {
            return true;
        }
    }
    return false;
}

// Called after each chunk. Levels under their threshold become exactly zero, and the result tells
// render() whether the voice goes on.
bool DrumVoice::finishBlock(float tailFade) noexcept
{
    for (std::int32_t m = 0; m < numModules; ++m)
    {
        float measure = level[m];
        if (m == DrumSound::Metallic)
        {
            measure = level[m] * metallicEnvelope;
            if (measure < metallicThreshold)
                level[m] = metallicEnvelope = measure = 0.0f;
        }
        else if (level[m] < (isKick(m) ? kickThreshold : moduleThreshold))
        {
            level[m] = measure = 0.0f;
        }
        // Once a module is quiet its tail is shortened, so an inaudible tail costs nothing.
        const float threshold = m == DrumSound::Sample1 || m == DrumSound::Sample3 ? moduleThreshold : tailThreshold;
        // The tail is cut once per hit. choke(), release() and cut() set the flag themselves so
        // that their fades are not replaced here. A level of 0.0015 shortens the tail of Tonal1,
        // for example, but not that of Sample1.
        if (!tailCut[m] && measure < threshold)
        {
            decay[m] = tailFade;
            tailCut[m] = true;
        }
    }
    return isSounding();
}

bool DrumVoice::render(DrumHitCache& cache, float* left, float* right, std::int32_t n, bool cut, float invSampleRate,
                       float tailFade, float priority, float& levelWord) noexcept
{
    if (!started)
        return false;
    // The hit starts inside a later block when the delay is longer than this one. With a delay of
    // 100 and blocks of 64, the first block is silent and leaves 36, so the second starts at its
    // sample 36. A cut during the wait ends the voice before it sounds.
    if (startDelay >= 1)
    {
        if (cut)
            return false;
        if (n < startDelay)
        {
            startDelay -= n;
            levelWord = priority + 1.0f;
            return true;
        }
        if (left)
        {
            left += startDelay;
            right += startDelay;
        }
        n -= startDelay;
        startDelay = 0;
    }

    if (mode == Playback)
    {
        // A new recording may restart the cache under a playing voice: it ends at the
        // recorded length or at the cache's end, whichever it meets first.
        const std::int32_t end = std::min(cache.position, cache.capacity);
        for (std::int32_t i = 0; i < n; ++i)
        {
            // The outputs are written without a null test below, so playback needs valid left and
            // right buffers.
            if (playPosition >= end || cache.left == nullptr)
            {
                levelWord = 0.0f;
                return false;
            }
            const float g = DrumHitCache::readScale * playGain * gain;
            left[i] += static_cast<float>(cache.left[playPosition]) * g;
            right[i] += static_cast<float>(cache.right[playPosition]) * g;
            playGain *= playDecay;
            ++playPosition;
        }
        if (playPosition >= end)
        {
            levelWord = 0.0f;
            return false;
        }
        // Here the level word is 1 or 0 without the priority, unlike in the modes that run the
        // modules.
        const bool sounding = playGain > 1e-6f;
        levelWord = sounding ? 1.0f : 0.0f;
        return sounding;
    }

    const bool recording = mode == LiveAndRecord || mode == RecordOnly;
    // Room is checked for the whole block before anything is written. With a capacity of 1000 and
    // position 900, a block of 100 already ends the voice, including its live output.
    if (recording && (cache.left == nullptr || cache.scratchFrames < 1 || cache.position + n >= cache.capacity))
    {
        for (float& v : level)
            v = 0.0f;
        levelWord = 0.0f;
        return false;
    }

    // This value is returned as it is when the start delay has used up the whole block and the
    // loop does not run.
    bool sounding = isSounding();
    for (std::int32_t done = 0; done < n;)
    {
        // Recording is split to fit the scratch buffers: 512 samples with 200 scratch frames
        // become 200, 200 and 112. The check above for at least one frame guarantees that the loop
        // advances.
        const std::int32_t chunk = recording ? std::min(n - done, cache.scratchFrames) : n - done;
        if (recording)
        {
            // The modules add to the scratch buffers, so the previous chunk must be cleared first.
            std::fill(cache.scratchLeft, cache.scratchLeft + chunk, 0.0f);
            std::fill(cache.scratchRight, cache.scratchRight + chunk, 0.0f);
        }
        renderModules(cache, left ? left + done : nullptr, right ? right + done : nullptr, chunk, invSampleRate);
        if (recording)
        {
            for (std::int32_t i = 0; i < chunk; ++i)
            {
                cache.left[cache.position + i] = DrumHitCache::store(cache.scratchLeft[i]);
                cache.right[cache.position + i] = DrumHitCache::store(cache.scratchRight[i]);
            }
            cache.position += chunk;
        }
        // Time moves on only after the chunk is rendered, because renderModules() counts its
        // samples from the chunk's start.
        time += static_cast<float>(chunk) * invSampleRate;
        sounding = finishBlock(tailFade);
        done += chunk;
    }
    levelWord = priority + (sounding ? 1.0f : 0.0f);
    return sounding;
}

// With no offset the glide starts at once; otherwise the values wait for the countdown in the 909
// loop, and glidedKey changes only when the glide begins. A second call replaces one that is still
// waiting. Either way the voice ends up in Live mode, which stops recording.
void DrumVoice::glide(float pitch, std::int32_t key, std::int32_t offset, float coefficient) noexcept
{
    glideCountdown = std::max(offset, 0);
    if (glideCountdown < 1)
    {
        mode = Live;
        glidedKey = key;
        kick909.glideTo(pitch, coefficient);
    }
    else
    {
        pendingGlidePitch = pitch;
        pendingGlideKey = key;
        pendingGlideCoefficient = coefficient;
    }
}

// A factor of 0.95 per sample takes a module from full level to below 5e-5 in about 193 samples.
// RecordOnly keeps recording, while LiveAndRecord goes on only live.
void DrumVoice::cut() noexcept
{
    if (mode == LiveAndRecord)
        mode = Live;
    for (std::int32_t m = 0; m < numModules; ++m)
    {
        tailCut[m] = true;
        decay[m] = 0.95f;
        hold[m] = 0.0f;
    }
    playDecay = 0.95f;
}

void DrumVoice::choke(float chokeFade) noexcept
{
    if (!started)
    {
        earlyFade = EarlyFade::Choke;
        earlyChokeFade = chokeFade;
        return;
    }
    if (mode == LiveAndRecord)
        mode = Live;
    for (std::int32_t m = 0; m < numModules; ++m)
    {
        tailCut[m] = true;
        // At 0.99 per sample a full level needs about 985 samples to fall below 5e-5, so the other
        // modules fade more gently than the kicks. chokeFade is used only for playback.
        decay[m] = isKick(m) ? 0.95f : 0.99f;
        hold[m] = 0.0f;
    }
    playDecay = chokeFade;
}

void DrumVoice::release(float releaseFade, float chokeFade) noexcept
{
    if (!started)
    {
        // Only one early fade is remembered, so a release replaces a choke stored before it, and
        // the reverse.
        earlyFade = EarlyFade::Release;
        earlyReleaseFade = releaseFade;
        earlyChokeFade = chokeFade;
        return;
    }
    if (mode == LiveAndRecord)
        mode = Live;
    for (std::int32_t m = 0; m < numModules; ++m)
    {
        tailCut[m] = true;
        // The minimum keeps the faster of the two fades: a module already falling by 0.999 is not
        // slowed by a choke fade of 0.9995, and a module that is off stays at 0. Kicks take
        // releaseFade whatever their own decay was.
        decay[m] = isKick(m) ? releaseFade : std::min(decay[m], chokeFade);
        hold[m] = 0.0f;
    }
    playDecay = chokeFade;
}

} // namespace Fenn::Q7M
