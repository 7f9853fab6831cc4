#include "tools/validate/ValidationChecks.h"

#include "host/adapter/FxbBlock.h"
#include "platform/DataFolder.h"
#include "tools/render/HostState.h"
#include "tools/render/TestSignal.h"
#include "tools/validate/HostListener.h"
#include "tools/validate/PresetRequestExpansion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <thread>

namespace Validate {

namespace {

// Louder than this (+36 dB) is a plug-in out of control, not a loud preset.
constexpr float loudest = 64.0f;

// A preset whose noise, wander, random phases or humanised voices draw from the
// product's random generators (which every instance, block and thread advances) never
// plays the same samples twice; two of its runs are held to the same level within this
// many decibels instead. Pitch trackers after a random stage (the vocal presets) turn
// other draws into other notes: their runs' levels spread by up to 2 dB.
constexpr float levelTolerance = 3.0f;

/** The input of every check: a drum pattern, the same on every call. */
juce::AudioBuffer<float> inputFor(double sampleRate, double seconds)
{
    return Render::testSignal(Render::SignalKind::Drums, sampleRate, seconds, 120.0);
}

/**
 * The sizes of a host that never plays the same block twice: the awkward ones first
 * (single frames, odd sizes, the largest announced), then random ones.
 */
class RandomBlockSizes
{
public:
    RandomBlockSizes(std::uint32_t seed, int maximum) : random(seed), maximum(maximum) {}

    int operator()()
    {
        // 0 stands for the largest size the host announced.
        static constexpr int awkward[] = {1, 2, 3, 7, 127, 511, 0, 33, 1};
        if (next < std::size(awkward))
        {
            const int size = awkward[next++];
            return size == 0 ? maximum : std::min(size, maximum);
        }
        return std::uniform_int_distribution<int>(1, maximum)(random);
    }

private:
    std::minstd_rand random;
    int maximum;
    std::size_t next = 0;
};

/**
 * input played through instance in blocks whose sizes nextSize gives, with a note
 * started every fourth block and released two blocks later; answers the output.
 */
juce::AudioBuffer<float> play(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                              const std::function<int()>& nextSize)
{
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    int note = -1;
    int block = 0;
    for (int start = 0; start < output.getNumSamples(); ++block)
    {
        const int size = std::min(nextSize(), output.getNumSamples() - start);
        juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), output.getNumChannels(), start, size);
        midi.clear();
        if (block % 4 == 0)
        {
            note = 48 + block % 24;
            midi.addEvent(juce::MidiMessage::noteOn(1, note, 0.8f), 0);
        }
        else if (block % 4 == 2 && note >= 0)
        {
            midi.addEvent(juce::MidiMessage::noteOff(1, note), size - 1);
            note = -1;
        }
        instance.processBlock(view, midi);
        start += size;
    }
    return output;
}

/** play in the block sizes of RandomBlockSizes(seed, maximumBlockSize), a new series for each call. */
juce::AudioBuffer<float> playInRandomBlocks(juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                                            std::uint32_t seed, int maximumBlockSize)
{
    RandomBlockSizes sizes(seed, maximumBlockSize);
    return play(instance, input, std::ref(sizes));
}

std::function<int()> fixedBlocks(int size)
{
    return [size] { return size; };
}

/** Adds a finding when output holds a sample that is not finite or louder than loudest. */
void checkOutput(const juce::AudioBuffer<float>& output, const std::string& what, Findings& findings)
{
    for (int channel = 0; channel < output.getNumChannels(); ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const float sample = output.getSample(channel, i);
            if (!std::isfinite(sample) || std::abs(sample) > loudest)
            {
                findings.push_back(what + ": sample " + std::to_string(i) + " of channel " + std::to_string(channel) +
                                   " is " + std::to_string(sample));
                return;
            }
        }
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return INFINITY;
    float largest = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(channel, i) - b.getSample(channel, i)));
    return largest;
}

/** Adds a finding when two outputs that must sound alike differ by more than rounding. */
void checkExactlyAlike(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const std::string& what,
                       Findings& findings)
{
    const float difference = largestDifference(a, b);
    if (difference > 1e-6f)
        findings.push_back(what + ": the outputs differ by up to " + std::to_string(difference));
}

/** The level of an output: the sum of its channels' RMS levels. */
float levelOf(const juce::AudioBuffer<float>& output)
{
    return output.getRMSLevel(0, 0, output.getNumSamples()) + output.getRMSLevel(1, 0, output.getNumSamples());
}

/** Adds a finding when two outputs' levels are further apart than a preset's own runs ever are. */
void checkLevelsAlike(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const std::string& what,
                      Findings& findings)
{
    const float apart =
        std::abs(juce::Decibels::gainToDecibels(levelOf(a)) - juce::Decibels::gainToDecibels(levelOf(b)));
    if (apart > levelTolerance)
        findings.push_back(what + ": the levels are " + std::to_string(apart) + " dB apart");
}

