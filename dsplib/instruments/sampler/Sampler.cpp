#include "dsplib/instruments/sampler/Sampler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "dsplib/patch/content/Q7ContentManager.h"
#include "dsplib/patch/maps/SampleMap.h"
#include "dsplib/patch/patch/Q7Patch.h"
#include "dsplib/patch/samples/Sample.h"
#include "dsplib/instruments/shared/VoiceList.h"

namespace Fenn::Q7M {

namespace {

/** The map's path is text data under the entry after the common block. */
const DetuneSynth::OwnTable samplerParameters =
    DetuneSynth::makeOwnTable({"Content", nullptr, nullptr, nullptr, Sampler::Content, kxGroupText, 0.0f, 0});

/** Keeps the filters away from denormal numbers when a sample ends in silence. */
constexpr float antiDenormal = 1e-8f;
constexpr float samplerSilence = 1e-6f;
/** The key a region plays at its recorded pitch when it names none. */
constexpr std::int32_t defaultRootKey = 60;

} // namespace

// --- The queue of replaced maps

Sampler::RetiredMaps::~RetiredMaps()
{
    while (SampleMap* map = front())
    {
        pop();
        map->release();
    }
}

bool Sampler::RetiredMaps::hasRoom() const noexcept
{
    const std::uint32_t w = write.load(std::memory_order_relaxed);
    return (w + 1) % slots != read.load(std::memory_order_acquire);
}

bool Sampler::RetiredMaps::push(SampleMap* map) noexcept
{
    if (map == nullptr || !hasRoom())
        return false;
    const std::uint32_t w = write.load(std::memory_order_relaxed);
    maps[w] = map;
    write.store((w + 1) % slots, std::memory_order_release);
    return true;
}

SampleMap* Sampler::RetiredMaps::front() const noexcept
{
    const std::uint32_t r = read.load(std::memory_order_relaxed);
    return r != write.load(std::memory_order_acquire) ? maps[r] : nullptr;
}

void Sampler::RetiredMaps::pop() noexcept
{
    const std::uint32_t r = read.load(std::memory_order_relaxed);
    if (r == write.load(std::memory_order_acquire))
        return;
    maps[r] = nullptr;
    read.store((r + 1) % slots, std::memory_order_release);
}

// --- The instrument

Sampler::Sampler(kxDSP_Parent* parent_, kxStreamInfo* info) : DetuneSynth(parent_, info, samplerParameters)
{
    if (patch)
        contentManager = patch->getContentManager();
}

Sampler::~Sampler()
{
    // No block runs any more: the current map's reference goes straight back.
    if (SampleMap* map = sampleMap.exchange(nullptr, std::memory_order_acq_rel))
        map->release();
}

Q7Voice* Sampler::createVoiceIn(void* storage) noexcept
{
    return new (storage) Voice();
}

bool Sampler::setMapPath(const char* text, std::size_t length)
{
    if (mapPath && std::strlen(mapPath.get()) == length && std::memcmp(mapPath.get(), text, length) == 0 &&
        sampleMap.load(std::memory_order_acquire) != nullptr)
        return true;
    if (contentManager == nullptr || !retiredMaps.hasRoom())
        return false;
    auto path = std::make_unique<char[]>(length + 1);
    std::memcpy(path.get(), text, length);
    path[length] = '\0';
    Q7ContentItem* item = content::load(contentManager, path.get(), true, false);
    auto* map = dynamic_cast<SampleMap*>(item);
    if (map == nullptr)
    {
        // A file that is no map (a text, an unknown format) is not played.
        if (item)
            item->release();
        return false;
    }
    if (SampleMap* previous = sampleMap.exchange(map, std::memory_order_acq_rel))
        retiredMaps.push(previous); // room was checked above; only this thread pushes
    mapPath = std::move(path);
    return true;
}

bool Sampler::setData(std::uint32_t key, const void* data, std::size_t size)
{
    if (key != static_cast<std::uint32_t>(Content))
        return Q7Synth::setData(key, data, size);
    if (data == nullptr || size == 0)
        return false;
    const auto* text = static_cast<const char*>(data);
    const std::size_t length = strnlen(text, size);
    return length > 0 && setMapPath(text, length);
}

void* Sampler::getData(std::uint32_t key, std::size_t* size)
{
    if (key != static_cast<std::uint32_t>(Content))
        return Q7Synth::getData(key, size);
    SampleMap* map = sampleMap.load(std::memory_order_acquire);
    const char* name = map ? map->getPath() : nullptr;
    if (size)
        *size = name ? std::strlen(name) + 1 : 0;
    return const_cast<char*>(name);
}

void Sampler::startNote(const Q7MidiRecord& record, bool glide)
{
    // Read once: the host may publish another map at any time, and this note keeps the one it saw.
    const SampleMap* map = sampleMap.load(std::memory_order_acquire);
    if (map == nullptr)
        return;
    auto* voice = static_cast<Voice*>(allocateVoice(0, nullptr));
    if (voice == nullptr)
        return;
    startDetuneVoice(*voice, record, glide);
    voice->filterLeft.clear();
    voice->filterRight.clear();
    voice->finished = false;
    voice->map = nullptr;

    const std::int32_t k = record.data1 + record.payload.noteOn.transposition;
    const SampleMapRegion* region = map->findRegion(std::clamp(k, 0, 127), record.data2);
    if (region == nullptr)
        return; // the voice ends at its first block
    const std::int32_t root = region->rootKey < 1 ? defaultRootKey : region->rootKey;
    const float semitones = static_cast<float>(k - root) + record.payload.noteOn.tuneOffset + region->tune;
    voice->player = SamplePlayer();
    if (voice->player.start(region->sample, semitones, sampleTime))
        voice->map = map;
}

bool Sampler::renderVoice(Voice& voice, float* left, float* right, std::int64_t n) noexcept
{
    if (voice.map == nullptr)
        return false;
    const std::int64_t start = beginVoiceBlock(voice, n);
    if (start < 0)
        return true;
    for (std::int64_t i = start; i < n; ++i)
    {
        if (tickIfDue(voice))
            voice.coefficients = SaturatingLowpass4::coefficients(voice.cutoff, voice.resonance);
        float l = 0.0f;
        float r = 0.0f;
        if (!voice.player.nextFrame(l, r))
            voice.finished = true;
        voice.outputLeft = voice.filterLeft.process(l + antiDenormal, voice.coefficients) * voice.gainLeft;
        voice.outputRight = voice.filterRight.process(r + antiDenormal, voice.coefficients) * voice.gainRight;
        left[i] += voice.outputLeft;
        right[i] += voice.outputRight;
        voice.gainLeft += voice.gainLeftStep;
        voice.gainRight += voice.gainRightStep;
    }
    if (voice.finished && std::fabs(voice.outputLeft) + std::fabs(voice.outputRight) < samplerSilence)
        return false;
    voice.level = static_cast<float>(voice.state) + voice.priority + voice.amp;
    return !voice.ampEnvelope.isFinished();
}

void Sampler::process(float** inputs, float** outputs, std::int64_t numSamples, std::uint64_t* flags,
                      std::int64_t offset) noexcept
{
    assert(numSamples >= 0 && offset >= 0);
    // One replaced map a block goes back, once no voice plays it any more.
    if (SampleMap* oldest = retiredMaps.front())
    {
        bool playing = false;
        for (const Q7Voice* v = head; v && !playing; v = v->nextInUser)
            playing = static_cast<const Voice*>(v)->map == oldest;
        if (!playing)
        {
            retiredMaps.pop();
            oldest->release(); // a shared item only counts down here; its manager frees it
        }
    }
    Q7Synth::process(inputs, outputs, numSamples, flags, offset);
    renderVoiceList<Voice>(*this, head, outputs, numSamples, flags, offset,
                           [this](Voice& v, float* l, float* r, std::int64_t n) { return renderVoice(v, l, r, n); });
}

} // namespace Fenn::Q7M
