// Effects below the patch layer load content through the patch they play in: the
// convolution speaker's impulse row, taken from the patch's content manager.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsplib/core/Q7Registry.h"
#include "tests/support/Q7Signals.h"
#include "dsplib/effects/modulation/ConvolutionLeslie.h"
#include "dsplib/effects/kit/PatchContent.h"
#include "dsplib/patch/registry/LibraryPatchDSPs.h"
#include "dsplib/patch/testing/ChunkFileBuilder.h"
#include "dsplib/patch/testing/MemoryFileSystem.h"
#include "dsplib/patch/testing/Q7PatchBench.h"

using namespace Fenn::Q7M;
using namespace Fenn::Q7M::Testing;
using TestSupport::Q7PatchBench;

namespace {

// Together these make a row of 8 × 64 = 512 frames. The expected impulse counts below follow from
// dividing that by the loop length.
constexpr int impulsesInFile = 8;
constexpr int impulseSamples = 64;

/** An impulse row: impulse i is a decaying tone whose phase turns with i. */
std::vector<float> impulseRow(int count, int length)
{
    // The impulses lie end to end, with impulse i starting at i × length. Nothing in the samples
    // marks the borders, so the loop length has to tell them.
    std::vector<float> row(static_cast<std::size_t>(count * length));
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < length; ++k)
            row[static_cast<std::size_t>(i * length + k)] =
                0.5f * std::exp(-static_cast<float>(k) / 12.0f) *
                std::cos(0.4f * static_cast<float>(k) + 0.7f * static_cast<float>(i));
    return row;
}

/** A "smpl" body: root key 60 and, when loopLength > 0, one loop over the first loopLength frames. */
std::string samplerChunk(int loopLength)
{
    // The fixed header of the chunk, in little-endian words. 22676 is the sample period in
    // nanoseconds at 44100 Hz, rounded.
    std::string body = le32(0) + le32(0) + le32(22676) + le32(60) + le32(0) + le32(0) + le32(0);
    if (loopLength <= 0)
        return body + le32(0) + le32(0);
    // The loop's end is the last frame played, not the one after it, hence the - 1: a loop of 64
    // frames is stored as 0 to 63.
    return body + le32(1) + le32(0) + le32(0) + le32(0) + le32(0) + le32(static_cast<std::uint32_t>(loopLength - 1)) +
           le32(0) + le32(0);
}

/** A float WAVE file of channels interleaved channels holding values, with its sampler chunk. */
std::string floatWave(const std::vector<float>& values, int channels, int loopLength)
{
    std::string data;
    for (float v : values)
        data += leFloat(v);
    return ChunkFileBuilder::riff()
        .chunk("fmt ", wavFormat(3, channels, 44100, 32))
        .chunk("data", data)
        .chunk("smpl", samplerChunk(loopLength))
        .bytes();
}

// The same row as a mono 16-bit file. The scale of 32767 fits values from -1 to 1, and 0.5 becomes
// 16384 after rounding.
std::string int16Wave(const std::vector<float>& values, int loopLength)
{
    std::vector<std::int16_t> ints;
    for (float v : values)
        ints.push_back(static_cast<std::int16_t>(std::lround(v * 32767.0f)));
    return ChunkFileBuilder::riff()
        .chunk("fmt ", wavFormat(1, 1, 44100, 16))
        .chunk("data", pcm16(ints))
        .chunk("smpl", samplerChunk(loopLength))
        .bytes();
}

/** The effect's own addition to a noise signal (in place, minus the input). */
float effectLevel(ConvolutionLeslie& leslie, kxStreamInfo& stream)
{
    leslie.setStreamInfo(&stream);
    std::vector<float> left = TestSupport::Q7Signals::noise(2048, 0.5f, 7);
    // The input is copied before processing, because the effect overwrites its buffers.
    const std::vector<float> input = left;
    std::vector<float> right = left;
    float* channels[] = {left.data(), right.data()};
    const std::int64_t block = stream.blockSize;
    // Only whole blocks are processed. Samples left over at the end stay equal to the input and
    // add nothing to the energy.
    for (std::int64_t done = 0; done + block <= 2048; done += block)
    {
        std::uint64_t flags = 0;
        leslie.process(channels, channels, block, &flags, done);
    }
    // The result is the root mean square of the difference on the left channel. It is exactly 0
    // when the effect leaves the buffer alone.
    double energy = 0.0;
    for (std::size_t i = 0; i < input.size(); ++i)
        energy += (left[i] - input[i]) * (left[i] - input[i]);
    return static_cast<float>(std::sqrt(energy / static_cast<double>(input.size())));
}

/** A patch whose content manager reads the files of a memory file system. */
class PatchContentTest : public ::testing::Test
{
protected:
    // The registry is a throwaway. The call matters for its side effect of installing the content
    // access that effects use, which outlasts this function and is checked here.
    void SetUp() override
    {
        Q7Registry registry;
        registerLibraryPatchDSPs(registry);
        ASSERT_NE(PatchContent::installed(), nullptr);
    }