/** The parameters a host automates: every one but the bypass switch. */
std::vector<juce::AudioProcessorParameter*> automatable(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->isAutomatable())
            parameters.push_back(parameter);
    return parameters;
}

/** Moves every automatable parameter to a random value; answers the values, in order. */
std::vector<float> moveParameters(juce::AudioPluginInstance& instance, std::minstd_rand& random)
{
    std::vector<float> values;
    for (auto* parameter : automatable(instance))
    {
        values.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        parameter->setValue(values.back());
    }
    return values;
}

/** Adds a finding for each of parameters whose value is not the expected one. */
void checkValues(const std::vector<juce::AudioProcessorParameter*>& parameters, const std::vector<float>& expected,
                 const std::string& what, Findings& findings)
{
    for (std::size_t i = 0; i < parameters.size() && i < expected.size(); ++i)
    {
        const float value = parameters[i]->getValue();
        if (std::abs(value - expected[i]) > 1e-4f)
            findings.push_back(what + ": parameter \"" + parameters[i]->getName(64).toStdString() + "\" is " +
                               std::to_string(value) + ", not " + std::to_string(expected[i]));
    }
}

/** The engine's parameters, which come before the host's own (bypass, MIDI controllers). */
std::vector<juce::AudioProcessorParameter*> engineParameters(juce::AudioPluginInstance& instance,
                                                             const ProductUnderTest& product)
{
    const auto& all = instance.getParameters();
    return {all.begin(), all.begin() + std::min(all.size(), product.engineParameterCount())};
}

/**
 * Moves every engine parameter to a random value, in a random order, from two threads
 * while a third plays blocks, as a host's automation and a checker do; the values reach
 * the engine with the blocks.
 */
void moveWhilePlaying(juce::AudioPluginInstance& instance, const ProductUnderTest& product, std::minstd_rand& random,
                      const CheckOptions& options)
{
    auto parameters = engineParameters(instance, product);
    std::shuffle(parameters.begin(), parameters.end(), random);
    std::vector<float> values;
    for (std::size_t i = 0; i < parameters.size(); ++i)
        values.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
    const auto input = inputFor(options.sampleRate, 0.01);
    std::atomic<int> moving{2};
    std::thread audio([&] {
        do
            play(instance, input, fixedBlocks(128));
        while (moving.load() > 0);
        // The last values reach the engine with the next block, as a host's would.
        play(instance, input, fixedBlocks(128));
    });
    std::vector<std::thread> movers;
    for (std::size_t first = 0; first < 2; ++first)
        movers.emplace_back([&, first] {
            for (std::size_t i = first; i < parameters.size(); i += 2)
                parameters[i]->setValue(values[i]);
            --moving;
        });
    for (auto& mover : movers)
        mover.join();
    audio.join();
}

juce::MemoryBlock stateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    return state;
}

