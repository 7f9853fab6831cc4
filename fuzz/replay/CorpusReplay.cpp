// The test side of a fuzz target: its committed corpus, and a fixed set of variants
// of each input, run through LLVMFuzzerTestOneInput in the test build, so that every
// target meets the sanitizers of that build on every run of the tests. The variants
// are the kinds of damage a stored file or a host's chunk suffers (cut short, a byte
// changed, bytes lost or repeated); they are the same on every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

struct CorpusInput
{
    std::string name;
    std::string bytes;
};

std::vector<CorpusInput> readCorpus(const std::filesystem::path& folder)
{
    std::vector<CorpusInput> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.push_back({entry.path().filename().string(),
                          std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())});
    }
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return inputs;
}

// A seed per input name and variant, so a variant is the same on every machine.
std::uint32_t seedOf(const std::string& name, int variant)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash ^ static_cast<std::uint32_t>(variant * 0x9e3779b9u);
}

// Variant number variant of bytes: the first is cut in half, the others take one of
// the damages at a place their seed picks.
std::string variantOf(const std::string& bytes, const std::string& name, int variant)
{
    if (bytes.empty())
        return std::string(1, static_cast<char>(variant));
    std::minstd_rand random(seedOf(name, variant));
    const auto at = [&](std::size_t size) {
        return static_cast<std::size_t>(random() % std::max<std::size_t>(size, 1));
    };
    std::string damaged = bytes;
    switch (variant % 5)
    {
    case 0: damaged.resize(variant == 0 ? bytes.size() / 2 : at(bytes.size())); break;
    case 1: damaged[at(damaged.size())] = static_cast<char>(random() & 0xff); break;
    case 2: damaged[at(damaged.size())] ^= static_cast<char>(1u << (random() % 8)); break;
    case 3:
    {
        const std::size_t from = at(damaged.size());
        damaged.erase(from, 1 + at(std::min<std::size_t>(64, damaged.size() - from)));
        break;
    }
    default:
    {
        const std::size_t from = at(damaged.size());
        const std::size_t length = 1 + at(std::min<std::size_t>(64, damaged.size() - from));
        damaged.insert(at(damaged.size()), damaged.substr(from, length));
        break;
    }
    }
    return damaged;
}

void run(const std::string& bytes, const std::string& label)
{
    // Written before the input runs: a crash report ends right after the input it came from.
    std::printf("input %s (%zu bytes)\n", label.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

TEST(FuzzCorpusTest, EveryCommittedInputAndItsFixedVariantsRunClean)
{
    const std::vector<CorpusInput> corpus = readCorpus(VANTOR_FUZZ_CORPUS);
    ASSERT_FALSE(corpus.empty()) << "the target has no committed corpus in " << VANTOR_FUZZ_CORPUS;
    int inputs = 0;
    for (const CorpusInput& input : corpus)
    {
        run(input.bytes, input.name);
        ++inputs;
        for (int variant = 0; variant < VANTOR_FUZZ_VARIANTS; ++variant)
        {
            run(variantOf(input.bytes, input.name, variant), input.name + " variant " + std::to_string(variant));
            ++inputs;
        }
    }
    EXPECT_EQ(inputs, static_cast<int>(corpus.size()) * (1 + VANTOR_FUZZ_VARIANTS));
}