    void putImpulses(std::string bytes) { files.add(ConvolutionLeslie::impulseFile, std::move(bytes)); }

    // Declared first: the content manager takes its path handler from the files.
    MemoryFileSystem files;
    // Being declared after the files, the bench is also destroyed before them, so its content
    // manager never outlives the file system it reads from.
    Q7PatchBench bench;
};

} // namespace

TEST_F(PatchContentTest, TheConvolutionSpeakerLoadsItsImpulsesOnlyFromFilesItCanPlay)
{
    const std::vector<float> row = impulseRow(impulsesInFile, impulseSamples);
    std::vector<float> stereo;
    for (float v : row)
        stereo.insert(stereo.end(), {v, v});
    struct Case
    {
        std::string file; ///< empty: no file
        std::int32_t impulses;
        const char* why;
    };
    // The row has 512 frames, so a loop of 64 gives 8 impulses and one of 128 gives 4. The
    // rejected files must yield 0 impulses, not a partial load.
    const Case cases[] = {
        {floatWave(row, 1, impulseSamples), impulsesInFile, "a float row: M = frames / loop length"},
        {int16Wave(row, impulseSamples), impulsesInFile, "a 16-bit row is read as floats"},
        {floatWave(row, 1, 128), impulsesInFile / 2, "a longer loop makes longer, fewer impulses"},
        {floatWave(row, 1, 0), 0, "no loop: no impulse length"},
        {floatWave(impulseRow(2, 1025), 1, 1025), 0, "an impulse longer than the history"},
        {floatWave(stereo, 2, impulseSamples), 0, "interleaved channels are no impulse row"},
        {"not a sample at all", 0, "a file that is no sample"},
        {"", 0, "no file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.why);
        // The previous case's file is removed first, so that the case without a file really finds
        // none.
        files.remove(ConvolutionLeslie::impulseFile);
        if (!c.file.empty())
            putImpulses(c.file);
        {
            // The speaker lives only in this inner block. Its destructor releases the content
            // item, which has to happen before the idle passes below can unload it.
            ConvolutionLeslie leslie(&bench.patch(), &bench.stream());
            EXPECT_EQ(leslie.numImpulses(), c.impulses);
            if (c.impulses > 0)
                EXPECT_GT(effectLevel(leslie, bench.stream()), 0.01f);
            else
                EXPECT_EQ(effectLevel(leslie, bench.stream()), 0.0f) << "passes its buffers through";
        }
        // The item is unloaded once released, so that the next case reads its own file.
        for (int i = 0; i < Q7ContentManager::graceIdlePasses + 2; ++i)
            bench.content().idle();
        // Without this check, a leftover item could serve the next case the wrong impulses under
        // the same file name.
        EXPECT_EQ(bench.content().findLoaded(ConvolutionLeslie::impulseFile), nullptr);
    }
}

TEST_F(PatchContentTest, TheImpulsesAreSharedAndHeldUntilTheLastSpeakerGoes)
{
    putImpulses(floatWave(impulseRow(impulsesInFile, impulseSamples), 1, impulseSamples));
    auto first = std::make_unique<ConvolutionLeslie>(&bench.patch(), &bench.stream());
    auto second = std::make_unique<ConvolutionLeslie>(&bench.patch(), &bench.stream());
    EXPECT_EQ(files.opensForReading(), 1) << "the second speaker shares the loaded item";
    // This lookup takes no reference of its own: the count of 2 comes from the two speakers alone.
    Q7ContentItem* item = bench.content().findLoaded(ConvolutionLeslie::impulseFile);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getRefCount(), 2);

    first.reset();
    // The item may still be read here, because the second speaker holds it. After the idle passes
    // below the pointer must not be used.
    EXPECT_EQ(item->getRefCount(), 1);
    second.reset();
    // An item without holders survives a number of idle passes before it is unloaded, so the loop
    // runs slightly past that grace period.
    for (int i = 0; i < Q7ContentManager::graceIdlePasses + 2; ++i)
        bench.content().idle();
    EXPECT_EQ(bench.content().findLoaded(ConvolutionLeslie::impulseFile), nullptr) << "unloaded once nobody holds it";
}

TEST_F(PatchContentTest, OutsideAPatchTheConvolutionSpeakerFindsNoContent)
{
    // The file is present and playable, so the missing impulses can only be due to the null
    // parent.
    putImpulses(floatWave(impulseRow(impulsesInFile, impulseSamples), 1, impulseSamples));
    ConvolutionLeslie leslie(nullptr, &bench.stream());
    EXPECT_EQ(leslie.numImpulses(), 0);
    // Not even an attempt to open the file is made when there is no patch to ask.
    EXPECT_EQ(files.opensForReading(), 0);
}