void restore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& state)
{
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

/** A new instance with preset loaded; a finding and null when it could not be made. */
std::unique_ptr<juce::AudioPluginInstance> instanceWith(const ProductUnderTest& product, const std::string& preset,
                                                        const CheckOptions& options, Findings& findings)
{
    auto instance = product.create(options.sampleRate, options.maximumBlockSize);
    if (instance == nullptr)
    {
        findings.push_back("no instance could be made at " + std::to_string(options.sampleRate) + " Hz");
        return nullptr;
    }
    restore(*instance, product.presetState(preset));
    return instance;
}

/**
 * A new instance made where the data folder was never made (another computer, a
 * reinstall); instances made afterwards read the product's folder again.
 */
std::unique_ptr<juce::AudioPluginInstance> instanceWithoutData(const ProductUnderTest& product,
                                                               const CheckOptions& options)
{
    const char* inUse = std::getenv(Platform::dataFolderEnvironmentVariable);
    const bool wasSet = inUse != nullptr;
    const std::string dataFolder = wasSet ? inUse : "";
    const juce::File nowhere =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("vantor-no-data", "", false);
    ::setenv(Platform::dataFolderEnvironmentVariable, nowhere.getFullPathName().toRawUTF8(), 1);
    auto instance = product.create(options.sampleRate, options.maximumBlockSize);
    if (wasSet)
        ::setenv(Platform::dataFolderEnvironmentVariable, dataFolder.c_str(), 1);
    else
        ::unsetenv(Platform::dataFolderEnvironmentVariable);
    return instance;
}

/** A new instance with the data, given a state saved without it; a finding and null when it could not be made. */
std::unique_ptr<juce::AudioPluginInstance> instanceWithDataBack(const ProductUnderTest& product,
                                                                const juce::MemoryBlock& state,
                                                                const CheckOptions& options, Findings& findings)
{
    auto instance = product.create(options.sampleRate, options.maximumBlockSize);
    if (instance == nullptr)
    {
        findings.push_back("no instance could be made with the data back");
        return nullptr;
    }
    restore(*instance, state);
    return instance;
}

/** True when two fresh instances of preset, played alike one after the other, give the same samples. */
bool playsAlikeTwice(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options)
{
    Findings ignored;
    auto once = instanceWith(product, preset, options, ignored);
    auto twice = instanceWith(product, preset, options, ignored);
    if (once == nullptr || twice == nullptr)
        return true;
    const auto input = inputFor(options.sampleRate, options.seconds);
    return largestDifference(play(*once, input, fixedBlocks(options.maximumBlockSize)),
                             play(*twice, input, fixedBlocks(options.maximumBlockSize))) <= 1e-6f;
}

/**
 * Adds a finding when two outputs of preset that must sound alike differ: by more than
 * rounding where the preset plays the same samples twice, else in level.
 */
void checkAlike(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options,
                const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const std::string& what,
                Findings& findings)
{
    if (largestDifference(a, b) <= 1e-6f)
        return;
    if (playsAlikeTwice(product, preset, options))
        checkExactlyAlike(a, b, what, findings);
    else
        checkLevelsAlike(a, b, what + " (a preset that never repeats its samples)", findings);
}

std::string valueText(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

/** A host state around a bank chunk of the given bytes, optionally claiming more bytes than it holds. */
juce::MemoryBlock bankState(const std::string& chunk, std::int32_t extraClaimed = 0)
{
    juce::MemoryBlock bank = Render::HostState::bankForEngineState(chunk);
    juce::FxbBlockWriter(bank, 0).writeInt(juce::Fxb::bankChunkSizeOffset,
                                           static_cast<std::int32_t>(chunk.size()) + extraClaimed);
    return Render::HostState::forComponentState(bank);
}

} // namespace

Findings checkRandomBlockSizes(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options)
{
    Findings findings;
    auto first = instanceWith(product, preset, options, findings);
    auto second = instanceWith(product, preset, options, findings);
    if (first == nullptr || second == nullptr)
        return findings;
    const auto input = inputFor(options.sampleRate, options.seconds);
    const auto fromFirst = playInRandomBlocks(*first, input, options.seed, options.maximumBlockSize);
    const auto fromSecond = playInRandomBlocks(*second, input, options.seed, options.maximumBlockSize);
    checkOutput(fromFirst, "random block sizes", findings);
    checkAlike(product, preset, options, fromFirst, fromSecond, "two instances fed the same random blocks", findings);
    return findings;
}

Findings checkSampleRateChanges(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options)
{
    Findings findings;
    auto instance = instanceWith(product, preset, options, findings);
    if (instance == nullptr)
        return findings;
    // The engine plays from 44.1 kHz up; below that its blocks are silent by design.
    std::vector<double> rates{48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 44100.0, options.sampleRate};
    std::minstd_rand random(options.seed);
    std::shuffle(rates.begin(), rates.end() - 1, random);

    const float first = levelOf(play(*instance, inputFor(options.sampleRate, options.seconds / 4), fixedBlocks(256)));
    for (const double rate : rates)
    {
        const std::string what = "after a change to " + std::to_string(static_cast<int>(rate)) + " Hz";
        instance->releaseResources();
        instance->prepareToPlay(rate, options.maximumBlockSize);
        const auto output =
            playInRandomBlocks(*instance, inputFor(rate, options.seconds / 4),
                               options.seed + static_cast<std::uint32_t>(rate), options.maximumBlockSize);
        checkOutput(output, what, findings);
        if (first > 1e-3f && !(levelOf(output) > 1e-6f))
            findings.push_back(what + ": the product fell silent");
    }
    return findings;
}

Findings checkAutomationFromAnotherThread(const ProductUnderTest& product, const std::string& preset,
                                          const CheckOptions& options)
{
    Findings findings;
    auto instance = instanceWith(product, preset, options, findings);
    if (instance == nullptr)
        return findings;
    const auto input = inputFor(options.sampleRate, options.seconds);
    std::atomic<bool> playing{true};
    std::vector<float> lastValues;
    std::thread automation([&] {
        std::minstd_rand random(options.seed);
        do
        {
            lastValues = moveParameters(*instance, random);
            std::this_thread::yield();
        } while (playing.load());
    });
    juce::AudioBuffer<float> output;
    std::thread audio([&] {
        output = playInRandomBlocks(*instance, input, options.seed, options.maximumBlockSize);
        playing.store(false);
    });
    audio.join();
    automation.join();
    checkOutput(output, "automated from another thread", findings);

    // The last values reach the engine with the next block, as a host's would.
    play(*instance, inputFor(options.sampleRate, 0.01), fixedBlocks(128));
    checkValues(automatable(*instance), lastValues, "after automation from another thread", findings);
    return findings;
}

Findings checkStateAcrossInstances(const ProductUnderTest& product, const std::string& preset,
                                   const CheckOptions& options)
{
    Findings findings;
    auto original = instanceWith(product, preset, options, findings);
    auto restored = product.create(options.sampleRate, options.maximumBlockSize);
    if (original == nullptr || restored == nullptr)
        return findings;
    std::minstd_rand random(options.seed);
    moveParameters(*original, random);
    const juce::MemoryBlock saved = stateOf(*original);
    // The original reads its own state too: both instances then start from the state.
    restore(*original, saved);
    restore(*restored, saved);

    if (stateOf(*original) != saved)
        findings.push_back("the state read back saves another state than the one it was");
    if (stateOf(*restored) != saved)
        findings.push_back("the restored instance saves another state than the one it was given");
    std::vector<float> values;
    for (auto* parameter : automatable(*original))
        values.push_back(parameter->getValue());
    checkValues(automatable(*restored), values, "in the restored instance", findings);
    const auto input = inputFor(options.sampleRate, options.seconds);
    const auto fromOriginal = playInRandomBlocks(*original, input, options.seed, options.maximumBlockSize);
    const auto fromRestored = playInRandomBlocks(*restored, input, options.seed, options.maximumBlockSize);
    checkOutput(fromRestored, "the restored instance", findings);
    checkAlike(product, preset, options, fromOriginal, fromRestored, "the original and the restored instance",
               findings);
    return findings;
}

Findings checkStateRestoredOverMovedParameters(const ProductUnderTest& product, const std::string& preset,
                                               const CheckOptions& options)
{
    Findings findings;
    auto instance = instanceWith(product, preset, options, findings);
    if (instance == nullptr)
        return findings;
    const auto defaults = product.defaultsOfParametersNoModuleTakes(preset);
    // A preset sets what none of its modules takes to its default; the rest is as the host left it.
    const auto heldOrDefault = [&](std::vector<float> values) {
        for (std::size_t i = 0; i < values.size() && i < defaults.size(); ++i)
            if (defaults[i])
                values[i] = *defaults[i];
        return values;
    };
    const auto valuesOf = [&] {
        std::vector<float> values;
        for (auto* parameter : engineParameters(*instance, product))
            values.push_back(parameter->getValue());
        return values;
    };
    const auto afterPreset = valuesOf();
    checkValues(engineParameters(*instance, product), heldOrDefault(afterPreset), "after the preset load", findings);

    std::minstd_rand random(options.seed);
    moveWhilePlaying(*instance, product, random, options);
    const juce::MemoryBlock saved = stateOf(*instance);
    // A host value is the host's data: the state gives back every one as it was saved.
    const auto expected = valuesOf();
    moveWhilePlaying(*instance, product, random, options);
    restore(*instance, saved);
    checkValues(engineParameters(*instance, product), expected, "right after the restore", findings);
    instance->setCurrentProgram(0);
    checkValues(engineParameters(*instance, product), expected, "after a program change", findings);
    checkOutput(play(*instance, inputFor(options.sampleRate, 0.05), fixedBlocks(128)), "after the restore", findings);
    checkValues(engineParameters(*instance, product), expected, "after blocks played", findings);
    return findings;
}

Findings checkStateRestoration(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options)
{
    Findings findings;
    auto instance = instanceWith(product, preset, options, findings);
    if (instance == nullptr)
        return findings;
    std::minstd_rand random(options.seed);
    const std::string seed = " (seed " + std::to_string(options.seed) + ")";
    const auto input = inputFor(options.sampleRate, 0.02);

    // What the checks before this one may have left, in the order a shuffled suite ran them.
    enum class Before
    {
        MoveEveryParameter,
        PlayBlocks,
        ReadTheStateBack,
        ChangeProgram
    };
    std::vector<Before> before{Before::MoveEveryParameter, Before::PlayBlocks, Before::MoveEveryParameter,
                               Before::ReadTheStateBack, Before::ChangeProgram};
    std::shuffle(before.begin(), before.end(), random);
    for (const Before step : before)
        switch (step)
        {
        case Before::MoveEveryParameter: moveParameters(*instance, random); break;
        case Before::PlayBlocks: play(*instance, input, fixedBlocks(128)); break;
        case Before::ReadTheStateBack: restore(*instance, stateOf(*instance)); break;
        case Before::ChangeProgram: instance->setCurrentProgram(0); break;
        }
    // The moved values reach the engine with a block, as a host's do.
    play(*instance, input, fixedBlocks(128));

    std::vector<juce::AudioProcessorParameter*> parameters;
    for (auto* parameter : instance->getParameters())
        if (parameter != instance->getBypassParameter())
            parameters.push_back(parameter);
    const juce::MemoryBlock saved = stateOf(*instance);
    std::vector<float> values;
    for (auto* parameter : parameters)
        values.push_back(parameter->getValue());

    // The one moved is one a host automates: the host's own MIDI controller parameters
    // belong to no state.
    const auto movable = automatable(*instance);
    if (movable.empty())
        return findings;
    auto* moved = movable[random() % movable.size()];
    const float movedTo = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
    moved->setValue(movedTo);
    restore(*instance, saved);

    std::vector<std::size_t> order(parameters.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), random);
    for (const std::size_t i : order)
    {
        const float value = parameters[i]->getValue();
        if (value != values[i])
            findings.push_back("\"" + parameters[i]->getName(64).toStdString() + "\" not restored: it reads " +
                               valueText(value) + ", not " + valueText(values[i]) + " as saved (\"" +
                               moved->getName(64).toStdString() + "\" was moved to " + valueText(movedTo) + ")" + seed);
    }
    return findings;
}

