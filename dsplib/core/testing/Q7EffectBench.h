#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dsplib/core/kxDSP.h"
#include "tests/support/Q7Signals.h"

namespace TestSupport {

/** The stream a bench runs its effect in. */
struct Q7BenchSettings
{
    float sampleRate = 44100.0f;
    std::int32_t blockSize = 512;
    std::int32_t numInputs = 2;
    std::int32_t numOutputs = 2;
    double tempo = 120.0;
    /** false: the effect is built with no stream info and then given it through
        setStreamInfo, as the engine's bridge does; true: built with it. */
    bool streamAtConstruction = false;
};

/** How run() feeds the effect. */
struct Q7RunOptions
{
    std::int32_t blockSize = 0;    ///< frames per process call; 0 takes the stream's block size
    bool flagSilentInput = false;  ///< set kxProcessInputSilent on blocks whose input is all zero
    bool inPlace = false;          ///< the outputs are the input buffers, as the engine processes
    bool useOffsets = true;        ///< whole buffers with a moving offset; false: each block from offset 0
    std::uint64_t extraFlags = 0;  ///< further bits set on every block
    bool idleBetweenBlocks = true; ///< call the effect's idle after every block, as a host's timer would

    /** In place, in blocks of the given size, as an engine runs an effect. */
    static Q7RunOptions inPlaceInBlocksOf(std::int32_t frames)
    {
        Q7RunOptions options;
        options.blockSize = frames;
        options.inPlace = true;
        return options;
    }
};

/** What run() produced. */
struct Q7RunResult
{
    Q7AudioBuffer output;
    std::vector<std::uint64_t> blockFlags; ///< the flags word after each block
    std::size_t allocations = 0;           ///< allocations made inside process during the run

    /** Whether the effect reported block i silent (kxProcessOutputSilent). */
    bool reportedSilent(std::size_t block) const
    {
        return (blockFlags.at(block) & Fenn::Q7M::kxProcessOutputSilent) != 0;
    }
};

/**
    A stand-alone host for one library effect: it is the effect's parent, owns its
    stream info, sets parameters by name, runs signals through it block by block with
    the allocation counter armed around every process call, and reads and writes its
    keyed data.

        Q7EffectBench bench;                       // 44100 Hz, blocks of 512, stereo
        auto& fx = bench.create<Chorus>();
        bench.setParameter("Mix", 0.5f);
        auto result = bench.run(Q7Signals::sine(44100, 440, 44100));
        EXPECT_EQ(result.allocations, 0u);
*/
class Q7EffectBench : public Fenn::Q7M::kxDSP_Parent
{
public:
    explicit Q7EffectBench(const Q7BenchSettings& settings = Q7BenchSettings());
    ~Q7EffectBench() override;

    Q7EffectBench(const Q7EffectBench&) = delete;
    Q7EffectBench& operator=(const Q7EffectBench&) = delete;

    /** Builds Effect(this, stream or nullptr, args...), replacing any earlier effect, and
        prepares it with setStreamInfo. */
    template <class Effect, class... Args>
    Effect& create(Args&&... args)
    {
        static_assert(std::is_base_of_v<Fenn::Q7M::kxDSP, Effect>, "a bench hosts kxDSP objects");
        auto effect = std::make_unique<Effect>(this, settings_.streamAtConstruction ? &stream_ : nullptr,
                                               std::forward<Args>(args)...);
        Effect& ref = *effect;
        adopt(std::move(effect));
        return ref;
    }

    /** The effect; the test fails when none was created. */
    Fenn::Q7M::kxDSP& effect() const;
    bool hasEffect() const { return effect_ != nullptr; }

    Fenn::Q7M::kxStreamInfo& stream() { return stream_; }

    // --- Stream changes, each followed by the effect's setStreamInfo.
    void setSampleRate(float rate);
    void setBlockSize(std::int32_t frames);
    void setChannels(std::int32_t inputs, std::int32_t outputs);
    /** setStreamInfo again with the unchanged stream: the engine's voice reset. */
    void prepare();

    /** Stores the tempo and calls tempoChanged(kxTempoChanged, 0.0), as the engine does
        after a host tempo change; answers whether the stored tempo changed. */
    bool setTempo(double bpm);

    // --- Parameters by descriptor name. An unknown name fails the test.
    std::int64_t parameterIndex(const std::string& name) const;
    void setParameter(const std::string& name, float normalised);
    /** Sets the value a typed text stands for (the type's textToNormalised). */
    void setParameterText(const std::string& name, const std::string& text);
    float getParameter(const std::string& name) const;
    /** The host's display text of the current value ("50 %", "2.50 kHz"). */
    std::string displayText(const std::string& name) const;
    /** The display text of a given normalised value. */
    std::string displayText(const std::string& name, float normalised) const;
    /** The plain value of the current value through the parameter's type. */
    float plainValue(const std::string& name) const;

    // --- The effect's keyed data.
    bool writeData(std::uint32_t key, const void* data, std::size_t size);
    std::vector<std::uint8_t> readData(std::uint32_t key);

    template <class T>
    bool writeValue(std::uint32_t key, const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return writeData(key, &value, sizeof value);
    }

    /** The block of key read as a T; nothing when absent or of another size. */
    template <class T>
    std::optional<T> readValue(std::uint32_t key)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto bytes = readData(key);
        if (bytes.size() != sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    }

    // --- The bench as the effect's parent.
    /** What the effect receives when it asks its parent for key. */
    void answerParentKey(std::uint32_t key, std::vector<std::uint8_t> bytes);
    /** Blocks the effect offered its parent through setData, last one per key. */
    const std::map<std::uint32_t, std::vector<std::uint8_t>>& offeredData() const { return offered_; }

    bool setData(std::uint32_t key, const void* data, std::size_t size) override;
    void* getData(std::uint32_t key, std::size_t* size) override;

    // --- Processing. Every process call runs with the allocation counter armed.
    /** Runs the input through the effect in blocks; output has the stream's output count. */
    Q7RunResult run(const Q7AudioBuffer& input, const Q7RunOptions& options = Q7RunOptions());
    /** The same signal on every input channel. */
    Q7RunResult run(const std::vector<float>& signal, const Q7RunOptions& options = Q7RunOptions());
    /** Silent input blocks flagged kxProcessInputSilent. */
    Q7RunResult runSilence(std::int64_t frames, Q7RunOptions options = Q7RunOptions());

    /** One process call on samples offset .. offset + numSamples - 1; answers the flags word after it. */
    std::uint64_t processBlock(Q7AudioBuffer& input, Q7AudioBuffer& output, std::int64_t offset,
                               std::int64_t numSamples, std::uint64_t flags);

    /** Allocations made inside process since the effect was created. */
    std::size_t processAllocations() const { return processAllocations_; }

private:
    void adopt(std::unique_ptr<Fenn::Q7M::kxDSP> effect);
    const Fenn::Q7M::kxParameterInfo* describe(const std::string& name, std::int64_t* index) const;

    Q7BenchSettings settings_;
    Fenn::Q7M::kxStreamInfo stream_;
    std::unique_ptr<Fenn::Q7M::kxDSP> effect_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> parentAnswers_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> offered_;
    std::size_t processAllocations_ = 0;
};

} // namespace TestSupport
