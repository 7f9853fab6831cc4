/*
 * Hosts one effect for tests: it owns the stream the effect runs in, acts as its parent and feeds
 * it audio block by block. Changes of rate, block size or channels are written into the shared
 * stream_ and then announced through prepare, so the effect and run work from the same values.
 * Parameter reads and writes by name go through describe, which turns an unknown name into a test
 * failure. The run overloads and runSilence end in processBlock, where allocations are counted. An
 * effect must have been created before parameters, keyed data or audio are used.
 */
#include "dsplib/core/testing/Q7EffectBench.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "dsplib/core/kxParameterType.h"
#include "tests/support/AllocationCounter.h"

namespace TestSupport {

using namespace Fenn::Q7M;

Q7EffectBench::Q7EffectBench(const Q7BenchSettings& settings) : settings_(settings)
{
    stream_.setSampleRate(settings.sampleRate);
    stream_.blockSize = settings.blockSize;
    stream_.numInputs = settings.numInputs;
    stream_.numOutputs = settings.numOutputs;
    stream_.setTempo(settings.tempo);
    // Derived values are refreshed last, once rate, block size, channels and tempo are all in
    // place.
    stream_.updateDerived();
}

// The explicit reset matters because parentAnswers_ and offered_ are declared after effect_ and
// would otherwise be destroyed before it, leaving getData and setData to work on dead maps.
Q7EffectBench::~Q7EffectBench()
{
    // The effect may still ask its parent for data while it ends.
    effect_.reset();
}

// Takes ownership and restarts the allocation count for the new effect. An effect built without a
// stream receives it here; one built with it is prepared once more.
void Q7EffectBench::adopt(std::unique_ptr<kxDSP> effect)
{
    effect_ = std::move(effect);
    processAllocations_ = 0;
    effect_->setStreamInfo(&stream_);
}

kxDSP& Q7EffectBench::effect() const
{
    if (!effect_)
    {
        // A reference cannot be null, so the process stops here after recording the failure.
        ADD_FAILURE() << "the bench has no effect: call create<Effect>() first";
        std::abort();
    }
    return *effect_;
}

void Q7EffectBench::setSampleRate(float rate)
{
    stream_.setSampleRate(rate);
    prepare();
}

void Q7EffectBench::setBlockSize(std::int32_t frames)
{
    stream_.blockSize = frames;
    prepare();
}

void Q7EffectBench::setChannels(std::int32_t inputs, std::int32_t outputs)
{
    stream_.numInputs = inputs;
    stream_.numOutputs = outputs;
    prepare();
}

void Q7EffectBench::prepare()
{
    // Without an effect there is nothing to notify; the changed stream_ waits until adopt hands it
    // over.
    if (effect_)
        effect_->setStreamInfo(&stream_);
}

bool Q7EffectBench::setTempo(double bpm)
{
    // The effect is told even when the tempo stays the same; only the return value separates the
    // two cases.
    const bool changed = stream_.setTempo(bpm);
    if (effect_)
        effect_->tempoChanged(kxTempoChanged, 0.0);
    return changed;
}

// For an unknown name the index stays negative and the result is null, with the failure already
// recorded, so callers only need to back out.
const kxParameterInfo* Q7EffectBench::describe(const std::string& name, std::int64_t* index) const
{
    *index = effect().findParameter(name.c_str(), 0);
    if (*index < 0)
    {
        ADD_FAILURE() << "the effect has no parameter named \"" << name << "\"";
        return nullptr;
    }
    return effect().getParameterInfo(*index);
}

std::int64_t Q7EffectBench::parameterIndex(const std::string& name) const
{
    // Bypasses describe, so asking for an unknown name gives a negative index without failing the
    // test.
    return effect().findParameter(name.c_str(), 0);
}

void Q7EffectBench::setParameter(const std::string& name, float normalised)
{
    std::int64_t index = -1;
    describe(name, &index);
    if (index >= 0)
        effect().setParameter(index, normalised);
}

void Q7EffectBench::setParameterText(const std::string& name, const std::string& text)
{
    std::int64_t index = -1;
    const kxParameterInfo* info = describe(name, &index);
    if (!info || !info->type)
    {
        // An unknown name was already reported by describe; only a known parameter needs this
        // message.
        if (index >= 0)
            ADD_FAILURE() << "parameter \"" << name << "\" has no type to read a text";
        return;
    }
    effect().setParameter(index, info->type->textToNormalised(text.c_str(), effect().getParameter(index)));
}

float Q7EffectBench::getParameter(const std::string& name) const
{
    std::int64_t index = -1;
    describe(name, &index);
    return index >= 0 ? effect().getParameter(index) : 0.0f;
}

std::string Q7EffectBench::displayText(const std::string& name) const
{
    std::int64_t index = -1;
    describe(name, &index);
    return index >= 0 ? displayText(name, effect().getParameter(index)) : std::string();
}

std::string Q7EffectBench::displayText(const std::string& name, float normalised) const
{
    std::int64_t index = -1;
    const kxParameterInfo* info = describe(name, &index);
    if (!info || !info->type)
        return std::string();
    char text[kxParameterTextSize];
    info->type->getDisplayText(normalised, text, sizeof text);
    return text;
}

float Q7EffectBench::plainValue(const std::string& name) const
{
    std::int64_t index = -1;
    const kxParameterInfo* info = describe(name, &index);
    // A known parameter without a type gives 0.0f and no test failure, unlike in setParameterText.
    if (!info || !info->type)
        return 0.0f;
    return info->type->normalisedToValue(effect().getParameter(index));
}

bool Q7EffectBench::writeData(std::uint32_t key, const void* data, std::size_t size)
{
    return effect().setData(key, data, size);
}

std::vector<std::uint8_t> Q7EffectBench::readData(std::uint32_t key)
{
    std::size_t size = 0;
    const void* data = effect().getData(key, &size);
    if (!data || size == 0)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Copied, so the caller's bytes do not depend on how long the effect keeps its own buffer.
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

void Q7EffectBench::answerParentKey(std::uint32_t key, std::vector<std::uint8_t> bytes)
{
    parentAnswers_[key] = std::move(bytes);
}

bool Q7EffectBench::setData(std::uint32_t key, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // A null block is kept as an empty one, so its key still shows up in offeredData.
    offered_[key] = bytes ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
    return false;
}

void* Q7EffectBench::getData(std::uint32_t key, std::size_t* size)
{
    const auto found = parentAnswers_.find(key);
    // An empty answer counts as no answer and goes to the base class, just as a key without an
    // entry does.
    if (found == parentAnswers_.end() || found->second.empty())
        return kxDSP_Parent::getData(key, size);
    if (size)
        *size = found->second.size();
    // Points into the stored vector, so it holds only until answerParentKey replaces this key or
    // the bench ends.
    return found->second.data();
}

std::uint64_t Q7EffectBench::processBlock(Q7AudioBuffer& input, Q7AudioBuffer& output, std::int64_t offset,
                                          std::int64_t numSamples, std::uint64_t flags)
{
    // Pointers and effect are fetched before the counter starts, so that work is not charged to
    // process.
    float** in = input.pointers();
    float** out = output.pointers();
    kxDSP& fx = effect();
    {
        AllocationCounter counter;
        fx.process(in, out, numSamples, &flags, offset);
        processAllocations_ += counter.allocations();
    }
    return flags;
}

Q7RunResult Q7EffectBench::run(const Q7AudioBuffer& source, const Q7RunOptions& options)
{
    Q7RunResult result;
    const std::int64_t frames = source.numFrames();
    // Kept at 1 or more, since a block of 0 would divide by zero below and never advance the loop.
    const std::int32_t block = options.blockSize > 0 ? options.blockSize : std::max(stream_.blockSize, 1);
    const int inputs = std::max(stream_.numInputs, 0);
    const int outputs = std::max(stream_.numOutputs, 0);
    // Up to eight channel pointers, so that a DSP reading a few more than it was told
    // finds buffers rather than garbage.
    const int channels = std::max({inputs, outputs, 8});

    // Working on a copy keeps in-place processing from writing into the caller's source.
    Q7AudioBuffer input(channels, frames);
    for (int c = 0; c < std::min(inputs, source.numChannels()); ++c)
        input.channel(c) = source.channel(c);
    Q7AudioBuffer separate(options.inPlace ? 0 : channels, options.inPlace ? 0 : frames);
    Q7AudioBuffer& output = options.inPlace ? input : separate;

    // Per-block buffers when each block starts at offset 0.
    Q7AudioBuffer blockIn(options.useOffsets ? 0 : channels, options.useOffsets ? 0 : block);
    Q7AudioBuffer blockOut(options.useOffsets || options.inPlace ? 0 : channels,
                           options.useOffsets || options.inPlace ? 0 : block);

    const std::size_t before = processAllocations_;
    // Rounded up to include a short last block: 10000 frames in blocks of 512 give (10000 + 511) /
    // 512 = 20 calls, the last with 272 frames.
    result.blockFlags.reserve(static_cast<std::size_t>((frames + block - 1) / block));
    for (std::int64_t start = 0; start < frames; start += block)
    {
        const std::int64_t n = std::min<std::int64_t>(block, frames - start);
        std::uint64_t flags = options.extraFlags;
        if (options.flagSilentInput)
        {
            // Checked before process runs, because in-place processing overwrites the block. -0.0
            // counts as zero, NaN does not, and a stream without inputs counts as silent.
            bool silent = true;
            for (int c = 0; c < inputs && silent; ++c)
                for (std::int64_t i = start; i < start + n && silent; ++i)
                    silent = input.channel(c)[static_cast<std::size_t>(i)] == 0.0f;
            if (silent)
                flags |= kxProcessInputSilent;
        }
        if (options.useOffsets)
        {
            result.blockFlags.push_back(processBlock(input, output, start, n, flags));
        }
        else
        {
            // In place, out is blockIn and output is input, so each result lands where its block
            // came from, and the blocks still to come remain untouched input.
            for (int c = 0; c < channels; ++c)
                std::copy_n(input.channel(c).begin() + start, n, blockIn.channel(c).begin());
            Q7AudioBuffer& out = options.inPlace ? blockIn : blockOut;
            result.blockFlags.push_back(processBlock(blockIn, out, 0, n, flags));
            for (int c = 0; c < channels; ++c)
                std::copy_n(out.channel(c).begin(), n, output.channel(c).begin() + start);
        }
        if (options.idleBetweenBlocks)
            effect().idle();
    }
    // The difference leaves out earlier runs of the same effect; idle runs outside the counter and
    // adds nothing.
    result.allocations = processAllocations_ - before;

    result.output = Q7AudioBuffer(outputs, frames);
    for (int c = 0; c < outputs; ++c)
        result.output.channel(c) = output.channel(c);
    return result;
}

Q7RunResult Q7EffectBench::run(const std::vector<float>& signal, const Q7RunOptions& options)
{
    // At least one channel is built even for a stream without inputs: run copies none of it then,
    // but still takes its frame count.
    return run(Q7AudioBuffer::fromSignal(signal, std::max(stream_.numInputs, 1)), options);
}

Q7RunResult Q7EffectBench::runSilence(std::int64_t frames, Q7RunOptions options)
{
    options.flagSilentInput = true;
    return run(Q7Signals::silence(frames), options);
}

} // namespace TestSupport