Findings checkPresetLoadedFromInside(const ProductUnderTest& product, const std::string& preset,
                                     const CheckOptions& options)
{
    Findings findings;
    // The preset the host loads first: "Init" where the archive has one, else another.
    std::string first;
    for (const std::string& name : product.presets())
        if (name != preset && (first.empty() || name == "Init"))
            first = name;
    const int request = product.engineParameterCount() - 1;
    if (first.empty() || request < 0)
    {
        findings.push_back("the archive holds no other preset to load \"" + preset + "\" over, or no parameter");
        return findings;
    }

    // A data folder of the check's own: the product's archive beside the request expansion.
    // Kept until the instances are gone: the engine reads its archives while it lives.
    struct Folder
    {
        juce::File file = juce::File::createTempFile("vantor-validate");
        ~Folder() { file.deleteRecursively(); }
    } folder;
    std::string error;
    if (!folder.file.createDirectory() ||
        !juce::File(product.archivePath()).copyFileTo(folder.file.getChildFile("data.zntz")) ||
        !PresetRequestExpansion::write(folder.file.getFullPathName().toStdString(), product.productId(), request, 1.0f,
                                       preset, error))
    {
        findings.push_back("no data folder with the request expansion could be made: " + error);
        return findings;
    }
    auto instance = product.createReading(folder.file.getFullPathName().toStdString(), options.sampleRate,
                                          options.maximumBlockSize);
    auto reference = product.create(options.sampleRate, options.maximumBlockSize);
    auto restored = product.create(options.sampleRate, options.maximumBlockSize);
    if (instance == nullptr || reference == nullptr || restored == nullptr)
    {
        findings.push_back("no instance could be made at " + std::to_string(options.sampleRate) + " Hz");
        return findings;
    }
    const auto input = inputFor(options.sampleRate, 0.01);
    restore(*instance, product.presetState(first));
    play(*instance, input, fixedBlocks(128));
    // What the load inside must give: the preset as a host's own load of it shows it.
    restore(*reference, product.presetState(preset));
    std::vector<float> expected;
    for (auto* parameter : engineParameters(*reference, product))
        expected.push_back(parameter->getValue());

    const auto parameters = engineParameters(*instance, product);
    const auto requestIndex = static_cast<std::size_t>(request);
    if (parameters.size() <= requestIndex || expected.size() != parameters.size())
    {
        findings.push_back("the instance has fewer parameters than the archive lists");
        return findings;
    }
    std::vector<float> known;
    for (auto* parameter : parameters)
        known.push_back(parameter->getValue());
    auto* requestParameter = parameters[requestIndex];
    // The request is a host write of 1: from 1 it must move away first.
    if (known[requestIndex] == 1.0f)
    {
        requestParameter->setValue(0.0f);
        play(*instance, input, fixedBlocks(128));
        known[requestIndex] = 0.0f;
    }
    juce::MemoryBlock saved;
    std::map<int, HostListener::Heard> heard;
    bool toldStateChanged = false;
    {
        const HostListener listener(*instance, parameters);
        requestParameter->setValue(1.0f);
        known[requestIndex] = 1.0f;
        play(*instance, input, fixedBlocks(128));
        listener.waitFor([&] {
            const auto now = listener.heard();
            for (std::size_t i = 0; i < parameters.size(); ++i)
            {
                const auto found = now.find(parameters[i]->getParameterIndex());
                if (std::abs(known[i] - expected[i]) > 1e-4f &&
                    (found == now.end() || found->second.values.empty() ||
                     std::abs(found->second.values.back() - expected[i]) > 1e-4f))
                    return false;
            }
            return listener.toldStateChanged();
        });
        saved = stateOf(*instance);
        heard = listener.heard();
        toldStateChanged = listener.toldStateChanged();
    }

    // The engine's values as it saved them: a new instance restored from the state reads them.
    restore(*restored, saved);
    const auto engine = engineParameters(*restored, product);
    bool presetMovesValues = false;
    bool moved = false;
    bool changed = false;
    for (std::size_t i = 0; i < parameters.size() && i < engine.size(); ++i)
    {
        const float value = engine[i]->getValue();
        presetMovesValues = presetMovesValues || std::abs(expected[i] - known[i]) > 1e-4f;
        moved = moved || std::abs(value - known[i]) > 1e-4f;
        const std::string name = "\"" + parameters[i]->getName(64).toStdString() + "\"";
        const auto found = heard.find(parameters[i]->getParameterIndex());
        const bool told = found != heard.end() && !found->second.values.empty();
        if (parameters[i]->getValue() != value)
            findings.push_back(name + ": the host holds " + valueText(parameters[i]->getValue()) +
                               " beside a chunk that holds " + valueText(value));
        if (value == known[i])
        {
            if (told)
                findings.push_back(name + " was told to the host, though the load left it at " + valueText(value));
            continue;
        }
        changed = true;
        if (!told)
            findings.push_back(name + " changed from " + valueText(known[i]) + " to " + valueText(value) +
                               " inside the plug-in; the host was not told");
        else if (found->second.gesturesBegun == 0 || found->second.gesturesBegun != found->second.gesturesEnded)
            findings.push_back(name + " was told outside a whole edit gesture");
    }
    // A preset that gives every value the first one gave shows nothing of its load.
    if (presetMovesValues && !moved)
        findings.push_back("the request loaded no preset: the product ran no script of its expansions");
    else if (changed && !toldStateChanged)
        findings.push_back("the host was not told that the plug-in's state changed");
    return findings;
}

Findings checkProcessingOffTheCreatingThread(const ProductUnderTest& product, const std::string& preset,
                                             const CheckOptions& options)
{
    Findings findings;
    auto here = instanceWith(product, preset, options, findings);
    auto elsewhere = instanceWith(product, preset, options, findings);
    if (here == nullptr || elsewhere == nullptr)
        return findings;
    const auto input = inputFor(options.sampleRate, options.seconds);
    juce::AudioBuffer<float> fromElsewhere;
    std::thread audio(
        [&] { fromElsewhere = playInRandomBlocks(*elsewhere, input, options.seed, options.maximumBlockSize); });
    audio.join();
    const auto fromHere = playInRandomBlocks(*here, input, options.seed, options.maximumBlockSize);
    checkOutput(fromElsewhere, "processed off the creating thread", findings);
    checkAlike(product, preset, options, fromHere, fromElsewhere, "the creating thread and another thread", findings);
    return findings;
}

Findings checkManyInstances(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options)
{
    Findings findings;
    const auto& presets = product.presets();
    const auto first = std::find(presets.begin(), presets.end(), preset);
    const std::size_t start = first != presets.end() ? static_cast<std::size_t>(first - presets.begin()) : 0;
    const auto presetOf = [&](int i) { return presets[(start + static_cast<std::size_t>(i)) % presets.size()]; };
    const auto input = inputFor(options.sampleRate, options.seconds);

    // What each preset sounds like alone, twice: a preset that never repeats its samples
    // is held only to its level.
    struct Alone
    {
        juce::AudioBuffer<float> output;
        bool repeatable = true;
    };
    std::vector<Alone> alone;
    for (int i = 0; i < options.instances && i < static_cast<int>(presets.size()); ++i)
    {
        auto once = instanceWith(product, presetOf(i), options, findings);
        auto twice = instanceWith(product, presetOf(i), options, findings);
        if (once == nullptr || twice == nullptr)
            return findings;
        Alone run{play(*once, input, fixedBlocks(options.maximumBlockSize))};
        run.repeatable =
            largestDifference(run.output, play(*twice, input, fixedBlocks(options.maximumBlockSize))) <= 1e-6f;
        alone.push_back(std::move(run));
    }

    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    for (int i = 0; i < options.instances; ++i)
    {
        instances.push_back(instanceWith(product, presetOf(i), options, findings));
        if (instances.back() == nullptr)
            return findings;
    }
    std::vector<juce::AudioBuffer<float>> outputs(instances.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < instances.size(); ++i)
        threads.emplace_back(
            [&, i] { outputs[i] = play(*instances[i], input, fixedBlocks(options.maximumBlockSize)); });
    for (auto& thread : threads)
        thread.join();

    for (std::size_t i = 0; i < outputs.size(); ++i)
    {
        const std::string what = "instance " + std::to_string(i) + " (\"" + presetOf(static_cast<int>(i)) +
                                 "\") among " + std::to_string(instances.size());
        checkOutput(outputs[i], what, findings);
        const Alone& reference = alone[i % alone.size()];
        if (reference.repeatable)
            checkExactlyAlike(outputs[i], reference.output, what + " and its preset alone", findings);
        else
            checkLevelsAlike(outputs[i], reference.output, what + " and its preset alone", findings);
    }
    return findings;
}

Findings checkStateKeptWithoutData(const ProductUnderTest& product, const std::string& preset,
                                   const CheckOptions& options)
{
    Findings findings;
    auto original = instanceWith(product, preset, options, findings);
    if (original == nullptr)
        return findings;
    std::minstd_rand random(options.seed);
    moveParameters(*original, random);
    // The moved values reach the engine with a block, as a host's do.
    const auto input = inputFor(options.sampleRate, 0.02);
    play(*original, input, fixedBlocks(128));
    const juce::MemoryBlock saved = stateOf(*original);
    std::vector<float> values;
    for (auto* parameter : automatable(*original))
        values.push_back(parameter->getValue());

    auto without = instanceWithoutData(product, options);
    auto second = instanceWithoutData(product, options);
    if (without == nullptr || second == nullptr)
    {
        findings.push_back("no instance could be made without the data");
        return findings;
    }
    restore(*without, saved);
    play(*without, input, fixedBlocks(128));
    const juce::MemoryBlock savedWithout = stateOf(*without);
    if (savedWithout != saved)
        findings.push_back("an instance without the data saves " + std::to_string(savedWithout.getSize()) +
                           " bytes in place of the " + std::to_string(saved.getSize()) + " it was given");
    restore(*second, savedWithout);
    if (stateOf(*second) != saved)
        findings.push_back("a second instance without the data, made from the first one's state, saves another state");

    auto back = instanceWithDataBack(product, stateOf(*second), options, findings);
    if (back == nullptr)
        return findings;
    if (stateOf(*back) != saved)
        findings.push_back("with the data back the session does not load as it was saved");
    checkValues(automatable(*back), values, "with the data back", findings);
    checkOutput(play(*back, inputFor(options.sampleRate, 0.1), fixedBlocks(256)), "with the data back", findings);
    return findings;
}

Findings checkParametersWithoutData(const ProductUnderTest& product, const std::string& preset,
                                    const CheckOptions& options)
{
    Findings findings;
    auto with = instanceWith(product, preset, options, findings);
    auto without = instanceWithoutData(product, options);
    if (with == nullptr || without == nullptr)
    {
        findings.push_back("no instance could be made with and without the data");
        return findings;
    }

    const auto& announced = with->getParameters();
    const auto& withoutData = without->getParameters();
    if (announced.size() != withoutData.size())
        findings.push_back("without the data the instance announces " + std::to_string(withoutData.size()) +
                           " parameters, with it " + std::to_string(announced.size()));
    for (int i = 0; i < std::min(announced.size(), withoutData.size()); ++i)
    {
        const auto* a = dynamic_cast<juce::HostedAudioProcessorParameter*>(announced[i]);
        const auto* b = dynamic_cast<juce::HostedAudioProcessorParameter*>(withoutData[i]);
        if (announced[i]->getName(64) != withoutData[i]->getName(64) ||
            (a != nullptr && b != nullptr && a->getParameterID() != b->getParameterID()) ||
            announced[i]->isAutomatable() != withoutData[i]->isAutomatable() ||
            announced[i]->getDefaultValue() != withoutData[i]->getDefaultValue() ||
            announced[i]->getNumSteps() != withoutData[i]->getNumSteps())
        {
            findings.push_back("parameter " + std::to_string(i) + " is \"" + announced[i]->getName(64).toStdString() +
                               "\" with the data and \"" + withoutData[i]->getName(64).toStdString() +
                               "\" without it, or has another id, automation, default or number of steps");
            break;
        }
        // A host reads a fresh instance's values as where it starts: its defaults.
        if (withoutData[i]->getValue() != withoutData[i]->getDefaultValue())
        {
            findings.push_back("without the data parameter " + std::to_string(i) + " starts at " +
                               std::to_string(withoutData[i]->getValue()) + ", not at the default it announces, " +
                               std::to_string(withoutData[i]->getDefaultValue()));
            break;
        }
    }
    const auto bypassIndex = [](juce::AudioPluginInstance& instance) {
        auto* bypass = instance.getBypassParameter();
        return bypass != nullptr ? bypass->getParameterIndex() : -1;
    };
    if (bypassIndex(*with) != bypassIndex(*without))
        findings.push_back("the bypass is parameter " + std::to_string(bypassIndex(*with)) + " with the data and " +
                           std::to_string(bypassIndex(*without)) + " without it");
    if (!findings.empty())
        return findings;

    // The session's automation plays where the data is missing: it writes the first and
    // the last parameter (the first at the bypass's old place), and the save keeps it.
    std::minstd_rand random(options.seed);
    moveWhilePlaying(*with, product, random, options);
    const auto input = inputFor(options.sampleRate, 0.02);
    restore(*without, stateOf(*with));
    auto parameters = engineParameters(*without, product);
    std::vector<float> expected;
    for (auto* parameter : engineParameters(*with, product))
        expected.push_back(parameter->getValue());
    if (parameters.empty())
        return findings;
    for (const std::size_t index : {std::size_t{0}, parameters.size() - 1})
    {
        expected[index] = index == 0 ? 0.9f : 0.1f;
        parameters[index]->setValue(expected[index]);
    }
    play(*without, input, fixedBlocks(128));
    if (without->getBypassParameter() != nullptr && without->getBypassParameter()->getValue() != 0.0f)
        findings.push_back("without the data a host's write turned the bypass on");

    auto back = instanceWithDataBack(product, stateOf(*without), options, findings);
    if (back == nullptr)
        return findings;
    checkValues(engineParameters(*back, product), expected, "with the data back", findings);
    if (back->getBypassParameter() != nullptr && back->getBypassParameter()->getValue() != 0.0f)
        findings.push_back("with the data back the instance is bypassed");
    checkOutput(play(*back, inputFor(options.sampleRate, 0.1), fixedBlocks(256)), "with the data back", findings);

    // A track set up where the data is missing: the knobs set on a fresh instance, its state
    // saved, a knob moved and the state restored (an undo, a compare), as a checker does.
    auto fresh = instanceWithoutData(product, options);
    if (fresh == nullptr)
    {
        findings.push_back("no second instance could be made without the data");
        return findings;
    }
    auto knobs = engineParameters(*fresh, product);
    std::vector<float> set;
    for (auto* parameter : knobs)
    {
        set.push_back(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        parameter->setValue(set.back());
    }
    play(*fresh, input, fixedBlocks(128));
    const juce::MemoryBlock setUp = stateOf(*fresh);
    if (!knobs.empty())
        knobs.front()->setValue(1.0f - set.front());
    restore(*fresh, setUp);
    checkValues(knobs, set, "without the data, its own state restored", findings);
    auto another = instanceWithoutData(product, options);
    if (another != nullptr)
    {
        restore(*another, setUp);
        checkValues(engineParameters(*another, product), set, "in another instance without the data", findings);
    }
    if (auto withData = instanceWithDataBack(product, setUp, options, findings))
        checkValues(engineParameters(*withData, product), set, "set up without the data, opened with it", findings);
    return findings;
}

Findings checkGarbageState(const ProductUnderTest& product, const std::string& preset, const CheckOptions& options)
{
    Findings findings;
    auto instance = instanceWith(product, preset, options, findings);
    if (instance == nullptr)
        return findings;
    std::minstd_rand random(options.seed);
    moveParameters(*instance, random);
    // The state as it reads back (see checkStateAcrossInstances): what must be kept.
    restore(*instance, stateOf(*instance));
    const juce::MemoryBlock saved = stateOf(*instance);
    std::vector<float> values;
    for (auto* parameter : automatable(*instance))
        values.push_back(parameter->getValue());

    juce::MemoryBlock noise(64 + random() % 4096);
    for (std::size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = static_cast<char>(random());
    const juce::MemoryBlock halfState(saved.getData(), saved.getSize() / 2);
    const juce::MemoryBlock foreignComponent = Render::HostState::forComponentState(noise);

    // The host's own form that it cannot read never reaches the plug-in; a block of the
    // plug-in's that the plug-in cannot read is the session's data all the same, and is
    // kept; a readable block whose state is no state of the product's is refused outright.
    struct Garbage
    {
        const char* what;
        juce::MemoryBlock state;
        bool keptAsGiven;
    };
    const Garbage garbage[] = {
        {"random bytes", noise, false},
        {"the saved state cut in half", halfState, false},
        {"a single byte", juce::MemoryBlock(saved.getData(), 1), false},
        {"a host state whose component holds random bytes", foreignComponent, true},
        {"a bank whose chunk is no JSON", bankState("this is not a saved state {\"path\": ["), false},
        {"a bank whose chunk claims more bytes than it holds", bankState("{\"path\":\"@ZntInstrument\"}", 4096), true},
        {"a bank whose chunk is a JSON array", bankState("[1, 2, 3]"), false},
    };
    for (const Garbage& row : garbage)
    {
        const std::string after = std::string("after restoring ") + row.what;
        restore(*instance, row.state);
        if (row.keptAsGiven && Render::HostState::blockIn(stateOf(*instance)) != Render::HostState::blockIn(row.state))
            findings.push_back(after + ": the block is not given back as it came");
        if (!row.keptAsGiven && stateOf(*instance) != saved)
            findings.push_back(after + ": the previous state is gone");
        checkValues(automatable(*instance), values, after, findings);
        restore(*instance, saved);
        if (stateOf(*instance) != saved)
            findings.push_back(after + ": the saved state no longer restores");
    }
    checkOutput(play(*instance, inputFor(options.sampleRate, 0.1), fixedBlocks(256)), "after the damaged states",
                findings);
    return findings;
}

const std::vector<Check>& allChecks()
{
    static const std::vector<Check> checks{
        {"random block sizes", &checkRandomBlockSizes},
        {"sample-rate changes", &checkSampleRateChanges},
        {"automation from another thread", &checkAutomationFromAnotherThread},
        {"state across instances", &checkStateAcrossInstances},
        {"state restored over moved parameters", &checkStateRestoredOverMovedParameters},
        {"state restoration", &checkStateRestoration},
        {"preset loaded from inside", &checkPresetLoadedFromInside},
        {"processing off the creating thread", &checkProcessingOffTheCreatingThread},
        {"many instances at once", &checkManyInstances},
        {"state kept without the data", &checkStateKeptWithoutData},
        {"parameters without the data", &checkParametersWithoutData},
        {"garbage state", &checkGarbageState},
    };
    return checks;
}

} // namespace Validate
